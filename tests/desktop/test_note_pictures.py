"""Pictures in notes on a real desktop: opening with tokens that name a picture or a FIFO, and copy and paste of
a picture through the X clipboard."""

import os
import struct
import unittest
import zlib

from desktop import DesktopTestCase, wait_until


def write_png(path, width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(row * height)))
        f.write(chunk(b"IEND", b""))


class NotePictures(DesktopTestCase):
    def test_tokens_open_without_hanging_and_pictures_survive_copy_and_paste(self):
        pictures = os.path.join(self.desk.home, "pictures")
        os.mkdir(pictures)
        good = os.path.join(pictures, "사진.png")
        write_png(good, 500, 100, (200, 40, 40))
        fifo = os.path.join(pictures, "pipe.png")
        os.mkfifo(fifo)
        text = f"첫 줄 [IMAGE:{fifo}]\n[IMAGE:{good}] 끝"
        note = {"title": "그림", "text": text, "color": "노랑", "font_size": 13, "always_on_top": False,
                "geometry": "320x320+100+100", "updated": "2026-01-01T10:00:00"}
        self.start({"notes": {"n": note}, "trash": {}})
        # A FIFO that no one writes to must not keep the note from opening.
        window = self.desk.wait_window("그림")
        wait_until(lambda: self.desk.data_mtime() is not None, message="the first write")

        self.desk.click(100 + 200, 100 + 280)
        self.desk.key("ctrl+a", "ctrl+c", "ctrl+End", "Return", "ctrl+v", window=window)
        expected = text + "\n" + text
        wait_until(lambda: self.desk.read_data()["notes"]["n"]["text"] == expected, timeout=10,
                   message="the pasted text with both tokens in the file")
        # The pasted picture is still one picture with its token: one backspace takes both.
        self.desk.key("Left", "Left", "BackSpace", window=window)
        expected = text + "\n" + f"첫 줄 [IMAGE:{fifo}]\n 끝"
        wait_until(lambda: self.desk.read_data()["notes"]["n"]["text"] == expected, timeout=10,
                   message="the picture deleted with its token")
        self.shut_down()
        self.assertEqual(self.desk.read_data()["notes"]["n"]["text"], expected)


if __name__ == "__main__":
    unittest.main()
