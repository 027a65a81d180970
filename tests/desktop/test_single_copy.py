"""One running copy per data file: a second start shows the first copy's manager and steps aside."""

import os
import signal
import subprocess
import tempfile

from desktop import BIN, DesktopTestCase, wait_until


class SingleCopy(DesktopTestCase):
    def launch(self, **env):
        return subprocess.run([BIN], env=dict(self.desk.env, **env), capture_output=True, timeout=30)

    def test_a_second_start_shows_the_running_manager_and_exits(self):
        manager = self.start({"notes": {}, "trash": {}})
        self.desk.xdotool("windowminimize", "--sync", manager)
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desk.net_wm_state(manager), message="the minimised manager")

        second = self.launch()
        self.assertEqual((second.returncode, second.stdout, second.stderr), (0, b"", b""))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in self.desk.net_wm_state(manager), message="the manager shown")
        wait_until(lambda: self.desk.active_window() == manager, message="the manager focused")
        self.assertEqual(self.desk.windows("Tolvik"), [manager], "no second manager")
        self.assertIsNone(self.desk.app.poll(), "the first copy runs on")
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_a_copy_that_crashed_leaves_nothing_in_the_way(self):
        self.start({"notes": {}, "trash": {}})
        leftovers = set(os.listdir(self.desk.home))
        self.assertTrue(any(name.endswith(".sock") for name in leftovers), leftovers)
        self.desk.app.send_signal(signal.SIGKILL)
        self.desk.app.wait()
        wait_until(lambda: not self.desk.windows("Tolvik"), message="the killed copy's windows gone")

        # Its socket is still there; the next start finds no one behind it and becomes the running copy.
        self.assertEqual(set(os.listdir(self.desk.home)), leftovers)
        self.start()
        self.assertEqual(self.launch().returncode, 0, "the new copy answers on the same socket")
        self.assertEqual(len(self.desk.windows("Tolvik")), 1)
        self.shut_down()

    def test_copies_on_different_data_files_run_side_by_side(self):
        # Same runtime directory, different home directories: two data files, two running copies.
        other_home = tempfile.mkdtemp(prefix="tolvik-other-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", other_home]))
        self.start({"notes": {}, "trash": {}})
        other = subprocess.Popen([BIN], env=dict(self.desk.env, HOME=other_home), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and other.kill())
        wait_until(lambda: len(self.desk.windows("Tolvik")) == 2, message="a second manager")
        self.assertIsNone(other.poll())
        other.terminate()
        self.assertEqual(other.wait(timeout=15), 0)
        self.assertTrue(os.path.exists(os.path.join(other_home, ".tolvik.json")), "the other copy wrote its own file")
        self.shut_down()
