"""What the program draws on a real desktop, read back from screenshots: the glyphs are solid shapes in their
colours, list rows keep their lines clear of the trash glyph, and a note's scroll bar tells the truth."""

import os
import tempfile
import time
import unittest

from desktop import DesktopTestCase, contrast, hex_colour, wait_until

PALETTE = {  # name: (bg, title, text)
    "노랑": ("#FFF59D", "#F9E547", "#3d3d29"),
    "보라": ("#D1C4E9", "#B39DDB", "#2e1f4d"),
    "초록": ("#C8E6C9", "#A5D6A7", "#1f4d24"),
    "파랑": ("#B3E5FC", "#81D4FA", "#1f3a4d"),
}
PINNED = "#c0392b"


def note(title, text, color, geometry, pinned=False, updated="2026-01-01T10:00:00"):
    return {"title": title, "text": text, "color": color, "font_size": 13, "always_on_top": pinned,
            "geometry": geometry, "updated": updated}


def shade(hex_name, factor):
    return tuple(min(255, int(c * factor)) for c in hex_colour(hex_name))


class Screen:
    """Questions about one screenshot."""

    def __init__(self, shot):
        self.shot = shot

    def near(self, a, b, tolerance=2):
        return all(abs(x - y) <= tolerance for x, y in zip(a, b))

    def solid_patch(self, box, colour):
        """Where some 3 x 3 block inside box (x0, y0, x1, y1) is entirely `colour`, or None."""
        x0, y0, x1, y1 = box
        for y in range(y0, y1 - 2):
            for x in range(x0, x1 - 2):
                if all(self.near(self.shot.pixel(x + i, y + j), colour) for j in range(3) for i in range(3)):
                    return x, y
        return None

    def ink(self, x, y, backgrounds):
        return not any(self.near(self.shot.pixel(x, y), bg, 24) for bg in backgrounds)

    def clusters(self, box, backgrounds, gap=3):
        """Column ranges [x0, x1) of ink in the box, ranges closer than `gap` empty columns joined."""
        x0, y0, x1, y1 = box
        columns = [x for x in range(x0, x1) if any(self.ink(x, y, backgrounds) for y in range(y0, y1))]
        found = []
        for x in columns:
            if found and x - found[-1][1] <= gap:
                found[-1][1] = x + 1
            else:
                found.append([x, x + 1])
        return [tuple(c) for c in found]

    def best_contrast(self, box, background):
        x0, y0, x1, y1 = box
        return max(contrast(self.shot.pixel(x, y), background) for y in range(y0, y1) for x in range(x0, x1))

    def runs_across(self, y, x0, x1, colour, tolerance=2):
        """Ranges [a, b) of the row y between x0 and x1 that are `colour`."""
        found, start = [], None
        for x in range(x0, x1):
            inside = self.near(self.shot.pixel(x, y), colour, tolerance)
            if inside and start is None:
                start = x
            if not inside and start is not None:
                found.append((start, x))
                start = None
        if start is not None:
            found.append((start, x1))
        return found

    def runs(self, x, y0, y1, colour, tolerance=2):
        """Ranges [a, b) of the column x between y0 and y1 that are `colour`."""
        found, start = [], None
        for y in range(y0, y1):
            inside = self.near(self.shot.pixel(x, y), colour, tolerance)
            if inside and start is None:
                start = y
            if not inside and start is not None:
                found.append((start, y))
                start = None
        if start is not None:
            found.append((start, y1))
        return found


