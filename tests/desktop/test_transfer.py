"""Notes in and out from the command line: --import into the data file while no copy runs and into the running
copy, whose windows then show the new notes; --export beside the running copy, which never writes its data file."""

import os
import subprocess
import unittest

from desktop import BIN, DesktopTestCase, wait_until

NOTE = {
    "title": "있던 메모", "text": "있던 메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "260x200+60+60", "updated": "2026-01-01T10:00:00",
}


class Transfer(DesktopTestCase):
    def command(self, *args):
        return subprocess.run([BIN, *args], env=self.desk.env, capture_output=True, timeout=120)

    def put(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def texts(self):
        return sorted(record["text"] for record in self.desk.read_data()["notes"].values())

    def test_imported_notes_reach_the_file_or_the_running_copy_and_an_export_reads_them_out(self):
        home = self.desk.home
        self.desk.write_data({"notes": {"n": NOTE}, "trash": {}})
        # No copy runs: the file itself takes the xpad notes, under the one-copy lock.
        xpad = os.path.join(home, ".config", "xpad")
        self.put(os.path.join(xpad, "info-AAAAAA"), "width 280\nheight 210\nx 700\ny 120\ncontent content-AAAAAA\n")
        self.put(os.path.join(xpad, "content-AAAAAA"), "xpad에서 온 메모\n둘째 줄\n")
        self.put(os.path.join(xpad, "info-BBBBBB"), "content content-MISSING\n")
        done = self.command("--import", xpad)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        self.assertEqual(done.stdout.decode(), "메모 1개를 가져왔습니다 (읽을 수 없어 건너뜀 1개).\n")
        self.assertEqual(self.texts(), ["xpad에서 온 메모\n둘째 줄", "있던 메모"])
        backups = os.path.join(home, ".local", "share", "tolvik", "backups")
        self.assertEqual(len([n for n in os.listdir(backups) if n.startswith("tolvik-before-import-")]), 1)

        self.start()
        self.desk.wait_window("xpad에서 온 메모")
        # The running copy takes a folder of Markdown files and opens their notes.
        folder = os.path.join(home, "md")
        self.put(os.path.join(folder, "장보기.md"), "# 장보기\n\n- [ ] 우유\n- [x] 달걀\n- [ ] 빵\n")
        self.put(os.path.join(folder, "여행.txt"), "여행 준비\n여권\n")
        done = self.command("--import", folder)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        self.assertEqual(done.stdout.decode(), "메모 2개를 가져왔습니다.\n")
        shopping = self.desk.wait_window("장보기")
        self.desk.wait_window("여행 준비")
        self.assertIn(shopping, self.desk.app_windows(), "the running copy's window")
        wait_until(lambda: "장보기\n☐ 우유\n☑ 달걀\n☐ 빵" in self.texts(), message="the imported notes saved")
        self.desk.screenshot("imported_checklist")

        # An export beside the running copy reads the file.
        out = os.path.join(home, "내보내기")
        done = self.command("--export", out)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        self.assertEqual(done.stdout.decode(), f"메모 4개를 {out}에 내보냈습니다.\n")
        with open(os.path.join(out, "장보기.md"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "# 장보기\n\n장보기\n- [ ] 우유\n- [x] 달걀\n- [ ] 빵\n")
        self.assertTrue(os.path.exists(os.path.join(out, "index.json")))
        # Imported again, the export's index adds nothing: every record is there already.
        done = self.command("--import", os.path.join(out, "index.json"))
        self.assertEqual((done.returncode, done.stdout.decode()), (0, "메모 0개를 가져왔습니다 (이미 있어 건너뜀 4개).\n"))
        # A folder that cannot be made is refused with a message and status 1.
        done = self.command("--export", os.path.join(home, "missing", "out"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("내보내지 못했습니다", done.stderr.decode())
        self.shut_down()
        # With no copy running, an export still only reads the data file.
        before = (self.desk.data_mtime(), sorted(os.listdir(home)))
        done = self.command("--export", out, "--trash")
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        self.assertEqual((self.desk.data_mtime(), sorted(os.listdir(home))), before)


if __name__ == "__main__":
    unittest.main()
