"""The manager's list and the trash window of the built program on a real desktop."""

import re
import unittest

from desktop import DesktopTestCase, wait_until

NOTE = {
    "title": "장보기", "text": "장보기\n우유와 빵", "color": "초록", "font_size": 13, "always_on_top": False,
    "geometry": "260x200+700+100", "updated": "2026-01-01T10:00:00",
}
ROW_BG = (0xC8, 0xE6, 0xC9)        # the row of a 초록 note
BUTTON_BG = (0xA5, 0xD6, 0xA7)     # the trash row's buttons: the note's frame colour
NEW_BUTTON_BG = (0x00, 0x78, 0xD4)


class ManagerTrash(DesktopTestCase):
    def find_in_column(self, x, y0, y1, colour):
        """The first and last y in [y0, y1) where column x shows `colour`, or None."""
        column = [row[0] for row in self.desk.pixels(x, y0, 1, y1 - y0)]
        hits = [y0 + i for i, c in enumerate(column) if c == colour]
        return (hits[0], hits[-1]) if hits else None

    def find_in_line(self, x0, x1, y, colour):
        line = self.desk.pixels(x0, y, x1 - x0, 1)[0]
        hits = [x0 + i for i, c in enumerate(line) if c == colour]
        return (hits[0], hits[-1]) if hits else None

    def trash_window(self):
        # The window manager may show the application's name after the title.
        result = self.desk.run(["xdotool", "search", "--onlyvisible", "--name", "^휴지통( — Tolvik)?$"], check=False)
        ids = [int(w) for w in result.stdout.split()]
        return ids[0] if ids else None

    def test_a_note_trashed_from_the_list_comes_back_from_the_trash_window(self):
        manager = self.start({"notes": {"n": NOTE}, "trash": {}})
        # Opening the note stamps its record; that write comes about 400 ms after start-up.
        wait_until(lambda: self.desk.read_data()["notes"]["n"]["updated"] != NOTE["updated"],
                   message="the opening write")
        opened = self.desk.read_data()["notes"]["n"]
        x, y, w, h = self.desk.geometry(manager)

        # The row of the note in the list, and the trash glyph at its right end.
        row = wait_until(lambda: self.find_in_column(x + 20, y + 44, y + h - 26, ROW_BG), message="the note's row")
        centre = (row[0] + row[1]) // 2
        self.desk.click(x + 8 + 2 + 296 - 8 - 6, centre)
        wait_until(lambda: "n" in self.desk.read_data()["trash"], message="the note in the trash")
        data = self.desk.read_data()
        self.assertEqual(data["notes"], {})
        trashed = data["trash"]["n"]
        self.assertEqual(list(trashed), list(opened) + ["deleted"])
        # The record as last saved; the note may have saved again since the file was read (losing the focus).
        for key in opened:
            if key != "updated":
                self.assertEqual(trashed[key], opened[key], key)
        self.assertGreaterEqual(trashed["updated"], opened["updated"])
        self.assertTrue(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", trashed["deleted"]))
        wait_until(lambda: not self.desk.windows("장보기"), message="the note window to close")
        wait_until(lambda: self.find_in_column(x + 20, y + 44, y + h - 26, ROW_BG) is None, message="the row to go")

        # The header's trash button sits left of the blue "＋ 새 메모".
        blue = self.find_in_line(x + w // 2, x + w, y + 22, NEW_BUTTON_BG)
        self.assertIsNotNone(blue, "the new-note button")
        self.desk.click(blue[0] - 14 - 20, y + 22)
        trash = wait_until(self.trash_window, message="the trash window")
        tx, ty, tw, th = self.desk.geometry(trash)
        self.assertEqual((tw, th), (320, 460))

        # "복원" at the left of the row's button line.
        button = wait_until(lambda: self.find_in_column(tx + 8 + 8 + 4, ty + 60, ty + th - 40, BUTTON_BG),
                            message="the restore button")
        self.desk.click(tx + 8 + 8 + 4, (button[0] + button[1]) // 2)
        wait_until(lambda: "n" in self.desk.read_data()["notes"], message="the note back in the notes")
        data = self.desk.read_data()
        self.assertEqual(data["trash"], {})
        restored = dict(trashed)
        del restored["deleted"]
        self.assertEqual(data["notes"]["n"], restored, "restored as it was trashed, without \"deleted\"")
        # Listed again, with no window of its own.
        wait_until(lambda: self.find_in_column(x + 20, y + 44, y + h - 26, ROW_BG), message="the row to return")
        self.assertFalse(self.desk.windows("장보기"))

        self.shut_down()
        data = self.desk.read_data()
        self.assertEqual(data["notes"]["n"], restored)
        self.assertEqual(data["trash"], {})


if __name__ == "__main__":
    unittest.main()
