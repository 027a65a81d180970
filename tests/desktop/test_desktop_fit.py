"""How the program meets the desktop session it is started in."""

import os
import subprocess

from desktop import BIN, DesktopTestCase

NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "260x200+500+300", "updated": "2026-01-01T10:00:00",
}
NO_DISPLAY = "tolvik: 화면에 연결할 수 없습니다 (DISPLAY/WAYLAND_DISPLAY)\n".encode()


class DesktopFit(DesktopTestCase):
    def test_a_wayland_session_without_a_platform_choice_runs_on_xwayland(self):
        # No wayland compositor exists here: a program that tried one would complain or fail; on X it just runs.
        del self.desk.env["QT_QPA_PLATFORM"]
        self.desk.start_app({"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-tolvik-test"})
        manager = self.desk.wait_window("Tolvik")
        self.assertEqual(self.desk.geometry(manager)[2:], (340, 460))
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def without_display(self, *args, extra_env=None):
        env = {key: value for key, value in self.desk.env.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        return subprocess.run([BIN, *args], env=dict(env, **(extra_env or {})), capture_output=True, timeout=60)

    def test_without_a_display_every_start_says_so_in_one_line_and_leaves_the_data_alone(self):
        self.desk.write_data({"notes": {"n": NOTE}, "trash": {}})
        with open(self.desk.data_file, "rb") as f:
            before = f.read()
        written = self.desk.data_mtime()
        files = sorted(os.listdir(self.desk.home))
        # Nothing to choose from; an X display that is not there; Wayland asked for with no compositor.
        for extra in ({}, {"DISPLAY": ":9999"}, {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "none"}):
            for args in ((), ("--new-note", "장보기"), ("--show",)):
                done = self.without_display(*args, extra_env=extra)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", NO_DISPLAY), (extra, args))
        self.assertEqual(self.desk.data_mtime(), written)
        with open(self.desk.data_file, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(self.desk.home)), files, "no backup, lock or other file made")

    def test_without_a_display_a_request_still_reaches_the_copy_that_runs(self):
        manager = self.start({"notes": {"n": NOTE}, "trash": {}})
        done = self.without_display("--new-note", "원격 메모")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.desk.wait_window("원격 메모")
        shown = self.without_display()
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        self.assertEqual(self.desk.windows("Tolvik"), [manager], "no second manager")
        self.shut_down()
        self.assertEqual(sorted(record["text"] for record in self.desk.read_data()["notes"].values()),
                         ["메모", "원격 메모"])
