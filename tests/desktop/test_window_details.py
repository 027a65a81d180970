"""Details of the windows on a real desktop that a careful user notices: Ctrl+F reaches the search field without
lifting the manager over the notes, a tooltip never lies under the pointer nor takes it, and the insertion cursor
is drawn in the note's text colour."""

import time
import unittest

from desktop import DesktopTestCase, hex_colour, wait_until


def note(title, text, geometry, color="노랑"):
    return {"title": title, "text": text, "color": color, "font_size": 13, "always_on_top": False,
            "geometry": geometry, "updated": "2026-01-01T10:00:00"}


YELLOW_BG, YELLOW_TEXT = hex_colour("#FFF59D"), hex_colour("#3d3d29")
LIST_BG = hex_colour("#2d2d30")


class WindowDetails(DesktopTestCase):
    def list_rows(self, manager):
        """How many rows the manager's list shows, counted down its left edge, which no note covers here."""
        x, y, w, h = self.desk.geometry(manager)
        column = [row[0] for row in self.desk.pixels(x + 12, y + 100, 1, h - 140)]
        rows, inside = 0, False
        for colour in column:
            if colour != LIST_BG and not inside:
                rows += 1
            inside = colour != LIST_BG
        return rows

    def test_ctrl_f_in_a_note_lying_over_the_manager_leaves_the_stacking_alone(self):
        # The manager's client area is 340 x 460 at 80, 80; "B" lies over its right half.
        manager = self.start({"notes": {"a": note("A", "alpha", "260x200+700+100"),
                                        "b": note("B", "beta", "260x260+250+200")}, "trash": {}})
        window_b = self.desk.wait_window("B")
        self.desk.wait_window("A")
        wait_until(lambda: self.list_rows(manager) == 2, message="both rows drawn")
        x, y, w, h = self.desk.geometry(window_b)
        self.desk.click(x + w // 2, y + h // 2)
        wait_until(lambda: self.desk.active_window() == window_b, message="the clicked note focused")
        before = self.desk.stacking()
        self.assertGreater(before.index(window_b), before.index(manager))

        self.desk.key("ctrl+f")
        wait_until(lambda: self.desk.active_window() == manager, message="the manager focused")
        # Time for a window manager to raise what it was asked to activate.
        time.sleep(0.5)
        self.assertEqual(self.desk.stacking(), before, "the manager was raised")
        # What is typed now goes into the search field, not into the note.
        self.desk.type_keys("alp", delay=60)
        wait_until(lambda: self.list_rows(manager) == 1, message="the list searched")
        self.assertEqual(self.desk.stacking(), before)
        self.assertEqual(self.desk.read_data()["notes"]["b"]["text"], "beta")
        self.desk.screenshot("ctrl_f_over_a_note")
        self.shut_down()

    def test_a_tooltip_over_the_pointer_opens_above_its_widget_and_stays(self):
        # The note in the screen's bottom-right corner: the grip's tooltip would be pushed back onto the grip.
        self.start({"notes": {"a": note("A", "corner", "260x200+1020+600")}, "trash": {}})
        window = self.desk.wait_window("A")
        x, y, w, h = self.desk.geometry(window)
        self.assertEqual((x + w, y + h), (1280, 800))
        self.desk.mouse_move(x + w // 2, y + h // 2)
        self.desk.mouse_move(x + w - 10, y + h - 8)
        managed = set(self.desk.stacking())

        def tips():
            return [t for t in self.desk.app_windows() if t not in managed and self.desk.viewable(t)]

        tip = wait_until(tips, message="the grip's tooltip")[0]
        tx, ty, tw, th = self.desk.geometry(tip)
        px, py = self.desk.pointer()
        self.assertFalse(tx <= px < tx + tw and ty <= py < ty + th, f"the tip {tx},{ty} {tw}x{th} covers {px},{py}")
        self.assertLessEqual(ty + th, y + h - 16, "the tip stands above the grip's footer")
        self.assertEqual(self.desk.input_rectangles(tip), 0, "the tip takes pointer events")
        self.desk.screenshot("tooltip_in_the_corner")
        # A tip that took the pointer went and came back every second or so; this one stays as it opened.
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline:
            self.assertEqual(tips(), [tip], "the tooltip went away while the pointer rested")
            time.sleep(0.1)
        self.shut_down()

    def test_the_insertion_cursor_has_the_note_text_colour(self):
        # A blank note takes the focus, its cursor at the start of the empty editor.
        self.start({"notes": {"a": note("새 메모", " ", "260x200+500+200")}, "trash": {}})
        window = self.desk.wait_window("새 메모")
        wait_until(lambda: self.desk.active_window() == window, message="the blank note focused")
        x, y, w, h = self.desk.geometry(window)

        def caret():
            """(x, top, height, colour) of a line 1 px wide and 10 px or more tall, of one colour, standing on the
            note's background, or None."""
            shot = self.desk.screenshot()
            for cx in range(x + 4, x + w - 24):
                run, top, colour = 0, None, None
                for cy in range(y + 40, y + h - 20):
                    here = shot.pixel(cx, cy)
                    alone = here != YELLOW_BG and shot.pixel(cx - 1, cy) == YELLOW_BG \
                        and shot.pixel(cx + 1, cy) == YELLOW_BG
                    if alone and run and here == colour:
                        run += 1
                        continue
                    if run >= 10:
                        return cx, top, run, colour
                    run, top, colour = (1, cy, here) if alone else (0, None, None)
            return None

        found = wait_until(caret, timeout=10, interval=0.1, message="the insertion cursor shown")
        self.desk.screenshot("caret_in_a_yellow_note")
        self.assertEqual(found[3], YELLOW_TEXT, f"the cursor at {found[:3]} is drawn in {found[3]}")
        self.shut_down()


if __name__ == "__main__":
    unittest.main()
