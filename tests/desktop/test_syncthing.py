"""Notes on two machines through a real Syncthing: each machine is a home of its own on this computer, with
Tolvik on its own desktop and `~/.tolvik.json` a link into the synced `~/Sync`. Whatever either side types ends
up in both files and on both screens (a true conflict as two notes, the same on both sides), Syncthing's own
conflict copies are taken in and moved out of the synced folder, and once both stop typing neither copy of Tolvik
writes again."""

import json
import os
import stat
import threading
import time
import unittest

from desktop import BIN, wait_until
from syncthing import Pair, WriteWatch, title_of

OLD = "2026-01-01T00:00:00"
# How long two copies that have come to rest must stay so: a few rounds of each one's file watch and Syncthing's
# one-second scan delay.
REST_SECONDS = 6


def record(text, geometry, color="노랑"):
    return {"title": title_of(text), "text": text, "color": color, "font_size": 13, "always_on_top": False,
            "geometry": geometry, "updated": OLD}


def parse_geometry(value):
    size, x, y = value.split("+")
    w, h = size.split("x")
    return int(w), int(h), int(x), int(y)


class TwoMachines(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(BIN):
            self.fail(f"program not built: {BIN}")
        self.pair = Pair()
        self.addCleanup(self.pair.close)
        self.a, self.b = self.pair.a, self.pair.b

    # Set-up and typing ----------------------------------------------------------------------------------

    def start(self, notes=None):
        """Syncthing on both, the notes on machine a, then Tolvik on a and, once the file has settled, on b (two
        copies starting at the same moment would both write their start-up save at once)."""
        if notes is not None:
            self.a.write_data({"notes": notes, "trash": {}})
        self.pair.start_syncthing()
        for machine in (self.a, self.b):
            machine.start_tolvik()
            self.wait_settled(f"after Tolvik started on {machine.name}")
        for machine in (self.a, self.b):
            for text in (r["text"] for r in (notes or {}).values()):
                self.wait_window(machine, title_of(text))

    def wait_window(self, machine, title, timeout=30):
        try:
            return machine.desk.wait_window(title, timeout=timeout)
        except AssertionError as e:
            raise AssertionError(f"{e} on {machine.name}:\n{self.pair.describe()}") from None

    def focus_note(self, machine, title, to_end=True):
        window = self.wait_window(machine, title)
        machine.desk.activate(window)
        wait_until(lambda: machine.desk.active_window() == window, timeout=10, message=f"{title!r} focused")
        if to_end:
            machine.desk.key("ctrl+End")
        return window

    def type_into(self, machine, title, text):
        self.focus_note(machine, title)
        machine.desk.xdotool("type", "--delay", 30, text)

    def new_note(self, machine, text):
        """Ctrl+N from the manager, then the text typed into the new note."""
        desk = machine.desk
        manager = desk.wait_window("Tolvik")
        before = set(desk.app_windows())
        desk.activate(manager)
        desk.key("ctrl+n")
        window = wait_until(lambda: [w for w in desk.managed_app_windows() if w not in before], timeout=10,
                            message=f"a new note on {machine.name}")[0]
        wait_until(lambda: desk.active_window() == window, timeout=10, message="the new note focused")
        desk.xdotool("type", "--delay", 30, text)
        return window

    def together(self, *actions):
        """Runs each action (a function of no arguments) at the same moment, each on its own thread."""
        errors = []

        def run(action):
            try:
                action()
            except BaseException as e:  # reported on the test's own thread
                errors.append(e)

        threads = [threading.Thread(target=run, args=(action,)) for action in actions]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        if errors:
            raise errors[0]

    def take_offline(self):
        """Machine b pauses a: the connection drops on both sides."""
        self.b.pause(self.a)
        wait_until(lambda: not self.a.connected(self.b) and not self.b.connected(self.a), timeout=30,
                   message="the machines apart")

    def reconnect(self):
        self.b.resume(self.a)
        wait_until(lambda: self.a.connected(self.b) and self.b.connected(self.a), timeout=60,
                   message="the machines connected again")

    def wait_typed_in(self, machine, *texts):
        """The machine's own file holds each text as a note: its typing has been taken in and written."""
        wait_until(lambda: all(t in machine.note_texts().values() for t in texts), timeout=15,
                   message=f"{texts} in the file of {machine.name}:\n{self.pair.describe()}")

    # What must hold at the end ------------------------------------------------------------------------

    def wait_settled(self, when, timeout=60):
        """Both Syncthings idle with nothing to exchange, both files the same bytes, and neither file changing for
        two seconds (longer than Syncthing's scan delay)."""
        deadline = time.monotonic() + timeout
        while True:
            stamps = None
            if self.pair.settled():
                stamps = (self.a.stamp(), self.b.stamp())
                quiet_until = time.monotonic() + 2
                while time.monotonic() < quiet_until and self.pair.settled() and stamps == (self.a.stamp(),
                                                                                            self.b.stamp()):
                    time.sleep(0.1)
                if time.monotonic() >= quiet_until:
                    return
            if time.monotonic() > deadline:
                self.fail(f"the two machines never settled {when}:\n{self.pair.describe()}")
            time.sleep(0.2)

    def assert_at_rest(self):
        """Once settled, REST_SECONDS in which neither Tolvik writes its file and neither file is replaced, and at
        the end both Syncthings still idle with nothing to exchange (a periodic rescan may be passing)."""
        watches = [WriteWatch(m.sync_dir) for m in self.pair.machines]
        try:
            stamps = [m.stamp() for m in self.pair.machines]
            until = time.monotonic() + REST_SECONDS
            while time.monotonic() < until:
                for m, watch, stamp in zip(self.pair.machines, watches, stamps):
                    self.assertEqual(watch.tolvik_writes(), 0, f"Tolvik on {m.name} wrote its file again while at "
                                                               f"rest:\n{self.pair.describe()}")
                    self.assertEqual(m.stamp(), stamp, f"the file of {m.name} was replaced while at rest:\n"
                                                      f"{self.pair.describe()}")
                time.sleep(0.2)
            try:
                wait_until(self.pair.settled, timeout=5, interval=0.1)
            except AssertionError:
                self.fail(f"Syncthing busy at the end of the rest:\n{self.pair.describe()}")
        finally:
            for watch in watches:
                watch.close()

    def assert_everywhere(self, texts, trash=()):
        """Both files hold exactly these note texts (and trash texts), both screens show a window for each, and
        no Syncthing conflict copy is left in either synced folder; then both copies stay at rest."""
        expected = sorted(texts)

        def holds():
            if not self.pair.settled():
                return False
            for m in self.pair.machines:
                data = m.read_data() or {}
                if sorted(r.get("text") for r in data.get("notes", {}).values()) != expected:
                    return False
                if sorted(r.get("text") for r in data.get("trash", {}).values()) != sorted(trash):
                    return False
                if m.conflict_files():
                    return False
                titles = m.window_titles()
                if sorted(t for t in titles if t != "Tolvik") != sorted(title_of(t) for t in expected):
                    return False
            return True

        try:
            wait_until(holds, timeout=60, interval=0.3)
        except AssertionError:
            self.fail(f"expected the notes {expected} in both files and on both screens, and no Syncthing "
                      f"conflict copy left:\n{self.pair.describe()}")
        self.wait_settled("at the end")
        self.assertTrue(holds(), f"changed again after settling:\n{self.pair.describe()}")
        self.assert_at_rest()

    def assert_true_conflict(self, original_id, texts):
        """The note original_id holds one of the two texts and a note of its own, the same on both machines and
        placed 24 px right and down of it in the same colour, holds the other."""
        data = self.a.read_data()
        self.assertEqual(data, self.b.read_data())
        notes = data["notes"]
        self.assertIn(notes[original_id]["text"], texts)
        copies = [i for i, r in notes.items() if r["text"] in texts and i != original_id]
        self.assertEqual(len(copies), 1, f"the other text as one note of its own: {notes}")
        copy = notes[copies[0]]
        self.assertNotEqual(copy["text"], notes[original_id]["text"])
        self.assertEqual(copy["color"], notes[original_id]["color"])
        w, h, x, y = parse_geometry(notes[original_id]["geometry"])
        self.assertEqual(parse_geometry(copy["geometry"])[2:], (x + 24, y + 24))

    # Scenarios ----------------------------------------------------------------------------------------

    def test_a_note_made_on_one_machine_opens_quietly_on_the_other(self):
        self.start({"seed": record("seed", "260x200+700+100")})
        focused = self.focus_note(self.b, "seed", to_end=False)
        self.wait_settled("after the focus moved on b")
        self.new_note(self.a, "made on a")
        self.wait_typed_in(self.a, "made on a")
        arrived = self.wait_window(self.b, "made on a")
        # Quietly: the note that had the focus on b keeps it.
        self.assertEqual(self.b.desk.active_window(), focused)
        self.assertNotEqual(arrived, focused)
        self.b.desk.screenshot("syncthing_arrived_on_b")
        self.assert_everywhere(["seed", "made on a"])
        self.assertEqual(self.b.desk.active_window(), focused)

    def test_both_typing_at_once_into_different_notes(self):
        self.start({"one": record("one", "260x200+100+100"), "two": record("two", "260x200+500+100")})
        self.together(lambda: self.type_into(self.a, "one", " apple"),
                      lambda: self.type_into(self.b, "two", " berry"))
        self.assert_everywhere(["one apple", "two berry"])

    def test_both_typing_at_once_into_the_same_note_keeps_both_texts_as_notes(self):
        self.start({"shared": record("shared", "260x200+300+200")})
        self.together(lambda: self.type_into(self.a, "shared", " apple"),
                      lambda: self.type_into(self.b, "shared", " berry"))
        self.assert_everywhere(["shared apple", "shared berry"])
        self.assert_true_conflict("shared", ["shared apple", "shared berry"])

    def test_edits_made_apart_all_survive_the_reconnection(self):
        self.start({"one": record("one", "260x200+100+100"), "two": record("two", "260x200+500+100"),
                    "both": record("both", "260x200+300+400")})
        self.take_offline()
        self.together(lambda: (self.type_into(self.a, "one", " apple"), self.type_into(self.a, "both", " arrow")),
                      lambda: (self.type_into(self.b, "two", " berry"), self.type_into(self.b, "both", " bison"),
                               self.new_note(self.b, "made apart")))
        self.wait_typed_in(self.a, "one apple", "both arrow")
        self.wait_typed_in(self.b, "two berry", "both bison", "made apart")
        self.reconnect()
        self.assert_everywhere(["one apple", "two berry", "both arrow", "both bison", "made apart"])
        self.assert_true_conflict("both", ["both arrow", "both bison"])

    def test_a_conflict_copy_made_by_syncthing_is_merged_and_moved_out_of_the_folder(self):
        self.start({"one": record("one", "260x200+100+100"), "two": record("two", "260x200+500+100")})
        self.take_offline()
        self.together(lambda: self.type_into(self.a, "one", " apple"),
                      lambda: self.type_into(self.b, "two", " berry"))
        self.wait_typed_in(self.a, "one apple")
        self.wait_typed_in(self.b, "two berry")
        self.reconnect()
        self.assert_everywhere(["one apple", "two berry"])
        # Syncthing kept one side's file as its conflict copy; Tolvik took it in and moved it here, private.
        kept = [(m, name) for m in self.pair.machines for name in m.merged_files()]
        self.assertTrue(kept, f"no conflict copy in either merged folder:\n{self.pair.describe()}")
        for m, name in kept:
            self.assertRegex(name, r"^tolvik\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}\.json$")
            mode = stat.S_IMODE(os.stat(os.path.join(m.merged_dir, name)).st_mode)
            self.assertEqual(mode, 0o600, f"{name} on {m.name}")

    def test_typing_in_bursts_on_one_machine_never_loses_a_key_when_the_file_comes_back(self):
        self.start({"burst": record("go", "260x200+300+200")})
        self.focus_note(self.a, "go")
        typed = "go"
        # Pauses around one trip through Syncthing and back, so that the other side's copy of the file arrives
        # while the next burst is typed or just after it was taken in. The whole text stays within the 20
        # characters of the title, so that the title shows every burst.
        for word, pause in ((" 1", 0.3), (" 2", 1.2), (" 3", 2.0), (" 4", 0.6), (" 5", 2.6), (" 6", 1.6),
                            (" 7", 0.9), (" 8", 3.0), (" 9", 0.2)):
            self.a.desk.xdotool("type", "--delay", 30, word)
            typed += word
            time.sleep(pause)
            try:
                wait_until(lambda: title_of(typed) in self.a.window_titles(), timeout=5)
            except AssertionError:
                self.fail(f"{typed!r} no longer whole in the window on a:\n{self.pair.describe()}")
        self.assert_everywhere([typed])

    def test_a_touched_or_identical_file_is_no_change_and_both_copies_come_to_rest(self):
        self.start({"one": record("one", "260x200+100+100"), "two": record("two", "260x200+500+100")})
        self.type_into(self.a, "one", " apple")
        self.assert_everywhere(["one apple", "two"])
        raw = self.a.read_bytes()
        data = self.a.read_data()
        same_records_reordered = dict(reversed(list(data.items())))
        same_records_reordered["notes"] = dict(reversed(list(data["notes"].items())))
        for label, change in (
                ("its time touched", lambda: os.utime(self.a.target)),
                ("the same bytes put back by a rename", lambda: self.replace(self.a, raw)),
                ("the same records in another order", lambda: self.replace(
                    self.a, json.dumps(same_records_reordered, ensure_ascii=False, indent=2).encode())),
        ):
            with self.subTest(label):
                watches = [WriteWatch(m.sync_dir) for m in self.pair.machines]
                try:
                    change()
                    self.wait_settled(f"after {label}")
                    for m, watch in zip(self.pair.machines, watches):
                        self.assertEqual(watch.tolvik_writes(), 0, f"Tolvik on {m.name} wrote after {label}:\n"
                                                                   f"{self.pair.describe()}")
                finally:
                    for watch in watches:
                        watch.close()
                self.assert_at_rest()
        self.assert_everywhere(["one apple", "two"])

    @staticmethod
    def replace(machine, raw):
        # Written outside the synced folder, as an editor's backup directory would hold it.
        temp = os.path.join(machine.home, ".editor-tmp")
        with open(temp, "wb") as f:
            f.write(raw)
        os.replace(temp, machine.target)


if __name__ == "__main__":
    unittest.main()
