"""Glyphs on scaled screens (QT_SCALE_FACTOR 1.25, 1.5 and 2, and Xft.dpi 192): each, brought back down to the
unscaled size, has the shape it has on an unscaled screen, read from screenshots of the same windows."""

import os
import time
import unittest

from desktop import BIN, Desktop, hex_colour, wait_until
from test_screen_look import PALETTE, PINNED, Screen, note, shade

NOTES = {"yellow": note("노랑 메모", "", "노랑", "300x240+500+80", pinned=True)}
# The logical screen is the same at every scale: 1280 x 800.
WIDTH, HEIGHT = 1280, 800


def area_average(rows, ratio, w, h):
    """The picture `rows` (rows of (r, g, b)) at `ratio` pixels per pixel brought to w x h, each pixel the mean of
    the pixels it covers, in parts where it covers them in part."""
    out = []
    for y in range(h):
        line = []
        for x in range(w):
            total, area = [0.0, 0.0, 0.0], 0.0
            sy = int(y * ratio)
            while sy < (y + 1) * ratio and sy < len(rows):
                wy = min(sy + 1, (y + 1) * ratio) - max(sy, y * ratio)
                sx = int(x * ratio)
                while sx < (x + 1) * ratio and sx < len(rows[0]):
                    weight = wy * (min(sx + 1, (x + 1) * ratio) - max(sx, x * ratio))
                    for c in range(3):
                        total[c] += weight * rows[sy][sx][c]
                    area += weight
                    sx += 1
                sy += 1
            line.append(tuple(t / area for t in total))
        out.append(line)
    return out


