"""Hand-edited, damaged and unusual data files on a real desktop: the program starts cleanly every time, keeps the
original of whatever it cannot use exactly, and leaves links and leftovers as a user expects."""

import json
import os

from desktop import DesktopTestCase, wait_until

DEPTH = 200000


def hostile_bytes():
    notes = {
        "huge": {"title": "큰 메모", "text": "큰 메모", "geometry": "99999x99999+10+10"},
        "": {"title": "빈 아이디", "text": "빈 아이디"},
        "typed": {"title": "숫자", "text": 12345},
    }
    text = json.dumps({"notes": notes, "trash": {}}, ensure_ascii=False)
    deep = "[" * DEPTH + "]" * DEPTH
    # A trash record with an extra key nested far deeper than any writer should follow.
    text = text[:-2] + '"old": {"title": "깊은", "deep": ' + deep + ', "deleted": "2026-01-01T00:00:00"}}}'
    return text.encode("utf-8")


class HostileFiles(DesktopTestCase):
    def copies(self, kind):
        return sorted(n for n in os.listdir(self.desk.home) if n.startswith(f".tolvik.json.{kind}-"))

    def test_a_hostile_file_starts_cleanly_and_restarts_never_multiply_windows(self):
        original = hostile_bytes()
        with open(self.desk.data_file, "wb") as f:
            f.write(original)
        for round_number in range(3):
            self.start()
            huge = self.desk.wait_window("큰 메모")
            x, y, w, h = self.desk.geometry(huge)
            self.assertEqual((w, h), (self.desk.width, self.desk.height), "a huge note comes down to the screen")
            self.desk.wait_window("빈 아이디")
            self.desk.wait_window("숫자")
            self.assertEqual(len(self.desk.windows("빈 아이디")), 1, f"round {round_number}")
            self.shut_down()
            data = self.desk.read_data()
            self.assertEqual(len(data["notes"]), 3, data["notes"].keys())
            self.assertNotIn("", data["notes"])
            self.assertEqual(list(data["trash"]), ["old"])
            self.assertEqual(data["trash"]["old"], {"title": "깊은", "deleted": "2026-01-01T00:00:00"})
            self.assertLess(os.path.getsize(self.desk.data_file), 100000)
            # Kept once, byte for byte, before the first write.
            kept = self.copies("invalid")
            self.assertEqual(len(kept), 1, kept)
            with open(os.path.join(self.desk.home, kept[0]), "rb") as f:
                self.assertEqual(f.read(), original)
        self.assertEqual(self.desk.app_stdout(), "")

    def test_a_linked_data_file_stays_a_link_and_dead_copies_leave_nothing_behind(self):
        dotfiles = os.path.join(self.desk.home, "dotfiles")
        os.mkdir(dotfiles)
        target = os.path.join(dotfiles, "tolvik.json")
        # Dangling at first: the first write creates the target.
        os.symlink("dotfiles/tolvik.json", self.desk.data_file)
        leftovers = [os.path.join(self.desk.home, ".sticky_tmp_k1ll3d"), os.path.join(dotfiles, ".sticky_tmp_0ld0ne")]
        for path in leftovers:
            with open(path, "w") as f:
                f.write('{"notes": {}}')
        self.start()
        wait_until(lambda: not any(os.path.exists(p) for p in leftovers), message="the leftovers removed")
        self.shut_down()
        self.assertTrue(os.path.islink(self.desk.data_file))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b'{\n  "notes": {},\n  "trash": {}\n}')

        with open(target, "w", encoding="utf-8") as f:
            json.dump({"notes": {"n": {"title": "링크", "text": "링크"}}, "trash": {}}, f, ensure_ascii=False)
        self.start()
        self.desk.wait_window("링크")
        self.shut_down()
        self.assertTrue(os.path.islink(self.desk.data_file))
        with open(target, encoding="utf-8") as f:
            self.assertEqual(json.load(f)["notes"]["n"]["text"], "링크")
        self.assertEqual(sorted(os.listdir(dotfiles)), ["tolvik.json"])
        self.assertEqual([n for n in os.listdir(self.desk.home) if n.startswith((".sticky_tmp_", ".tolvik.json."))],
                         [], "nothing set aside, no temporary file")
