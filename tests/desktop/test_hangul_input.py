"""Korean typed as Korean users type it, through ibus and through fcitx5, each with its Hangul engine: plain
typing is exact, and the syllable still being composed when a note goes, on every way a note goes, is stored
once and reaches no other window. One desktop and one input method serve every case of a class."""

import os
import signal
import subprocess
import time
import unittest

from desktop import BIN, Desktop, wait_until


def note(text, geometry):
    return {"title": text or "새 메모", "text": text, "color": "노랑", "font_size": 13, "always_on_top": False,
            "geometry": geometry, "updated": "2026-01-01T10:00:00"}


OTHER = {"b": note("B", "300x220+850+100")}


# Ways a note goes, each given the test case, the manager and the note window. Those that end the program wait
# for its end; the others wait until the note is gone from the screen.

def manager_close(t, manager, window):
    t.desk.close_window("Tolvik")


def termination(sig):
    def send(t, manager, window):
        t.desk.app.send_signal(sig)
    return send


def quit_command(t, manager, window):
    done = subprocess.run([BIN, "--quit"], env=t.desk.env, capture_output=True, timeout=60)
    t.assertEqual(done.returncode, 0, done.stderr)


def tray_quit(t, manager, window):
    icon = wait_until(lambda: t.desk.tray_icons(t.desk.app.pid), message="the tray icon")[0]
    before = len(t.desk.app_windows())
    for attempt in range(3):
        x, y, w, h = t.desk.geometry(icon)
        t.desk.click(x + w // 2, y + h // 2, button=3)
        try:
            wait_until(lambda: len(t.desk.app_windows()) > before, timeout=3, message="the tray menu")
            break
        except AssertionError:
            if attempt == 2:
                raise
    t.desk.key("Down", "Down", "Down", "Down", "Return")  # "종료"


def hide_all(t, manager, window):
    x, y, w, h = t.desk.geometry(manager)
    t.desk.click(x + 104, y + 89)  # "모두 숨기기"
    wait_until(lambda: t.desk.managed_app_windows() == [manager], message="the notes hidden")


def close_question_yes(t, manager, window):
    x, y, w, h = t.desk.geometry(window)
    t.desk.click(x + w - 31, y + 14)  # "✕"
    question = t.desk.wait_window("메모 닫기")
    t.desk.activate(question)
    t.desk.key("Return")  # "예"
    wait_until(lambda: t.desk.managed_app_windows() == [manager], message="the note hidden")


def ctrl_w(t, manager, window):
    t.desk.key("ctrl+w")
    wait_until(lambda: t.desk.managed_app_windows() == [manager], message="the note hidden")


def into_another_note(t, manager, window):
    other = t.desk.wait_window("B")
    t.desk.click(1000, 250)
    wait_until(lambda: t.desk.active_window() == other, message="the other note focused")
    wait_until(lambda: t.stored() == "가나다", message="가나다 stored")


# (what happens, keys typed into a blank note, the way it goes or None, whether that ends the program, the note's
# stored text, other notes open beside it)
CASES = [
    ("plain typing, ended at a space", "dkssudgktpdy rkskek ", None, False, "안녕하세요 가나다 ", {}),
    ("the manager closed at once", "rkskek", manager_close, True, "가나다", {}),
    ("SIGTERM at once", "rkskek", termination(signal.SIGTERM), True, "가나다", {}),
    ("SIGINT at once", "rkskek", termination(signal.SIGINT), True, "가나다", {}),
    ("tolvik --quit at once", "rkskek", quit_command, True, "가나다", {}),
    ("the tray's 종료", "rkskek", tray_quit, True, "가나다", {}),
    ("모두 숨기기", "rkskek", hide_all, False, "가나다", {}),
    ("✕ and 예", "rkskek", close_question_yes, False, "가나다", {}),
    ("✕ and 예 on a note holding only the composing 가", "rk", close_question_yes, False, "가", {}),
    ("Ctrl+W", "rkskek", ctrl_w, False, "가나다", {}),
    ("a click into another note", "rkskek", into_another_note, False, "가나다", OTHER),
]


class HangulInput:
    """The cases, for a class that names its input method."""

    input_method = None

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(BIN):
            raise unittest.SkipTest(f"program not built: {BIN}")
        cls.desk = Desktop(tray=True)
        try:
            cls.im_env = (cls.desk.start_hangul_input() if cls.input_method == "ibus"
                          else cls.desk.start_fcitx_hangul_input())
        except BaseException:
            cls.desk.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def stored(self, key="n"):
        try:
            return self.desk.read_data()["notes"][key]["text"]
        except (FileNotFoundError, ValueError, KeyError):
            return None

    def end_program(self):
        # The next case clicks where this one did: a pointer already there would keep xdotool's --sync waiting.
        self.desk.xdotool("mousemove", 5, 5)
        if self.desk.app and self.desk.app.poll() is None:
            self.desk.app.kill()
            self.desk.app.wait()

    def type_into_blank_note(self, keys, others, name):
        """Starts the program with a blank note "n" (and `others`) and types `keys` into it. Returns the manager
        and the note window."""
        self.desk.write_data({"notes": {"n": note("", "300x220+500+100"), **others}, "trash": {}})
        self.desk.start_app(self.im_env)
        manager = self.desk.wait_window("Tolvik")
        window = self.desk.wait_window("새 메모")
        wait_until(lambda: self.desk.active_window() == window, message="the blank note focused")
        x, y, w, h = self.desk.geometry(window)
        self.desk.click(x + w // 2, y + h // 2)
        if self.input_method == "ibus":
            self.desk.run(["ibus", "engine", "hangul"], env=dict(self.desk.env, **self.im_env))
        else:
            self.desk.use_fcitx_hangul(self.im_env)
        self.desk.type_keys(keys)
        if keys.endswith(" "):
            wait_until(lambda: self.stored() == "안녕하세요 가나다 ", message="the text stored")
        else:
            # Every syllable but the last is in the text; the last is still being composed.
            committed = {"rkskek": "가나", "rk": ""}[keys]
            wait_until(lambda: self.stored() == committed, message=f"{committed!r} stored")
            time.sleep(0.5)
        if os.environ.get("TOLVIK_SCREENSHOT_DIR"):
            self.desk.screenshot(f"hangul_{self.input_method}_{name}")
        return manager, window

    def shut_down(self):
        self.desk.close_window("Tolvik")
        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())

    def test_each_way_a_note_goes_stores_the_composing_syllable_once(self):
        for number, (what, keys, goes, ends, expected, others) in enumerate(CASES):
            with self.subTest(what):
                try:
                    manager, window = self.type_into_blank_note(keys, others, str(number))
                    if goes:
                        goes(self, manager, window)
                    if ends:
                        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())
                    else:
                        wait_until(lambda: self.stored() == expected, message=f"{expected!r} stored")
                        self.shut_down()
                    self.assertEqual(self.stored(), expected)
                    for key, record in others.items():
                        self.assertEqual(self.stored(key), record["text"], "nothing reached the other note")
                    self.assertNotIn("ERROR", self.desk.app_stdout())
                finally:
                    self.end_program()


class IbusHangulInput(HangulInput, unittest.TestCase):
    input_method = "ibus"


class FcitxHangulInput(HangulInput, unittest.TestCase):
    input_method = "fcitx"


if __name__ == "__main__":
    unittest.main()
