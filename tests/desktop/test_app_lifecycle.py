"""Start-up and shutdown of the built program on a real desktop."""

import os
import stat
import unittest

from desktop import DesktopTestCase


class AppLifecycle(DesktopTestCase):
    def test_first_start_writes_two_empty_maps_when_closed(self):
        window = self.start()
        x, y, w, h = self.desk.geometry(window)
        self.assertEqual((w, h), (340, 460))
        self.assertFalse(os.path.exists(self.desk.data_file), "nothing is written before the first change")
        self.shut_down()
        with open(self.desk.data_file, "rb") as f:
            self.assertEqual(f.read(), b'{\n  "notes": {},\n  "trash": {}\n}')
        self.assertEqual(stat.S_IMODE(os.stat(self.desk.data_file).st_mode), 0o600)
        self.assertEqual([n for n in os.listdir(self.desk.home) if n.startswith(".sticky_tmp_")], [])

    def test_a_legacy_file_is_rewritten_in_the_two_member_form(self):
        legacy = {
            "first": {"title": "첫째", "text": "첫째\n줄", "color": "파랑", "font_size": 13,
                      "always_on_top": False, "geometry": "260x260+100+100", "updated": "2026-01-01T10:00:00"},
            "second": {"title": "둘째", "text": "둘째", "color": "노랑"},
        }
        self.start(legacy)
        self.shut_down()
        data = self.desk.read_data()
        self.assertEqual(list(data), ["notes", "trash"])
        self.assertEqual(list(data["notes"]), ["first", "second"])
        self.assertEqual(data["trash"], {})
        self.assertEqual(data["notes"]["first"]["text"], "첫째\n줄")
        self.assertEqual(data["notes"]["second"]["color"], "노랑")

    def test_an_unreadable_file_is_kept_under_another_name(self):
        with open(self.desk.data_file, "wb") as f:
            f.write(b'{"notes": {"a": ')
        self.start()
        self.shut_down()
        kept = [n for n in os.listdir(self.desk.home) if n.startswith(".tolvik.json.unreadable-")]
        self.assertEqual(len(kept), 1)
        with open(os.path.join(self.desk.home, kept[0]), "rb") as f:
            self.assertEqual(f.read(), b'{"notes": {"a": ')
        self.assertEqual(self.desk.read_data(), {"notes": {}, "trash": {}})


if __name__ == "__main__":
    unittest.main()
