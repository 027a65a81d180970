"""Notes on a desktop of two monitors (RandR 1.5 monitors on one Xvfb screen, which Qt reports as two screens):
each note stays on the monitor where it was left, and is pulled onto the nearest one only when it is out of
reach."""

import subprocess

from desktop import BIN, DesktopTestCase, wait_until

LEFT = ("L", "1920x1080+0+0")
RIGHT = ("R", "1280x1024+1920+0")

# Title, stored geometry, where it opens (the same whichever monitor is the primary). Below the right monitor,
# x 1920..3199 and y 1024..1079, lies a dead zone that no monitor shows.
NOTES = [
    ("왼쪽", "260x260+300+300", "260x260+300+300"),
    ("왼쪽 아래", "260x260+100+1010", "260x260+100+1010"),
    ("오른쪽", "260x260+2400+300", "260x260+2400+300"),
    ("걸친 메모", "260x260+1800+300", "260x260+1800+300"),
    ("빈 곳", "260x260+2400+1040", "260x260+2400+764"),
    ("오른쪽 바깥", "260x260+4000+300", "260x260+2940+300"),
    ("왼쪽 아래 바깥", "260x260+300+1500", "260x260+300+820"),
]


def data():
    return {"notes": {f"n{i}": {"title": title, "text": title, "color": "노랑", "font_size": 13,
                                 "always_on_top": False, "geometry": stored, "updated": "2026-01-01T10:00:00"}
                      for i, (title, stored, _) in enumerate(NOTES)}, "trash": {}}


def placement(geometry):
    w, h, x, y = geometry.replace("x", "+").split("+")
    return int(x), int(y), int(w), int(h)


class TwoMonitors:
    """The cases both layouts share; `primary` is the primary monitor's (x, y)."""

    primary = (0, 0)

    def stored(self):
        return {record["title"]: record["geometry"] for record in self.desk.read_data()["notes"].values()}

    def open_and_close(self):
        manager = self.start()
        for title, _, opened in NOTES:
            window = self.desk.wait_window(title)
            wait_until(lambda: self.desk.geometry(window) == placement(opened), message=f"{title} at {opened}")
        self.shut_down()
        self.assertEqual(self.stored(), {title: opened for title, _, opened in NOTES})
        return manager

    def test_notes_stay_on_their_monitor_and_keep_that_place_across_a_restart(self):
        self.desk.write_data(data())
        self.open_and_close()
        self.open_and_close()

    def test_the_manager_and_a_new_note_open_on_the_primary_monitor(self):
        manager = self.start({"notes": {}, "trash": {}})
        x, y, _, _ = self.desk.geometry(manager)
        px, py = self.primary
        # The manager's frame is placed at 80,80 of the primary monitor; its client area lies inside the frame.
        self.assertTrue(px + 80 <= x < px + 120 and py + 80 <= y < py + 140, (x, y))
        done = subprocess.run([BIN, "--new-note", "새 메모 자리"], env=self.desk.env, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        note = self.desk.wait_window("새 메모 자리")
        wait_until(lambda: self.desk.geometry(note) == (px + 200, py + 200, 260, 260), message="the new note's place")
        self.shut_down()
        self.assertEqual(self.stored(), {"새 메모 자리": f"260x260+{px + 200}+{py + 200}"})


class PrimaryLeft(TwoMonitors, DesktopTestCase):
    desktop_options = {"width": 3200, "height": 1080, "monitors": [LEFT, RIGHT]}

    def test_notes_on_a_monitor_that_goes_away_move_onto_the_one_that_remains(self):
        self.desk.write_data(data())
        self.start()
        right = self.desk.wait_window("오른쪽")
        straddling = self.desk.wait_window("걸친 메모")
        left = self.desk.wait_window("왼쪽")
        wait_until(lambda: self.desk.geometry(right) == (2400, 300, 260, 260), message="the note on the right")
        self.desk.delete_monitor("R")
        # Moved just far enough to lie wholly on the left monitor, and stored there.
        wait_until(lambda: self.desk.geometry(right) == (1660, 300, 260, 260), message="the note moved left")
        wait_until(lambda: self.stored()["오른쪽"] == "260x260+1660+300", message="the move stored")
        # More than 20 pixels of it still show on the left monitor: it stays, as it would at its opening.
        self.assertEqual(self.desk.geometry(straddling), (1800, 300, 260, 260), "a note with an edge still showing")
        self.assertEqual(self.desk.geometry(left), (300, 300, 260, 260), "a note on the left")
        self.shut_down()
        stored = self.stored()
        self.assertEqual((stored["오른쪽"], stored["걸친 메모"], stored["왼쪽"]),
                         ("260x260+1660+300", "260x260+1800+300", "260x260+300+300"))


class PrimaryRight(TwoMonitors, DesktopTestCase):
    desktop_options = {"width": 3200, "height": 1080, "monitors": [RIGHT, LEFT]}
    primary = (1920, 0)


del TwoMonitors
