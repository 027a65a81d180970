"""SIGKILL at random moments while the program writes a large data file, many rounds on one home: the file always
parses and holds every note unchanged, and the program starts again every time."""

import json
import os
import random
import signal
import sys
import time

from desktop import DesktopTestCase, wait_until

NOTES = 24
NOTE_KIB = 40
ROUNDS = 20
KEPT = ("title", "text", "color", "font_size", "always_on_top")


def large_data():
    rng = random.Random(10)
    notes = {}
    for i in range(NOTES):
        words = " ".join(rng.choice(["메모", "note", "할 일", "줄\n", "😀", "\"따옴표\"", "tab\t"]) for _ in range(4000))
        text = f"메모 {i}\n" + words[: NOTE_KIB * 1024 // 3]
        notes[f"note-{i:02d}"] = {"title": f"메모 {i}", "text": text, "color": "노랑", "font_size": 13,
                                  "always_on_top": False,
                                  "geometry": f"260x260+{40 + (i % 6) * 150}+{40 + (i // 6) * 120}",
                                  "updated": "2026-01-01T00:00:00"}
    trash = {"gone": {"title": "버린 메모", "text": "버린 메모", "deleted": "2026-01-02T00:00:00"}}
    return {"notes": notes, "trash": trash}


class CrashConsistency(DesktopTestCase):
    def temporaries(self):
        return [n for n in os.listdir(self.desk.home) if n.startswith(".sticky_tmp_")]

    def assert_intact(self, original, round_number):
        with open(self.desk.data_file, "rb") as f:
            data = json.loads(f.read().decode("utf-8"))
        self.assertEqual(list(data["notes"]), list(original["notes"]), f"round {round_number}")
        for note_id, record in original["notes"].items():
            for key in KEPT:
                self.assertEqual(data["notes"][note_id].get(key), record[key], f"round {round_number}: {note_id}.{key}")
        self.assertEqual(data["trash"], original["trash"], f"round {round_number}")

    def test_killed_during_writes_the_file_always_holds_every_note(self):
        original = large_data()
        self.desk.write_data(original)
        self.assertGreater(os.path.getsize(self.desk.data_file), NOTES * NOTE_KIB * 1024 // 2)
        rng = random.Random()
        killed_mid_write = 0
        for round_number in range(ROUNDS):
            before = set(self.temporaries())
            self.start()
            # Every restored note writes the whole file once its window is built.
            if round_number % 2 == 0:
                # The moment a temporary file appears, a write is under way.
                try:
                    wait_until(lambda: set(self.temporaries()) - before, timeout=20, interval=0.001,
                               message="a write under way")
                    killed_mid_write += 1
                except AssertionError:
                    pass
            else:
                time.sleep(rng.uniform(0.0, 2.5))
            self.desk.app.send_signal(signal.SIGKILL)
            self.desk.app.wait()
            self.assert_intact(original, round_number)
            # A killed copy leaves at most the one temporary file of its own write; the next start removes it.
            self.assertLessEqual(len(self.temporaries()), 1, self.temporaries())
        print(f"{ROUNDS} rounds on a file of {os.path.getsize(self.desk.data_file)} bytes; {killed_mid_write} kills "
              f"while a temporary file was being written", file=sys.stderr)
        self.assertGreater(killed_mid_write, ROUNDS // 4, "kills landed during writes")
        self.start()
        wait_until(lambda: self.desk.windows("메모 0"), message="the notes back")
        self.shut_down()
        self.assert_intact(original, "last")
        self.assertEqual(self.temporaries(), [])
        self.assertEqual(self.desk.app_stdout(), "")
