"""Korean typed through ibus with its Hangul engine, as Korean users type: the syllable still being composed
when a note goes is kept, and reaches no other window."""

import signal
import time
import unittest

from desktop import DesktopTestCase, wait_until


def note(text, geometry):
    return {"title": text or "새 메모", "text": text, "color": "노랑", "font_size": 13, "always_on_top": False,
            "geometry": geometry, "updated": "2026-01-01T10:00:00"}


class HangulInput(DesktopTestCase):
    def start_typing(self, others=None):
        """Starts the program with a blank note "n" (and `others`), types 가나다 into it and leaves 다 being
        composed. Returns the manager and the note window."""
        im = self.desk.start_hangul_input()
        self.desk.write_data({"notes": {"n": note("", "300x220+500+100"), **(others or {})}, "trash": {}})
        self.desk.start_app(im)
        manager = self.desk.wait_window("Tolvik")
        window = self.desk.wait_window("새 메모")
        wait_until(lambda: self.desk.active_window() == window, message="the blank note focused")
        time.sleep(0.5)
        self.desk.type_keys("rkskek")
        # Two syllables are in the text, the third is still being composed.
        wait_until(lambda: self.desk.windows("가나"), message="가나 captured")
        time.sleep(0.5)
        self.desk.screenshot(self.id().split(".")[-1])
        return manager, window

    def text(self, key="n"):
        return self.desk.read_data()["notes"][key]["text"]

    def test_closing_the_manager_keeps_the_last_syllable(self):
        self.start_typing()
        self.shut_down()
        self.assertEqual(self.text(), "가나다")

    def test_a_termination_signal_keeps_the_last_syllable(self):
        self.start_typing()
        self.desk.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.desk.wait_app_exit(), 0)
        self.assertEqual(self.text(), "가나다")

    def test_the_close_question_and_hide_keep_the_syllable_once(self):
        manager, window = self.start_typing()
        x, y, w, h = self.desk.geometry(window)
        self.desk.click(x + w - 31, y + 14)
        question = self.desk.wait_window("메모 닫기")
        self.desk.activate(question)
        self.desk.key("Return")
        wait_until(lambda: self.desk.managed_app_windows() == [manager],
                   message="the note hidden")
        self.assertEqual(self.text(), "가나다")
        self.shut_down()
        self.assertEqual(self.text(), "가나다")

    def test_hide_all_and_a_switch_to_another_note_keep_it_where_it_was_typed(self):
        manager, window = self.start_typing({"b": note("B", "300x220+850+100")})
        other = self.desk.wait_window("B")
        # Clicking into another note ends the composition in the first, and none of it reaches the second.
        self.desk.click(1000, 250)
        wait_until(lambda: self.desk.active_window() == other, message="the other note focused")
        wait_until(lambda: self.desk.windows("가나다"), message="가나다 captured")
        self.desk.click(650, 220)
        wait_until(lambda: self.desk.active_window() == window, message="back in the first note")
        self.desk.key("End")
        self.desk.type_keys("fk")
        time.sleep(0.5)
        # "모두 숨기기" in the manager, with 라 being composed.
        x, y, w, h = self.desk.geometry(manager)
        self.desk.click(x + 104, y + 89)
        wait_until(lambda: self.desk.managed_app_windows() == [manager], message="the notes hidden")
        time.sleep(0.5)
        self.assertEqual(self.text(), "가나다라")
        self.assertEqual(self.text("b"), "B")
        self.shut_down()
        self.assertEqual(self.text(), "가나다라")
        self.assertEqual(self.text("b"), "B")


if __name__ == "__main__":
    unittest.main()