class ScreenLook(DesktopTestCase):
    def shot(self, name):
        """A screenshot; kept as a PNG in TOLVIK_SCREENSHOT_DIR when that names a directory, for a person to see."""
        return Screen(self.desk.screenshot(f"{self.id().split('.')[-1]}-{name}"))

    def settle(self):
        # Painting after the last event is done when two screenshots agree; a blinking text cursor may keep
        # them from ever agreeing, so a few rounds are enough.
        previous = None
        for _ in range(4):
            time.sleep(0.3)
            current = self.desk.screenshot().data
            if current == previous:
                return
            previous = current

    def manager_rows(self, screen, manager, colours):
        """(top, bottom, left, right) of each row, found by its background colour, keyed by colour name."""
        mx, my, mw, mh = manager
        rows = {}
        x = mx + 8 + 2 + 2
        for name in colours:
            bg = hex_colour(PALETTE[name][0])
            spans = [r for r in screen.runs(x, my + 44, my + mh - 26, bg) if r[1] - r[0] > 20]
            self.assertEqual(len(spans), 1, f"one row in {name}")
            top, bottom = spans[0]
            middle = top + 2
            right = x
            while right + 1 < mx + mw and screen.near(screen.shot.pixel(right + 1, middle), bg):
                right += 1
            rows[name] = (top, bottom, x - 2, right + 1)
        return rows

    def test_glyphs_are_solid_shapes_in_their_colours(self):
        notes = {
            "yellow": note("노랑 메모", "노랑 메모", "노랑", "300x240+500+80", pinned=True),
            "purple": note("보라 메모", "보라 메모", "보라", "300x240+500+380", pinned=True),
            "row": note("[IMAGE:/nowhere/x.png] 사진", "글", "초록", "260x260+900+300"),
        }
        manager_window = self.start({"notes": notes, "trash": {}})
        self.desk.wait_window("노랑 메모")
        self.desk.wait_window("보라 메모")
        self.desk.mouse_move(5, 790)
        self.settle()
        screen = self.shot("glyphs")
        figures, problems = [], []

        # Every glyph is measured before anything is asserted, so that one run gives all the figures.
        def check(what, box, colour, background):
            fg = hex_colour(colour)
            if screen.solid_patch(box, fg) is None:
                problems.append(f"{what}: no 3x3 patch of {colour}")
            measured = screen.best_contrast(box, background)
            figures.append(f"{what}: {measured:.1f}:1 (its colours allow {contrast(fg, background):.1f}:1)")
            if contrast(fg, background) >= 3 and measured < 3:
                problems.append(f"{what}: reaches only {measured:.1f}:1")

        # Note title bars, toolbars and grips.
        for name, geometry in (("노랑", (500, 80, 300, 240)), ("보라", (500, 380, 300, 240))):
            x, y, w, h = geometry
            bg, title, text = (hex_colour(c) for c in PALETTE[name])
            handle = shade(PALETTE[name][1], 0.8)
            bar = screen.clusters((x + 3, y + 3, x + w - 3, y + 28), [title, handle])
            if len(bar) != 4:
                problems.append(f"{name}: ＋ ⋯ ✕ 📌 in the title bar, found {bar}")
            for (a, b), glyph, colour in zip(bar, "＋⋯✕📌", [PALETTE[name][2]] * 3 + [PINNED]):
                check(f"{name} {glyph}", (a, y + 3, b, y + 28), colour, title)
            # The toolbar ends where the editor's colour begins; its buttons stand out in their own colour.
            toolbar_end = screen.runs(x + w - 20, y + 28, y + h, title)[0][1]
            button_bg = shade(PALETTE[name][1], 1.16)
            buttons = [r for r in screen.runs_across(y + 28 + 5, x + 3, x + w - 3, button_bg) if r[1] - r[0] > 8]
            if len(buttons) != 5:
                problems.append(f"{name}: five toolbar buttons, found {buttons}")
                continue
            for (a, b), glyph in zip(buttons[2:], "🎨≡🖼"):
                check(f"{name} {glyph}", (a, y + 28, b, toolbar_end), PALETTE[name][2], button_bg)
            a, b = buttons[1]
            check(f"{name} ▾", (b - 20, y + 28, b, toolbar_end), PALETTE[name][2], button_bg)
            check(f"{name} ◢", (x + w - 24, y + h - 16, x + w - 3, y + h - 1), PALETTE[name][2], title)

        # The manager: the header's trash button, the search field's magnifier, the sort triangle, the rows.
        manager = self.desk.geometry(manager_window)
        mx, my, mw, mh = manager
        dark, field = hex_colour("#1e1e1e"), hex_colour("#3c3c3c")
        blue = hex_colour("#0078D4")
        # The button's row just inside its top edge, above its text.
        top_inside = next(yy for yy in range(my, my + 44) if screen.near(screen.shot.pixel(mx + mw - 20, yy), blue)) + 1
        new_button = screen.runs_across(top_inside, mx + 100, mx + mw, blue)[0]
        trash_glyph = screen.clusters((mx + 100, my + 2, new_button[0] - 1, my + 42), [dark], gap=1)[0]
        check("header 🗑", (trash_glyph[0], my + 2, trash_glyph[1], my + 42), "#cccccc", dark)
        plus = screen.clusters((new_button[0], my + 2, new_button[1], my + 42), [blue], gap=1)[0]
        check("header ＋", (plus[0], my + 2, plus[1], my + 42), "#ffffff", blue)
        magnifier = screen.clusters((mx + 8, my + 50, mx + 60, my + 70), [field], gap=1)[0]
        check("search 🔍", (magnifier[0], my + 46, magnifier[1], my + 74), "#888888", field)
        triangle = screen.clusters((mx + mw - 60, my + 50, mx + mw - 8, my + 70), [field], gap=1)[-1]
        check("sort ▾", (triangle[0], my + 46, triangle[1], my + 74), "#ffffff", field)
        rows = self.manager_rows(screen, manager, ["초록", "노랑", "보라"])
        for name, (top, bottom, left, right) in rows.items():
            bg, _, text = PALETTE[name]
            check(f"row {name} 🗑", (right - 34, top, right - 4, bottom), text, hex_colour(bg))
        top, bottom, left, right = rows["초록"]
        check("row picture 🖼", (left + 6, top + 3, left + 30, top + 24), PALETTE["초록"][2],
              hex_colour(PALETTE["초록"][0]))
        print("\nglyph contrast against the background:\n  " + "\n  ".join(figures))
        self.assertFalse(problems, "\n" + "\n".join(problems))
        self.shut_down()

    def test_long_row_lines_stop_before_the_trash_glyph(self):
        long_title = "아주 긴 제목이 붙어서 줄의 끝까지 가득 차는 메모"
        notes = {
            "long": note(long_title, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "파랑", "260x260+900+300"),
        }
        manager_window = self.start({"notes": notes, "trash": {}})
        self.desk.mouse_move(5, 790)
        self.settle()
        screen = self.shot("rows")
        manager = self.desk.geometry(manager_window)
        top, bottom, left, right = self.manager_rows(screen, manager, ["파랑"])["파랑"]
        bg = hex_colour(PALETTE["파랑"][0])
        text = hex_colour(PALETTE["파랑"][2])
        inside = (left + 4, top + 3, right - 4, bottom - 3)
        pieces = screen.clusters(inside, [bg], gap=3)
        glyph = pieces[-1]
        self.assertIsNotNone(screen.solid_patch((glyph[0], top, glyph[1], bottom), text), "the trash glyph")
        self.assertLessEqual(glyph[1] - glyph[0], 22, f"the glyph stands alone: {pieces}")
        # Both lines reach close to the glyph, and stop a few pixels before it.
        lines = pieces[-2]
        self.assertGreaterEqual(glyph[0] - lines[1], 4)
        self.assertLessEqual(glyph[0] - lines[1], 30)
        for y0, y1 in ((top + 3, (top + bottom) // 2), ((top + bottom) // 2, bottom - 3)):
            last = screen.clusters((left + 4, y0, glyph[0], y1), [bg], gap=3)
            self.assertTrue(last and glyph[0] - last[-1][1] <= 30, f"a line that is cut: {last}")
        self.shut_down()

    def test_the_note_scroll_bar_tells_the_truth(self):
        x, y, w, h = 200, 150, 300, 260
        self.start({"notes": {"n": note("짧은 글", "짧은 글", "노랑", f"{w}x{h}+{x}+{y}")}, "trash": {}})
        window = self.desk.wait_window("짧은 글")
        self.desk.mouse_move(5, 790)
        self.settle()
        title = hex_colour(PALETTE["노랑"][1])
        editor_bg = hex_colour(PALETTE["노랑"][0])
        screen = self.shot("fits")
        body_top = screen.runs(x + w - 40, y + 28, y + h, title)[0][1]
        body_bottom = y + h - 16
        # The bar stands at the right, between the editor and the window's edge handle.
        bar_x = x + w - 9
        editor_right = max(px for px in range(x + w - 40, x + w) if screen.near(screen.shot.pixel(px, body_top + 40), editor_bg))
        self.assertLess(editor_right, bar_x)

        def bar(s):
            return [s.shot.pixel(bar_x, yy) for yy in range(body_top, body_bottom)]

        def text_area(s):
            # Clear of the text cursor, which blinks at the start of the line where ctrl+Home puts it.
            return [s.shot.pixel(xx, yy) for yy in range(body_top + 2, body_bottom - 2, 2)
                    for xx in range(x + 16, editor_right - 4, 2)]

        def click_arrow(down, times=3):
            for _ in range(times):
                self.desk.click(bar_x, body_bottom - 5 if down else body_top + 5)
                time.sleep(0.1)
            self.desk.mouse_move(5, 790)
            self.settle()

        # The note active, with the text cursor at the start, as it stays for the rest of the test.
        self.desk.click(x + 60, body_top + 12)
        self.desk.key("ctrl+Home")
        self.desk.mouse_move(5, 790)
        self.settle()
        screen = self.shot("fits")
        # While the text fits there is nothing to scroll: the arrows move neither the text nor the handle.
        click_arrow(down=True)
        after = self.shot("fits-after-arrows")
        self.assertEqual(bar(after), bar(screen), "the handle moved while the text fits")
        self.assertEqual(text_area(after), text_area(screen))

        # Text longer than the window: typing leaves the end in view, and the handle at the bottom.
        self.desk.click(x + 60, body_top + 12)
        self.desk.key("ctrl+End")
        typing = []
        for i in range(40):
            typing += ["key", "Return", "type", "--delay", "10", f"line {i}"]
        self.desk.xdotool(*typing)
        self.desk.mouse_move(5, 790)
        self.settle()
        long_end = self.shot("long-end")
        self.assertNotEqual(bar(long_end), bar(screen), "the bar shows no range for text that overflows")
        # The editor moves the bar: back to the top.
        self.desk.key("ctrl+Home")
        self.settle()
        long_top = self.shot("long-top")
        self.assertNotEqual(text_area(long_top), text_area(long_end))
        self.assertNotEqual(bar(long_top), bar(long_end))
        # The bar moves the editor: its down arrow scrolls the text and moves the handle.
        click_arrow(down=True)
        scrolled = self.shot("long-scrolled")
        self.assertNotEqual(text_area(scrolled), text_area(long_top), "the arrow did not scroll the text")
        self.assertNotEqual(bar(scrolled), bar(long_top), "the handle did not follow")
        # And back up again to exactly where it was.
        click_arrow(down=False)
        back = self.shot("long-back")
        self.assertEqual(text_area(back), text_area(long_top))
        self.assertEqual(bar(back), bar(long_top))
        self.shut_down()


if __name__ == "__main__":
    unittest.main()
