"""Another program (a sync tool, an editor, a second machine) rewrites the data file while the program runs: the
change shows without a restart, the program's next write keeps it, and clashing edits keep the other side's file."""

import json
import os
import signal
import time

from desktop import DesktopTestCase, wait_until

OLD = "2026-01-01T00:00:00"


def record(text, updated=OLD, **extra):
    return dict({"title": text, "text": text, "color": "노랑", "font_size": 13, "always_on_top": False,
                 "geometry": "260x200+40+60", "updated": updated}, **extra)


class OtherPrograms(DesktopTestCase):
    def copies(self, kind):
        return sorted(n for n in os.listdir(self.desk.home) if n.startswith(f".tolvik.json.{kind}-"))

    def rewrite(self, data, by_rename):
        text = json.dumps(data, ensure_ascii=False, indent=2).encode("utf-8")
        if by_rename:
            temp = self.desk.data_file + ".editor-tmp"
            with open(temp, "wb") as f:
                f.write(text)
            os.replace(temp, self.desk.data_file)
        else:
            with open(self.desk.data_file, "r+b") as f:
                f.truncate(0)
                f.write(text)
        return text

    def settled_data(self):
        # The program's own writes after start or after a change (every window records its placement) are over:
        # the file has stayed as it is for longer than a save waits, on a busy machine too.
        stamp, since = None, time.monotonic()
        deadline = since + 15
        while time.monotonic() < deadline:
            now = self.desk.data_mtime()
            if now != stamp:
                stamp, since = now, time.monotonic()
            elif time.monotonic() - since >= 1.5:
                break
            time.sleep(0.1)
        return self.desk.read_data()

    def test_changes_by_rename_and_in_place_show_and_survive_the_next_write(self):
        self.start({"notes": {"a": record("first"), "b": record("second"), "c": record("third")}, "trash": {}})
        for title in ("first", "second", "third"):
            self.desk.wait_window(title)
        for by_rename, label in ((True, "renamed"), (False, "in place")):
            with self.subTest(label):
                data = self.settled_data()
                data["notes"]["a"] = record(f"edited {label}", updated="2026-06-01T00:00:00")
                data["notes"][f"new {label}"] = record(f"added {label}")
                trashed = "c" if by_rename else "b"
                data["trash"][trashed] = dict(data["notes"].pop(trashed), deleted="2026-06-01T00:00:00")
                self.rewrite(data, by_rename)
                self.desk.wait_window(f"edited {label}", timeout=5)
                gone = "third" if by_rename else "second"
                wait_until(lambda: not self.desk.windows(gone), timeout=5, message=f"{gone} closed")
        # The program's next write: typing in the open note.
        window = self.desk.wait_window("edited in place")
        self.desk.activate(window)
        self.desk.key("ctrl+End")
        self.desk.xdotool("type", "--delay", 30, " typed")
        wait_until(lambda: "typed" in self.desk.read_data()["notes"]["a"]["text"], timeout=5,
                   message="the typing written")
        self.shut_down()
        data = self.desk.read_data()
        self.assertEqual(data["notes"]["a"]["text"], "edited in place typed")
        self.assertIn("new renamed", data["notes"])
        self.assertIn("new in place", data["notes"])
        self.assertEqual(sorted(data["trash"]), ["b", "c"])
        self.assertEqual(self.copies("conflict"), [])
        self.assertEqual(self.desk.app_stdout(), "")

    def test_a_save_that_finds_the_file_half_rewritten_in_place_waits_for_its_writer(self):
        self.start({"notes": {"a": record("mine")}, "trash": {}})
        window = self.desk.wait_window("mine")
        data = self.settled_data()
        data["notes"]["b"] = record("theirs", updated="2026-06-01T00:00:00")
        with open(self.desk.data_file, "r+b") as f:
            # The other program has emptied the file, and is held up before writing it again, when our typing is
            # saved.
            f.truncate(0)
            f.flush()
            self.desk.activate(window)
            self.desk.key("ctrl+End")
            self.desk.xdotool("type", "--delay", 30, " ours")
            time.sleep(1.0)
            self.assertEqual(os.fstat(f.fileno()).st_size, 0)
            f.write(json.dumps(data, ensure_ascii=False, indent=2).encode("utf-8"))
        self.desk.wait_window("theirs", timeout=5)
        self.shut_down()
        data = self.desk.read_data()
        self.assertEqual(data["notes"]["a"]["text"], "mine ours")
        self.assertEqual(data["notes"]["b"]["text"], "theirs")
        self.assertEqual(self.copies("unreadable"), [])

    def test_a_clash_keeps_the_other_programs_file_once_and_a_restart_elsewhere_makes_none(self):
        self.start({"notes": {"a": record("mine")}, "trash": {}})
        window = self.desk.wait_window("mine")
        self.settled_data()
        # A second machine's start: only the times differ.
        data = self.desk.read_data()
        data["notes"]["a"]["updated"] = "2026-12-31T00:00:00"
        self.rewrite(data, by_rename=True)
        time.sleep(2)
        self.assertEqual(self.copies("conflict"), [])

        # Our typing waits in the program while the other side edits the same note with an older time.
        self.desk.activate(window)
        self.desk.key("ctrl+End")
        os.kill(self.desk.app.pid, signal.SIGSTOP)
        try:
            self.desk.xdotool("type", "--delay", 30, " ours")
            theirs = self.desk.read_data()
            theirs["notes"]["a"] = record("theirs", updated="2000-01-01T00:00:00")
            their_bytes = self.rewrite(theirs, by_rename=False)
        finally:
            os.kill(self.desk.app.pid, signal.SIGCONT)
        wait_until(lambda: self.copies("conflict"), timeout=5, message="a conflict copy")
        wait_until(lambda: self.desk.read_data()["notes"]["a"]["text"] == "mine ours", timeout=5,
                   message="ours written, being later")
        self.shut_down()
        kept = self.copies("conflict")
        self.assertEqual(len(kept), 1, kept)
        with open(os.path.join(self.desk.home, kept[0]), "rb") as f:
            self.assertEqual(f.read(), their_bytes)
        self.assertEqual(self.desk.read_data()["notes"]["a"]["text"], "mine ours")

    def test_an_open_note_takes_the_change_in_its_own_window_and_keeps_the_focus(self):
        self.start({"notes": {"a": record("before")}, "trash": {}})
        window = self.desk.wait_window("before")
        self.desk.activate(window)
        wait_until(lambda: self.desk.active_window() == window, timeout=5, message="the note active")
        data = self.settled_data()
        data["notes"]["a"] = record("after", updated="2026-06-01T00:00:00", color="파랑",
                                    geometry="320x240+400+200")
        self.rewrite(data, by_rename=True)
        self.desk.wait_window("after", timeout=5)
        # The same window, moved and resized where the record says, still holding the focus.
        self.assertEqual(self.desk.windows("after"), [window])
        wait_until(lambda: self.desk.geometry(window)[2:] == (320, 240), timeout=5, message="the new size")
        self.assertEqual(self.desk.active_window(), window)
        x, y, w, h = self.desk.geometry(window)
        shot = self.desk.screenshot("note_taken_in_place")
        self.assertEqual(shot.pixel(x + w // 2, y + h // 2), (0xB3, 0xE5, 0xFC))
        # Typing goes on in it, after the new text.
        self.desk.key("ctrl+End")
        self.desk.xdotool("type", "--delay", 30, " typed")
        wait_until(lambda: self.desk.read_data()["notes"]["a"]["text"] == "after typed", timeout=5,
                   message="the typing written")
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")
