"""The program in a Wayland session: weston's headless compositor with XWayland. Natively on Wayland a client
cannot learn or set its windows' places, so the stored places must survive such a session untouched; on
XWayland the notes are placed as on any X desktop.

Weston 10 gives its XWayland the lowest free X display number whatever it is asked: it runs in mount and network
namespaces of its own, with a /tmp/.X11-unix of its own, so that its display never meets another test's."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from desktop import BIN, stop_process, wait_until

NOTES = {
    "far": ("멀리", "260x260+2400+300"),
    "small": ("작은 메모", "100x100+30+40"),
    "left": ("왼쪽 밖", "300x200+-15+40"),
}


@unittest.skipUnless(shutil.which("weston") and shutil.which("Xwayland") and shutil.which("unshare"),
                     "weston with XWayland and unshare are needed")
class WaylandSession(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(BIN):
            self.fail(f"program not built: {BIN}")
        self.home = tempfile.mkdtemp(prefix="tolvik-wayland-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        os.chmod(self.home, 0o700)
        root = os.geteuid() == 0
        self.enter = ["--mount", "--net"] + ([] if root else ["--user", "--preserve-credentials"])
        log_path = os.path.join(self.home, "weston.log")
        script = ("mount -t tmpfs tmpfs /tmp/.X11-unix && exec weston --backend=headless-backend.so --xwayland "
                  "--use-pixman --width=1280 --height=800 --socket=tolvik-wayland --idle-time=0")
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        with open(log_path, "wb") as log:
            self.weston = subprocess.Popen(
                ["unshare", "--mount", "--net"] + ([] if root else ["--map-root-user"]) + ["sh", "-c", script],
                env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, self.weston, 10)

        def xwayland_display():
            with open(log_path, encoding="utf-8", errors="replace") as f:
                found = re.search(r"xserver listening on display (:\d+)", f.read())
            if self.weston.poll() is not None:
                raise AssertionError(f"weston ended: {open(log_path, errors='replace').read()}")
            return found and found.group(1)

        self.x_display = wait_until(xwayland_display, timeout=30, message="weston and its XWayland")
        wait_until(lambda: os.path.exists(os.path.join(self.home, "tolvik-wayland")), message="the Wayland socket")
        self.app = None

    def inside(self, argv):
        """`argv` as a process of weston's namespaces, where its XWayland display is."""
        return ["nsenter", "-t", str(self.weston.pid)] + self.enter + argv

    def write_data(self):
        data = {"notes": {key: {"title": title, "text": title, "color": "노랑", "font_size": 13,
                                "always_on_top": False, "geometry": geometry, "updated": "2026-01-01T10:00:00"}
                          for key, (title, geometry) in NOTES.items()}, "trash": {}}
        with open(os.path.join(self.home, ".tolvik.json"), "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=2)
        return os.stat(os.path.join(self.home, ".tolvik.json")).st_mtime_ns

    def stored(self):
        with open(os.path.join(self.home, ".tolvik.json"), encoding="utf-8") as f:
            return {key: record["geometry"] for key, record in json.load(f)["notes"].items()}

    def start(self, argv, env):
        self.output = tempfile.TemporaryFile()
        self.addCleanup(self.output.close)
        self.app = subprocess.Popen(argv, env=env, stdout=self.output, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, self.app, 10)

    def quit(self):
        # The request needs no display.
        done = subprocess.run([BIN, "--quit"], env=self.env, capture_output=True, timeout=90)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.app.wait(timeout=30), 0)

    def test_natively_on_wayland_every_note_keeps_its_stored_place(self):
        written = self.write_data()
        self.start([BIN], dict(self.env, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="tolvik-wayland"))
        # The notes' opening saves rewrite the file.
        wait_until(lambda: os.stat(os.path.join(self.home, ".tolvik.json")).st_mtime_ns != written,
                   timeout=30, message="the first write")
        self.quit()
        # The size follows the window (the small note was brought up to the minimum); the places are the stored
        # ones, never the 0,0 the compositor reports.
        self.assertEqual(self.stored(), {"far": "260x260+2400+300", "small": "160x140+30+40",
                                         "left": "300x200+-15+40"})

    def test_on_xwayland_notes_are_placed_and_stored_as_on_x(self):
        self.write_data()
        # No platform chosen: a Wayland session with XWayland runs on xcb.
        env = dict(self.env, WAYLAND_DISPLAY="tolvik-wayland", DISPLAY=self.x_display, XDG_SESSION_TYPE="wayland")
        # XWayland starts with its first client, and weston's window manager a moment later; windows mapped before
        # that are adopted at weston's default place.
        wait_until(lambda: "window id" in subprocess.run(
            self.inside(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), env=env, capture_output=True,
            text=True).stdout, timeout=30, message="weston's X window manager")
        self.start(self.inside([BIN]), env)
        expected = {"멀리": (1020, 300), "작은 메모": (30, 40), "왼쪽 밖": (-15, 40)}

        # What the program asks of the window manager. Weston 10's own placement is not waited for: under load its
        # window manager now and then frames a new window at the top-left corner whatever the window asked, and
        # tells the program nothing of it (no synthetic ConfigureNotify), so the asked place is also what is kept.
        def asked_places():
            found = {}
            for title in expected:
                ids = subprocess.run(self.inside(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]),
                                     env=env, capture_output=True, text=True).stdout.split()
                if ids:
                    hints = subprocess.run(self.inside(["xprop", "-id", ids[0], "WM_NORMAL_HINTS"]), env=env,
                                           capture_output=True, text=True).stdout
                    place = re.search(r"user specified location: (-?\d+), (-?\d+)", hints)
                    found[title] = place and (int(place.group(1)), int(place.group(2)))
            self.last_places = found
            return found == expected or None

        try:
            wait_until(asked_places, timeout=30, message="the notes asking for their places on XWayland")
        except AssertionError as e:
            raise AssertionError(f"{e}: {self.last_places}") from None
        self.quit()
        self.assertEqual(self.stored(), {"far": "260x260+1020+300", "small": "160x140+30+40",
                                         "left": "300x200+-15+40"})


if __name__ == "__main__":
    unittest.main()
