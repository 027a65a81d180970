"""Notes under the window managers people run, each on a desktop of its own: openbox, GNOME's mutter, KDE's kwin
and Xfce's xfwm4. Each stacks and focuses windows by its own rules, and moves and resizes a note itself when the
note hands it a drag; the note still opens above the manager, goes where it is dragged and keeps that place."""

import unittest

from desktop import WINDOW_MANAGERS, Desktop, hex_colour, wait_until

# Lies partly over the manager window (340 x 460 at 80, 80, with the window manager's frame around it).
NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "260x260+250+150", "updated": "2026-01-01T10:00:00",
}
NOTE_BODY = hex_colour("#FFF59D")
# Away from the manager and from where the test drags the first note. A window manager that gives the focus to a
# note it is asked to raise shows itself with a second note.
SECOND = dict(NOTE, title="둘째", text="둘째", geometry="260x260+900+500")


def placement(geometry):
    x, y, w, h = geometry
    return f"{w}x{h}+{x}+{y}"


class WindowManagers(unittest.TestCase):
    def test_a_note_under_each_window_manager(self):
        for wm in WINDOW_MANAGERS:
            with self.subTest(wm=wm):
                desk = Desktop(wm=wm)
                try:
                    self.check_note(desk)
                finally:
                    desk.close()

    def assert_near(self, geometry, expected):
        # The window manager anchors a drag where the program last saw the pointer, a step or two past the press.
        self.assertLessEqual(max(abs(a - b) for a, b in zip(geometry, expected)), 8, f"{geometry} != {expected}")

    def stored(self, desk):
        return desk.read_data()["notes"]["n"]["geometry"]

    def check_note(self, desk):
        desk.write_data({"notes": {"n": NOTE, "m": SECOND}, "trash": {}})
        desk.start_app()
        manager = desk.wait_window("Tolvik")
        note = desk.wait_window("메모")
        second = desk.wait_window("둘째")

        # A restored note comes up above the manager, and the manager keeps the focus.
        def stacked():
            order = desk.stacking()
            return note in order and manager in order and order.index(note) > order.index(manager)

        wait_until(lambda: desk.active_window() == manager, timeout=15, message="the manager focused")
        wait_until(stacked, message="the note stacked above the manager")
        # What the user sees: the note's body where it lies over the manager.
        wait_until(lambda: desk.pixels(330, 330, 1, 1)[0][0] == NOTE_BODY, message="the note shown over the manager")
        wait_until(lambda: desk.pixels(1030, 630, 1, 1)[0][0] == NOTE_BODY, message="the second note shown")
        self.assertTrue(stacked())
        self.assertEqual(desk.active_window(), manager)
        # What is typed at start-up goes to the manager, not into a note (the texts are checked once the
        # program has saved every note on its way out).
        desk.xdotool("type", "--delay", 40, "zz")
        self.assertEqual(desk.active_window(), manager)

        # The title bar dragged partly past the screen's right edge: the note goes where the pointer takes it, not
        # just to the edge, and its record follows.
        x, y, w, h = desk.geometry(note)
        self.assertEqual((x, y, w, h), (250, 150, 260, 260))
        self.assert_near(desk.drag_window(note, x + 100, y + 12, 1220, 112), (1120, 100, 260, 260))
        wait_until(lambda: self.stored(desk) == placement(desk.geometry(note)), message="the place past the edge stored")
        x, y, w, h = desk.geometry(note)
        self.assert_near(desk.drag_window(note, x + 100, y + 12, 800, 212), (700, 200, 260, 260))
        wait_until(lambda: self.stored(desk) == placement(desk.geometry(note)), message="the place on screen stored")

        # The grip shrinks the note no further than its minimum size, which the window manager keeps; the east
        # edge widens it.
        x, y, w, h = desk.geometry(note)
        self.assertEqual(desk.drag_window(note, x + w - 4, y + h - 4, x + w - 4 - 300, y + h - 4 - 300),
                         (x, y, 160, 140))
        self.assert_near(desk.drag_window(note, x + 159, y + 70, x + 159 + 60, y + 70), (x, y, 220, 140))
        wait_until(lambda: self.stored(desk) == placement(desk.geometry(note)), message="the resized note stored")

        # What is stored at the end is where the window really is.
        real = desk.geometry(note)
        desk.close_window("Tolvik")
        self.assertEqual(desk.wait_app_exit(), 0, desk.app_stdout())
        self.assertEqual(self.stored(desk), placement(real))
        self.assertEqual({id: record["text"] for id, record in desk.read_data()["notes"].items()},
                         {"n": "메모", "m": "둘째"})


if __name__ == "__main__":
    unittest.main()
