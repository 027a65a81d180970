"""Note windows of the built program on a real desktop: placement, typing, moving, resizing, pinning, closing."""

import signal
import time
import unittest

from desktop import DesktopTestCase, wait_until

NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "300x220+1500+100", "updated": "2026-01-01T10:00:00",
}


class NoteWindow(DesktopTestCase):
    def open_note(self, **overrides):
        note = dict(NOTE, **overrides)
        self.start({"notes": {"n": note}, "trash": {}})
        window = self.desk.wait_window(note["title"])
        # The opening save writes the file once, about 400 ms after start-up.
        wait_until(lambda: self.desk.data_mtime() is not None, message="the first write")
        return window

    def record(self):
        return self.desk.read_data()["notes"]["n"]

    def test_a_stored_note_opens_frameless_at_its_clamped_place(self):
        window = self.open_note()
        # 1500 lies beyond the 1280 px screen: pulled back so that the right edge is at the screen's edge.
        self.assertEqual(self.desk.geometry(window), (980, 100, 300, 220))
        extents = self.desk.frame_extents(window)
        self.assertIn(extents, (None, (0, 0, 0, 0)), "the window manager must draw no frame")
        # The record keeps its stored placement until the note's next save.
        self.assertEqual(self.record()["geometry"], "300x220+1500+100")
        self.shut_down()
        self.assertEqual(self.record()["geometry"], "300x220+980+100")

    def test_typing_is_written_about_400_ms_later_and_not_before(self):
        window = self.open_note(geometry="300x220+100+100")
        before = self.desk.data_mtime()
        time.sleep(0.5)
        self.desk.click(200, 200)
        # End already captures and starts the deferred write, so the delay counts from before it; under load
        # the second key may reach the program a good while after the first.
        typed_at = time.monotonic()
        self.desk.key("End", "x")
        first_look = self.record()["text"]
        looked_after = time.monotonic() - typed_at
        wait_until(lambda: self.record()["text"] == "메모x", timeout=5, message="the typed key in the file")
        written_after = time.monotonic() - typed_at
        if looked_after < 0.3:
            self.assertEqual(first_look, "메모", "written before the deferred write was due")
        self.assertGreater(written_after, 0.3)
        self.assertNotEqual(self.desk.data_mtime(), before)
        self.shut_down()

    def test_dragging_the_title_bar_and_the_edges(self):
        window = self.open_note(geometry="300x220+100+100")
        self.desk.drag(100 + 150, 100 + 12, 100 + 150 + 120, 100 + 12 + 70)
        wait_until(lambda: self.desk.geometry(window)[:2] == (220, 170), message="the moved window")
        self.assertEqual(self.desk.geometry(window), (220, 170, 300, 220))
        # Nothing is written while moving; the release saves the placement.
        wait_until(lambda: self.record()["geometry"] == "300x220+220+170", message="the saved placement")
        # The east edge handle: its 3 px along the right side.
        self.desk.drag(220 + 299, 170 + 110, 220 + 299 + 60, 170 + 110)
        wait_until(lambda: self.desk.geometry(window)[2] == 360, message="the wider window")
        # The south-west corner keeps the right edge and the top.
        self.desk.drag(220 + 1, 170 + 219, 220 + 1 + 100, 170 + 219 + 40)
        wait_until(lambda: self.desk.geometry(window) == (320, 170, 260, 260), message="the corner resize")
        wait_until(lambda: self.record()["geometry"] == "260x260+320+170", message="the saved size")
        self.shut_down()

    def test_the_pin_sets_and_clears_above(self):
        window = self.open_note(geometry="300x220+100+100")
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.desk.net_wm_state(window))
        pin = (100 + 300 - 11, 100 + 14)
        self.desk.click(*pin)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desk.net_wm_state(window), message="above set")
        wait_until(lambda: self.record()["always_on_top"] is True, message="the pinned record")
        self.desk.click(*pin)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.desk.net_wm_state(window), message="above cleared")
        self.shut_down()
        self.assertIs(self.record()["always_on_top"], False)

    def test_yes_in_the_close_question_hides_the_note_and_writes_at_once(self):
        window = self.open_note(geometry="300x220+100+100")
        self.desk.click(200, 200)
        self.desk.key("End")
        self.desk.key("y")
        wait_until(lambda: self.record()["text"] == "메모y", message="the first key written")
        self.desk.key("z")
        self.desk.click(100 + 300 - 31, 100 + 14)
        question = self.desk.wait_window("메모 닫기")
        self.desk.activate(question)
        # "예" is the default answer.
        self.desk.key("Return")
        answered_at = time.monotonic()
        wait_until(lambda: self.record()["text"] == "메모yz", timeout=5, message="the hidden note written")
        self.assertLess(time.monotonic() - answered_at, 0.35, "the hide writes at once, not after the delay")
        wait_until(lambda: not self.desk.windows("메모"), message="the note window gone")
        self.assertIn("n", self.desk.read_data()["notes"])
        self.shut_down()

    def test_a_termination_signal_during_the_close_question_saves_and_ends_cleanly(self):
        window = self.open_note(geometry="300x220+100+100")
        self.desk.click(200, 200)
        self.desk.key("End")
        self.desk.key("q")
        self.desk.click(100 + 300 - 31, 100 + 14)
        self.desk.wait_window("메모 닫기")
        # A logout sends the program a termination signal while the question is still open.
        self.desk.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())
        self.assertEqual(self.record()["text"], "메모q")


if __name__ == "__main__":
    unittest.main()
