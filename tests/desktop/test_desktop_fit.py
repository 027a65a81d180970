"""How the program meets the desktop session it is started in."""

from desktop import DesktopTestCase


class DesktopFit(DesktopTestCase):
    def test_a_wayland_session_without_a_platform_choice_runs_on_xwayland(self):
        # No wayland compositor exists here: a program that tried one would complain or fail; on X it just runs.
        del self.desk.env["QT_QPA_PLATFORM"]
        self.desk.start_app({"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-tolvik-test"})
        manager = self.desk.wait_window("Tolvik")
        self.assertEqual(self.desk.geometry(manager)[2:], (340, 460))
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")
