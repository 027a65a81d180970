"""What the desktop knows of a note window: no taskbar or pager entry, and a pinned note's dialogs above it."""

import unittest

from desktop import DesktopTestCase, wait_until

NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "300x220+500+150", "updated": "2026-01-01T10:00:00",
}
NEW_BUTTON_BG = (0x00, 0x78, 0xD4)
SKIPS = ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER")


class NoteDesktopState(DesktopTestCase):
    def assert_off_the_taskbar(self, window, off=True):
        state = self.desk.net_wm_state(window)
        for atom in SKIPS:
            (self.assertIn if off else self.assertNotIn)(atom, state)

    def other_window(self, *known):
        windows = [w for w in self.desk.managed_app_windows() if w not in known]
        return windows[0] if windows else None

    def record(self):
        return self.desk.read_data()["notes"]["n"]

    def test_notes_have_no_taskbar_entry_and_still_move_type_pin_and_close(self):
        manager = self.start({"notes": {"n": NOTE}, "trash": {}})
        window = self.desk.wait_window("메모")
        self.assert_off_the_taskbar(window)
        self.assert_off_the_taskbar(manager, off=False)
        # The trash window keeps its entry, as the manager does.
        x, y, w, h = self.desk.geometry(manager)
        line = self.desk.pixels(x + w // 2, y + 22, w // 2, 1)[0]
        blue = [x + w // 2 + i for i, c in enumerate(line) if c == NEW_BUTTON_BG]
        self.desk.click(blue[0] - 14 - 20, y + 22)
        trash = wait_until(lambda: self.other_window(manager, window), message="the trash window")
        self.assert_off_the_taskbar(trash, off=False)
        self.desk.close_window(self.desk.run(["xdotool", "getwindowname", str(trash)]).stdout.strip())
        wait_until(lambda: not self.other_window(manager, window), message="the trash window closed")

        # The pin adds "above" and keeps the rest.
        nx, ny, nw, nh = self.desk.geometry(window)
        self.desk.click(nx + nw - 11, ny + 14)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desk.net_wm_state(window), message="above set")
        self.assert_off_the_taskbar(window)
        # Typing and moving.
        self.desk.click(nx + nw // 2, ny + nh // 2)
        self.desk.key("End")
        self.desk.key("x")
        wait_until(lambda: self.record()["text"] == "메모x", message="the typed key in the file")
        self.desk.drag(nx + 150, ny + 12, nx + 150 - 100, ny + 12 + 50)
        wait_until(lambda: self.desk.geometry(window)[:2] == (nx - 100, ny + 50), message="the moved note")
        # Alt+F4 asks the note's close question; 예 hides it.
        self.desk.activate(window)
        self.desk.key("alt+F4")
        question = self.desk.wait_window("메모 닫기")
        self.desk.activate(question)
        self.desk.key("Return")
        wait_until(lambda: not self.desk.windows("메모x"), message="the note hidden")
        self.assertEqual(self.record()["text"], "메모x")

        # Shown again by "모두 열기": a new window, off the taskbar as the first was.
        self.desk.activate(manager)
        self.desk.click(x + 35, y + 89)
        again = self.desk.wait_window("메모x")
        self.assert_off_the_taskbar(again)
        self.assertIn("_NET_WM_STATE_ABOVE", self.desk.net_wm_state(again))
        self.shut_down()

    def test_the_dialogs_of_a_pinned_note_open_above_it(self):
        manager = self.start({"notes": {"n": dict(NOTE, always_on_top=True)}, "trash": {}})
        window = self.desk.wait_window("메모")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desk.net_wm_state(window), message="the pinned note")
        nx, ny, nw, nh = self.desk.geometry(window)
        # The colour chooser (🎨), the file dialog (🖼) and the close question (✕).
        for name, place in (("colour", (nx + 91, ny + 43)), ("file", (nx + 140, ny + 43)),
                            ("question", (nx + nw - 31, ny + 14))):
            with self.subTest(name):
                self.desk.click(*place)
                # The file dialog reads the directory and its icons first: slow on a busy machine.
                dialog = wait_until(lambda: self.other_window(manager, window), timeout=30,
                                    message=f"the {name} dialog")
                wait_until(lambda: self.desk.viewable(dialog), message=f"the {name} dialog shown")
                stacking = wait_until(lambda: dialog in self.desk.stacking() and self.desk.stacking(),
                                      message="the dialog stacked")
                self.assertGreater(stacking.index(dialog), stacking.index(window), f"the {name} dialog is under")
                # Above in its own right, not only as the note's transient: a desktop that keeps dialogs in the
                # normal layer still shows it over the pinned note.
                self.assertIn("_NET_WM_STATE_ABOVE", self.desk.net_wm_state(dialog))
                # Where the two overlap, the screen shows the dialog.
                dx, dy, dw, dh = self.desk.geometry(dialog)
                left, top = max(dx, nx), max(dy, ny)
                right, bottom = min(dx + dw, nx + nw), min(dy + dh, ny + nh)
                if right > left and bottom > top:
                    note_colours = {(0xFF, 0xF5, 0x9D), (0xF9, 0xE5, 0x47)}

                    def dialog_drawn():
                        inside = self.desk.screenshot(f"pinned_{name}").region(left, top, right - left, bottom - top)
                        covered = sum(px not in note_colours for line in inside for px in line)
                        return covered > 0.9 * (right - left) * (bottom - top)

                    # Waited for: a dialog just mapped may not have drawn itself yet.
                    wait_until(dialog_drawn, message=f"the {name} dialog drawn over the note")
                self.desk.activate(dialog)
                self.desk.key("Escape")
                wait_until(lambda: not self.other_window(manager, window), timeout=30,
                           message=f"the {name} dialog closed")
        self.assertEqual(self.desk.windows("메모"), [window], "the note stays open")
        self.shut_down()


if __name__ == "__main__":
    unittest.main()
