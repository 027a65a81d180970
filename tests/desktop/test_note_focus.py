"""Which window has the keyboard focus as notes open on a real desktop, and where new notes open."""

import time
import unittest

from desktop import DesktopTestCase, wait_until


def note(title, text, geometry, **overrides):
    return dict({"title": title, "text": text, "color": "노랑", "font_size": 13, "always_on_top": False,
                 "geometry": geometry, "updated": "2026-01-01T10:00:00"}, **overrides)


# Stored titles that the title rule would not give: a capture would replace each with the first line.
STORED = {
    "a": note("A", "첫째 메모 본문", "260x200+450+100"),
    "b": note("B", "둘째 메모 본문", "260x200+730+100"),
    "c": note("C", "셋째 메모 본문", "260x200+1010+100"),
}
NEW_BUTTON_BG = (0x00, 0x78, 0xD4)


class NoteFocus(DesktopTestCase):
    def note_windows(self, *known):
        return [w for w in self.desk.managed_app_windows() if w not in known]

    def title_extents(self, manager):
        """For each row of the list, top to bottom, how far right from the row's left edge its title line
        reaches: a one-letter title stays short, the open marker after it reaches far."""
        x, y, w, h = self.desk.geometry(manager)
        rows = self.desk.screenshot(self.id().split(".")[-1]).region(x + 10, y + 100, 280, h - 140)
        light = [sum(line[4]) > 600 for line in rows]
        extents, top = [], None
        for i, is_row in enumerate(light + [False]):
            if is_row and top is None:
                top = i
            elif not is_row and top is not None:
                if i - top > 20:
                    title_lines = rows[top + 2:top + (i - top) // 2]
                    ink = [j for line in title_lines for j, px in enumerate(line[:250]) if sum(px) < 300]
                    extents.append(max(ink) if ink else 0)
                top = None
        return extents

    def test_restored_notes_open_without_the_focus_and_without_a_capture(self):
        manager = self.start({"notes": STORED, "trash": {}})
        windows = {key: self.desk.wait_window(record["title"]) for key, record in STORED.items()}
        wait_until(lambda: self.desk.read_data()["notes"]["c"]["updated"] != STORED["c"]["updated"],
                   message="the opening writes")
        # Time for a window manager to walk the focus through the notes, as it did when they took it.
        time.sleep(1.5)
        self.assertEqual(self.desk.active_window(), manager, "the manager keeps the focus")
        for key, record in self.desk.read_data()["notes"].items():
            self.assertEqual(record["title"], STORED[key]["title"], "no capture re-derived the title")
            self.assertEqual(record["text"], STORED[key]["text"])
        # Every note is on the screen above the manager, none hidden under it.
        stacking = self.desk.stacking()
        for window in windows.values():
            self.assertTrue(self.desk.viewable(window))
            self.assertGreater(stacking.index(window), stacking.index(manager))
        extents = self.title_extents(manager)
        self.assertEqual(len(extents), 3, extents)
        self.assertTrue(all(0 < e < 40 for e in extents), f"no open marker before the next redraw: {extents}")

        # Typing in a note redraws the list: from then on every row carries the marker.
        x, y, w, h = self.desk.geometry(windows["b"])
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: self.desk.active_window() == windows["b"], message="the clicked note focused")
        self.desk.key("End")
        self.desk.key("x")
        wait_until(lambda: all(e > 40 for e in self.title_extents(manager)), message="the open markers")
        self.shut_down()

    def test_a_blank_note_takes_the_focus_and_notes_asked_for_come_up_with_it(self):
        blank = note("새 메모", " ", "260x200+700+450")
        manager = self.start({"notes": {"a": STORED["a"], "blank": blank}, "trash": {}})
        window_a = self.desk.wait_window("A")
        blank_window = self.desk.wait_window("새 메모")
        wait_until(lambda: self.desk.active_window() == blank_window, message="the blank note focused")
        known = {manager, window_a, blank_window}

        # "＋ 새 메모" in the manager's header.
        x, y, w, h = self.desk.geometry(manager)
        line = self.desk.pixels(x + w // 2, y + 22, w // 2, 1)[0]
        blue = [x + w // 2 + i for i, c in enumerate(line) if c == NEW_BUTTON_BG]
        self.desk.click((blue[0] + blue[-1]) // 2, y + 22)
        first = wait_until(lambda: self.note_windows(*known), message="a new note")[0]
        known.add(first)
        wait_until(lambda: self.desk.active_window() == first, message="the new note focused")
        self.assertEqual(self.desk.geometry(first), (200, 200, 260, 260))

        # Ctrl+N in that note: the next one steps 24 px right and down from the note at the default place.
        self.desk.key("ctrl+n")
        second = wait_until(lambda: self.note_windows(*known), message="a second new note")[0]
        known.add(second)
        wait_until(lambda: self.desk.active_window() == second, message="the second new note focused")
        self.assertEqual(self.desk.geometry(second), (224, 224, 260, 260))

        # Caps Lock on: Ctrl+N types a capital letter and makes no note.
        self.desk.key("Caps_Lock")
        self.desk.key("ctrl+n")
        time.sleep(1.0)
        self.assertEqual(self.note_windows(*known), [], "Ctrl+N fired with Caps Lock on")
        self.desk.key("Caps_Lock")

        # The "＋" of a note's title bar: the third steps on from the second.
        gx, gy, gw, gh = self.desk.geometry(second)
        self.desk.click(gx + 4 + 10, gy + 14)
        third = wait_until(lambda: self.note_windows(*known), message="a third new note")[0]
        known.add(third)
        wait_until(lambda: self.desk.active_window() == third, message="the third new note focused")
        self.assertEqual(self.desk.geometry(third), (248, 248, 260, 260))
        # The stored geometry is where each note really is.
        wait_until(lambda: len(self.desk.read_data()["notes"]) == 5, message="the new records")
        stored = sorted(r["geometry"] for r in self.desk.read_data()["notes"].values() if r["title"] == "새 메모"
                        and r["geometry"] != blank["geometry"])
        self.assertEqual(stored, ["260x260+200+200", "260x260+224+224", "260x260+248+248"])

        # A note opened from its row in the list comes up with the focus: all hidden with "모두 숨기기", then A
        # found by its title in the search field and its row clicked.
        self.desk.activate(manager)
        self.desk.click(x + 104, y + 89)
        wait_until(lambda: self.desk.managed_app_windows() == [manager], message="the notes hidden")
        self.desk.key("ctrl+f")
        self.desk.type_keys("A", delay=50)
        wait_until(lambda: len(self.title_extents(manager)) == 1, message="the one row found")
        self.desk.click(x + 60, y + 120)
        reopened = wait_until(lambda: self.desk.windows("A"), message="A reopened")[0]
        wait_until(lambda: self.desk.active_window() == reopened, message="the reopened note focused")
        self.shut_down()


if __name__ == "__main__":
    unittest.main()
