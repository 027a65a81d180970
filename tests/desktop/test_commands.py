"""Commands to the running copy from the command line: a new note (from words or from standard input), show,
quit; and what the program says about its options."""

import os
import subprocess
import time
import unittest

from desktop import BIN, DesktopTestCase, wait_until

NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "260x200+500+300", "updated": "2026-01-01T10:00:00",
}


class Commands(DesktopTestCase):
    def command(self, *args, stdin=None):
        return subprocess.run([BIN, *args], env=self.desk.env, input=stdin, capture_output=True, timeout=60)

    def notes_with_text(self, text):
        try:
            notes = self.desk.read_data()["notes"]
        except (FileNotFoundError, ValueError):
            return []
        return [note_id for note_id, record in notes.items() if record.get("text") == text]

    def test_new_note_with_words_makes_the_note_in_the_running_copy(self):
        manager = self.start({"notes": {"n": NOTE}, "trash": {}})
        done = self.command("--new-note", "장보기", "목록")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        window = self.desk.wait_window("장보기 목록")
        self.assertIn(window, self.desk.app_windows(), "the running copy's window")
        self.assertEqual(len(wait_until(lambda: self.notes_with_text("장보기 목록"), message="the record")), 1)
        self.assertEqual(self.desk.windows("Tolvik"), [manager], "no second manager")
        self.assertIn("n", self.desk.read_data()["notes"], "the other note stays")
        # Words that look like the toolkit's own options are the note's words all the same.
        dashed = self.command("--new-note", "--", "-style", "fusion")
        self.assertEqual((dashed.returncode, dashed.stderr), (0, b""))
        wait_until(lambda: self.notes_with_text("-style fusion"), message="the dashed words saved")
        # That note comes up with the focus once its window is mapped, which may be after its record is written;
        # let it arrive before taking the focus back, or the typing below lands in it.
        dashed_window = self.desk.wait_window("-style fusion")
        wait_until(lambda: self.desk.active_window() == dashed_window, message="the dashed note focused")
        # The note is an ordinary one: typing goes on where the text ends.
        self.desk.activate(window)
        wait_until(lambda: self.desk.active_window() == window, message="the first note focused again")
        self.desk.type_text(window, " 2")
        wait_until(lambda: self.notes_with_text("장보기 목록 2"), message="the typed text saved")
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_text_piped_into_new_note_dash_becomes_the_note_and_bad_input_is_refused(self):
        self.start({"notes": {}, "trash": {}})
        done = self.command("--new-note", "-", stdin="우유 두 개\r\n🍎 사과\n".encode())
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.desk.wait_window("우유 두 개")
        wait_until(lambda: self.notes_with_text("우유 두 개\n🍎 사과"), message="the piped text saved")

        for data, message in ((b"caf\xe9\n", "UTF-8"), (b"x" * (1024 * 1024 + 1), "1 MiB")):
            refused = self.command("--new-note", "-", stdin=data)
            self.assertEqual(refused.returncode, 1)
            self.assertIn(message, refused.stderr.decode())
            self.assertEqual(len(refused.stderr.decode().splitlines()), 1)
        time.sleep(0.5)
        self.assertEqual(len(self.desk.read_data()["notes"]), 1, "nothing refused was made into a note")
        self.shut_down()

    def test_new_note_with_no_copy_running_starts_one_and_quit_ends_it(self):
        self.desk.write_data({"notes": {}, "trash": {}})
        self.desk.app = subprocess.Popen([BIN, "--new-note", "장보기"], env=self.desk.env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        self.desk.wait_window("Tolvik")
        self.desk.wait_window("장보기")
        wait_until(lambda: self.notes_with_text("장보기"), message="the record")
        done = self.command("--quit")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertIsNotNone(self.desk.app.poll(), "--quit returns once the copy has ended")
        self.assertEqual(self.desk.app.returncode, 0)

    def test_quit_shuts_down_as_the_close_button_does_and_waits(self):
        self.start({"notes": {"n": NOTE}, "trash": {}})
        wait_until(lambda: self.desk.read_data()["notes"]["n"]["updated"] != NOTE["updated"], message="the first write")
        opened = self.desk.read_data()["notes"]["n"]["updated"]
        time.sleep(1.1)  # "updated" counts whole seconds
        done = self.command("--quit")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assertIsNotNone(self.desk.app.poll(), "--quit returns once the copy has ended")
        self.assertEqual(self.desk.app.returncode, 0)
        record = self.desk.read_data()["notes"]["n"]
        self.assertGreater(record["updated"], opened, "the open note is saved at the quit")
        self.assertEqual(record["text"], "메모")
        self.assertEqual([name for name in os.listdir(self.desk.home) if name.startswith(".sticky_tmp_")], [])

        # Nobody left to ask.
        again = self.command("--quit")
        self.assertEqual((again.returncode, again.stdout), (1, b""))
        self.assertEqual(again.stderr.decode(), "tolvik: 실행 중인 Tolvik이 없습니다.\n")

    def test_show_brings_back_a_minimised_manager(self):
        manager = self.start({"notes": {}, "trash": {}})
        self.desk.xdotool("windowminimize", "--sync", manager)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desk.net_wm_state(manager), message="the minimised manager")
        done = self.command("--show")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.desk.net_wm_state(manager), message="the manager shown")
        self.shut_down()


class Options(unittest.TestCase):
    """What the program says about its options needs no display and starts nothing."""

    def run_bare(self, *args):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([BIN, *args], env=env, capture_output=True, timeout=30)

    def test_help_and_version_go_to_standard_output(self):
        help_ = self.run_bare("--help")
        self.assertEqual((help_.returncode, help_.stderr), (0, b""))
        text = help_.stdout.decode()
        self.assertTrue(text.startswith("사용법: tolvik [옵션]\n"), text)
        for option in ("--new-note [TEXT...]", "--new-note -", "--show", "--quit", "--autostart on|off", "--help",
                       "--version"):
            self.assertIn(option, text)
        version = self.run_bare("--version")
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout.decode(), r"^tolvik \d+\.\d+\.\d+\n$")

    def test_a_wrong_argument_gives_one_line_and_the_usage_on_standard_error(self):
        usage = self.run_bare("--help").stdout.decode()
        for args, line in ((["--frobnicate"], "tolvik: 알 수 없는 옵션입니다: --frobnicate"),
                           (["장보기"], "tolvik: 필요 없는 인수입니다: 장보기"),
                           (["--show", "--quit"], "tolvik: 명령은 한 번에 하나만 줄 수 있습니다: --show, --quit")):
            wrong = self.run_bare(*args)
            self.assertEqual((wrong.returncode, wrong.stdout), (2, b""), args)
            self.assertEqual(wrong.stderr.decode(), line + "\n" + usage)


if __name__ == "__main__":
    unittest.main()