def grey(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def ink_share(rows, fg, bg):
    """The share of pixels nearer the glyph's colour than the background."""
    middle = (grey(fg) + grey(bg)) / 2
    darker = grey(fg) < grey(bg)
    pixels = [p for row in rows for p in row]
    return sum((grey(p) < middle) == darker for p in pixels) / len(pixels)


def mean_difference(a, b):
    pixels = [(p, q) for ra, rb in zip(a, b) for p, q in zip(ra, rb)]
    return sum(abs(grey(p) - grey(q)) for p, q in pixels) / 255 / len(pixels)


def settle(desk):
    # Painting is done when two screenshots agree; a blinking text cursor may keep them from ever agreeing, so a
    # few rounds are enough.
    previous = None
    for _ in range(6):
        time.sleep(0.3)
        current = desk.screenshot().data
        if current == previous:
            return
        previous = current


class ScaledScreen(unittest.TestCase):
    def look(self, scale, xft_dpi=None):
        """Screenshot of the note and the manager on a screen of 1280 x 800 logical pixels at `scale`, with the
        windows' places on it: (screen, note geometry, manager geometry)."""
        if not os.path.exists(BIN):
            self.fail(f"program not built: {BIN}")
        desk = Desktop(width=round(WIDTH * scale), height=round(HEIGHT * scale))
        self.addCleanup(desk.close)
        desk.write_data({"notes": NOTES, "trash": {}})
        env = {}
        if xft_dpi:
            resources = os.path.join(desk.home, "resources")
            with open(resources, "w") as f:
                f.write(f"Xft.dpi: {xft_dpi}\n")
            desk.run(["xrdb", "-merge", resources])
        elif scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        desk.start_app(extra_env=env)
        manager = desk.wait_window("Tolvik")
        window = desk.wait_window("노랑 메모")
        desk.mouse_move(2, round(HEIGHT * scale) - 2)
        settle(desk)
        name = "xft-dpi-%d" % xft_dpi if xft_dpi else "scale-%s" % scale
        screen = Screen(desk.screenshot(name))
        return desk, screen, desk.geometry(window), desk.geometry(manager)

    def glyph_boxes(self, screen, geometry, manager):
        """Each glyph's box (x0, y0, x1, y1) on the unscaled screen with its colour and background, found as the
        screen-look test finds them, and the window it lies in."""
        return self.note_boxes(screen, geometry) + self.manager_boxes(screen, manager)

    def note_boxes(self, screen, geometry):
        boxes = []
        x, y, w, h = geometry
        bg, title, text = (hex_colour(c) for c in PALETTE["노랑"])
        handle = shade(PALETTE["노랑"][1], 0.8)
        bar = screen.clusters((x + 3, y + 3, x + w - 3, y + 28), [title, handle])
        self.assertEqual(len(bar), 4, f"＋ ⋯ ✕ 📌 in the title bar, found {bar}")
        for (a, b), glyph, colour in zip(bar, "＋⋯✕📌", [text] * 3 + [hex_colour(PINNED)]):
            boxes.append((glyph, (a - 1, y + 3, b + 1, y + 28), colour, title, "note"))
        toolbar_end = screen.runs(x + w - 20, y + 28, y + h, title)[0][1]
        button_bg = shade(PALETTE["노랑"][1], 1.16)
        buttons = [r for r in screen.runs_across(y + 28 + 5, x + 3, x + w - 3, button_bg) if r[1] - r[0] > 8]
        self.assertEqual(len(buttons), 5, f"five toolbar buttons, found {buttons}")
        for (a, b), glyph in zip(buttons[2:], "🎨≡🖼"):
            boxes.append((glyph, (a, y + 28, b, toolbar_end), text, button_bg, "note"))
        boxes.append(("▾", (buttons[1][1] - 20, y + 28, buttons[1][1], toolbar_end), text, button_bg, "note"))
        boxes.append(("◢", (x + w - 24, y + h - 16, x + w - 3, y + h - 1), text, title, "note"))
        return boxes

    def manager_boxes(self, screen, manager):
        boxes = []
        mx, my, mw, mh = manager
        dark, field = hex_colour("#1e1e1e"), hex_colour("#3c3c3c")
        blue = hex_colour("#0078D4")
        top_inside = next(yy for yy in range(my, my + 44)
                          if screen.near(screen.shot.pixel(mx + mw - 20, yy), blue)) + 1
        new_button = screen.runs_across(top_inside, mx + 100, mx + mw, blue)[0]
        trash = screen.clusters((mx + 100, my + 2, new_button[0] - 1, my + 42), [dark], gap=1)[0]
        boxes.append(("🗑", (trash[0] - 1, my + 2, trash[1] + 1, my + 42), hex_colour("#cccccc"), dark, "manager"))
        plus = screen.clusters((new_button[0], my + 2, new_button[1], my + 42), [blue], gap=1)[0]
        boxes.append(("＋", (plus[0] - 1, my + 2, plus[1] + 1, my + 42), hex_colour("#ffffff"), blue, "manager"))
        magnifier = screen.clusters((mx + 8, my + 50, mx + 60, my + 70), [field], gap=1)[0]
        boxes.append(("🔍", (magnifier[0] - 1, my + 46, magnifier[1] + 1, my + 74), hex_colour("#888888"), field,
                      "manager"))
        return boxes

    def compare(self, what, unscaled, screen, box, origin_1, origin, scale, figures, problems):
        """The glyph in `box` of the unscaled screenshot against the same logical box at `scale` on `screen`."""
        glyph, (x0, y0, x1, y1), fg, bg, _ = box
        # The same logical box; at a fractional scale it starts inside a device pixel.
        left, top = (x0 - origin_1[0]) * scale, (y0 - origin_1[1]) * scale
        sx, sy = origin[0] + int(left), origin[1] + int(top)
        w, h = x1 - x0, y1 - y0
        rows = screen.shot.region(sx, sy, int((w + 1) * scale) + 1, int((h + 1) * scale) + 1)
        # The average starts where the logical box starts.
        shift_x, shift_y = left - int(left), top - int(top)
        shifted = [row[int(shift_x):] for row in rows[int(shift_y):]]
        down = area_average(shifted, scale, w, h)
        reference = unscaled.shot.region(x0, y0, w, h)
        ink_1, ink_s = ink_share(reference, fg, bg), ink_share(down, fg, bg)
        difference = mean_difference(down, reference)
        figures.append(f"{what} {glyph}: ink {ink_s:.3f} (at 1: {ink_1:.3f}), mean difference {difference:.3f}")
        if abs(ink_s - ink_1) > 0.3 * ink_1 + 0.02 or difference > 0.08:
            problems.append(f"{what} {glyph}: ink {ink_s:.3f} against {ink_1:.3f}, mean difference {difference:.3f}")

    def test_every_glyph_has_its_unscaled_shape_at_every_scale(self):
        _, unscaled, note_1, manager_1 = self.look(1)
        boxes = self.glyph_boxes(unscaled, note_1, manager_1)
        origins_1 = {"note": note_1[:2], "manager": manager_1[:2]}
        figures, problems = [], []
        for glyph, (x0, y0, x1, y1), fg, bg, _ in boxes:
            ink = ink_share(unscaled.shot.region(x0, y0, x1 - x0, y1 - y0), fg, bg)
            figures.append(f"scale 1 {glyph}: ink {ink:.3f}")
        for scale, dpi in ((1.25, None), (1.5, None), (2, None), (2, 192)):
            what = f"Xft.dpi {dpi}" if dpi else f"scale {scale}"
            desk, screen, note_s, manager_s = self.look(scale, dpi)
            origins = {"note": note_s[:2], "manager": manager_s[:2]}
            for window, (w1, h1) in (("note", note_1[2:]), ("manager", manager_1[2:])):
                size = (note_s if window == "note" else manager_s)[2:]
                if abs(size[0] - w1 * scale) > 1 or abs(size[1] - h1 * scale) > 1:
                    problems.append(f"{what}: the {window} is {size}, not {scale} x {(w1, h1)}")
            for box in boxes:
                window = box[4]
                self.compare(what, unscaled, screen, box, origins_1[window], origins[window], scale, figures,
                             problems)
            desk.close()
        print("\nglyphs brought back to the unscaled size:\n  " + "\n  ".join(figures))
        self.assertFalse(problems, "\n" + "\n".join(problems))


    def test_a_note_moved_onto_a_monitor_of_twice_the_ratio_draws_its_glyphs_at_that_ratio(self):
        # Two RandR monitors, the right one at 2 device pixels per pixel.
        desk = Desktop(width=3200, height=1080)
        self.addCleanup(desk.close)
        desk.run(["xrandr", "--setmonitor", "L", "1920/508x1080/286+0+0", "screen"])
        desk.run(["xrandr", "--setmonitor", "R", "1280/340x1024/271+1920+0", "none"])
        desk.write_data({"notes": NOTES, "trash": {}})
        desk.start_app(extra_env={"QT_SCREEN_SCALE_FACTORS": "L=1;R=2"})
        window = desk.wait_window("노랑 메모")
        desk.mouse_move(2, 1078)
        wait_until(lambda: desk.geometry(window)[:2] == (500, 80), message="the note in its place")
        settle(desk)
        on_left = Screen(desk.screenshot("monitors-left"))
        left = desk.geometry(window)
        # Qt 6.4 keeps a window's device size on X11 when it changes screens, so the note is half as wide in logical
        # pixels there and its toolbar is laid out anew: the title bar's left glyphs keep their places.
        boxes = [b for b in self.note_boxes(on_left, left) if b[0] in "＋⋯"]
        self.assertEqual(len(boxes), 2, boxes)
        desk.xdotool("windowmove", "--sync", window, 2100, 100)
        wait_until(lambda: desk.geometry(window)[:2] == (2100, 100), message="the note on the right monitor")
        settle(desk)
        on_right = Screen(desk.screenshot("monitors-right"))
        figures, problems = [], []
        for box in boxes:
            self.compare("moved to 2", on_left, on_right, box, left[:2], (2100, 100), 2, figures, problems)
        print("\n  " + "\n  ".join(figures))
        self.assertFalse(problems, "\n" + "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
