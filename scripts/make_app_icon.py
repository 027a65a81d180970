#!/usr/bin/env python3
"""Draws the application icon: a yellow sticky note with a folded corner, in the colours of the "노랑" note.

Writes assets/app_icon.png (256 x 256) and assets/app_icon.ico (16 to 128 pixels as bitmaps, which every
reader takes, and 256 as PNG, which Windows takes).
Pure Python, so it runs wherever python3 does; the output is the same byte for byte on every run.
Usage: scripts/make_app_icon.py [output directory]
"""

import os
import struct
import sys
import zlib

BODY = (0xFF, 0xF5, 0x9D)   # the note's background
BAND = (0xF9, 0xE5, 0x47)   # its title bar
EDGE = (0xF9, 0xA8, 0x25)   # the darker yellow of the tray image's border
FLAP = (0xF0, 0xC8, 0x3C)   # the folded-over corner, between band and edge
INK = (0x3D, 0x3D, 0x29)    # the note's text colour

# Geometry on a 256-unit canvas.
LEFT, TOP, RIGHT, BOTTOM = 26.0, 22.0, 230.0, 234.0
RADIUS = 14.0
BAND_BOTTOM = 74.0
FOLD = 54.0
OUTLINE = 5.0
SHADOW_OFFSET, SHADOW_SOFT = 6.0, 12.0
LINES = [(100.0, 196.0), (128.0, 196.0), (156.0, 184.0), (184.0, 150.0)]  # (y, right end) of the text lines
LINE_LEFT, LINE_HALF = 52.0, 5.0


def rounded_box_distance(x, y, left, top, right, bottom, radius):
    """Signed distance from (x, y) to a box with rounded corners: negative inside."""
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = (max(qx, 0.0) ** 2 + max(qy, 0.0) ** 2) ** 0.5
    return outside + min(max(qx, qy), 0.0) - radius


def over(dst, color, alpha):
    """Composites a straight colour with `alpha` over a premultiplied (r, g, b, a) pixel."""
    if alpha <= 0:
        return dst
    r, g, b, a = dst
    k = 1 - alpha
    return (color[0] * alpha + r * k, color[1] * alpha + g * k, color[2] * alpha + b * k, alpha + a * k)


def sample(x, y):
    """The premultiplied colour of the picture at the point (x, y) of the 256-unit canvas."""
    pixel = (0.0, 0.0, 0.0, 0.0)
    d = rounded_box_distance(x - SHADOW_OFFSET, y - SHADOW_OFFSET, LEFT, TOP, RIGHT, BOTTOM, RADIUS)
    if d < SHADOW_SOFT and x + y - 2 * SHADOW_OFFSET <= RIGHT + BOTTOM - FOLD:
        pixel = over(pixel, (0, 0, 0), 0.28 * min(1.0, (SHADOW_SOFT - d) / SHADOW_SOFT) ** 2)
    folded = x + y > RIGHT + BOTTOM - FOLD
    inside = rounded_box_distance(x, y, LEFT, TOP, RIGHT, BOTTOM, RADIUS) <= 0
    if not inside:
        return pixel
    if folded:
        # Beyond the fold the sheet is gone; the flap lies on the near side of the fold line.
        return pixel
    flap = x >= RIGHT - FOLD and y >= BOTTOM - FOLD
    edge = rounded_box_distance(x, y, LEFT, TOP, RIGHT, BOTTOM, RADIUS) > -OUTLINE
    if flap:
        on_fold_line = (RIGHT + BOTTOM - FOLD) - (x + y) < OUTLINE * 1.41
        on_flap_edge = x < RIGHT - FOLD + OUTLINE or y < BOTTOM - FOLD + OUTLINE
        return over(pixel, EDGE if on_fold_line or on_flap_edge else FLAP, 1.0)
    if edge:
        return over(pixel, EDGE, 1.0)
    if y < BAND_BOTTOM:
        return over(pixel, BAND, 1.0)
    for line_y, line_right in LINES:
        if abs(y - line_y) <= LINE_HALF and LINE_LEFT <= x <= line_right:
            return over(over(pixel, BODY, 1.0), INK, 0.55)
    return over(pixel, BODY, 1.0)


def render(size, grid=4):
    """RGBA rows of the picture at `size` x `size`, each pixel averaged over grid x grid samples."""
    scale = 256.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(grid):
                for sx in range(grid):
                    s = sample((px + (sx + 0.5) / grid) * scale, (py + (sy + 0.5) / grid) * scale)
                    for i in range(4):
                        acc[i] += s[i]
            n = grid * grid
            a = acc[3] / n
            if a <= 0:
                row += b"\0\0\0\0"
                continue
            row += bytes(min(255, round(acc[i] / n / a)) for i in range(3)) + bytes([min(255, round(a * 255))])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_entry(rows):
    """An icon directory entry's image as a 32-bit bitmap: BGRA rows bottom-up, then an empty AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def ico(images):
    """A Windows icon file from (size, encoded image) pairs."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    os.makedirs(out_dir, exist_ok=True)
    big = png(render(256))
    with open(os.path.join(out_dir, "app_icon.png"), "wb") as f:
        f.write(big)
    entries = [(size, bmp_entry(render(size))) for size in (16, 24, 32, 48, 64, 128)] + [(256, big)]
    with open(os.path.join(out_dir, "app_icon.ico"), "wb") as f:
        f.write(ico(entries))


if __name__ == "__main__":
    main()
