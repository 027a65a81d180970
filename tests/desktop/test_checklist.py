"""A checklist typed in a note on a real desktop, Korean through ibus with its Hangul engine: the typed marker
becomes a box, Enter continues and ends the list, Ctrl+Enter ticks a line, and the file holds the boxes."""

import time
import unittest

from desktop import DesktopTestCase, wait_until


def open_box(shot, x0, y0, w, h):
    """The middle of the topmost square outline (an open box) in the region, or None: a light square of 5 to 22
    pixels whose four sides are dark along their whole length. No other letter of the note below draws one (a
    circle's sides are dark only near their middle)."""
    def dark(x, y):
        return sum(shot.pixel(x, y)) < 560

    def side_dark(points):
        points = list(points)
        return sum(1 for x, y in points if dark(x, y)) >= 0.8 * len(points)

    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if dark(x, y):
                continue
            bounds = []
            for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                step = 1
                while step <= 24 and not dark(x + dx * step, y + dy * step):
                    step += 1
                bounds.append(step)
            if max(bounds) > 24:
                continue
            left, right, top, bottom = x - bounds[0], x + bounds[1], y - bounds[2], y + bounds[3]
            width, height = right - left - 1, bottom - top - 1
            if not (5 <= width <= 22 and abs(width - height) <= 2):
                continue
            if any(dark(i, j) for i in range(left + 1, right) for j in range(top + 1, bottom)):
                continue
            rows = range(top + 1, bottom)
            columns = range(left + 1, right)
            if (side_dark((left, j) for j in rows) and side_dark((right, j) for j in rows)
                    and side_dark((i, top) for i in columns) and side_dark((i, bottom) for i in columns)):
                return (left + right) // 2, (top + bottom) // 2
    return None


class Checklist(DesktopTestCase):
    def text(self):
        try:
            return self.desk.read_data()["notes"]["n"]["text"]
        except (FileNotFoundError, ValueError, KeyError):
            return None

    def test_a_checklist_typed_in_korean_is_stored_with_its_boxes(self):
        im = self.desk.start_hangul_input()
        self.desk.write_data({"notes": {"n": {
            "title": "할 일", "text": "할 일", "color": "노랑", "font_size": 13, "always_on_top": False,
            "geometry": "300x240+500+120", "updated": "2026-01-01T10:00:00"}}, "trash": {}})
        self.desk.start_app(im)
        self.desk.wait_window("Tolvik")
        window = self.desk.wait_window("할 일")
        self.desk.activate(window)
        wait_until(lambda: self.desk.active_window() == window, message="the note focused")
        time.sleep(0.5)
        self.desk.key("ctrl+End")
        self.desk.key("Return")
        # 우유, Enter, 달걀, Enter twice (the empty item ends the list), 끝.
        self.desk.type_keys("[] dndb")
        self.desk.key("Return")
        self.desk.type_keys("ekfrif")
        self.desk.key("Return")
        self.desk.key("Return")
        self.desk.type_keys("Rmx ")
        wait_until(lambda: self.text() == "할 일\n☐ 우유\n☐ 달걀\n끝 ", timeout=20,
                   message=f"the typed list saved (now {self.text()!r})")
        self.desk.key("Up")
        self.desk.key("ctrl+Return")
        wait_until(lambda: self.text() == "할 일\n☐ 우유\n☑ 달걀\n끝 ", message=f"the item ticked (now {self.text()!r})")
        shot = self.desk.screenshot("checklist_typed")
        # A click on the open box ticks it.
        x, y, w, h = self.desk.geometry(window)
        box = open_box(shot, x + 4, y + 60, 60, h - 80)
        self.assertIsNotNone(box, "an open box drawn in the note")
        self.desk.click(*box)
        wait_until(lambda: self.text() == "할 일\n☑ 우유\n☑ 달걀\n끝 ", message=f"the box clicked (now {self.text()!r})")
        self.shut_down()
        self.assertEqual(self.text(), "할 일\n☑ 우유\n☑ 달걀\n끝 ")


if __name__ == "__main__":
    unittest.main()
