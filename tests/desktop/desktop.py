"""A private X desktop for driving the built program from outside.

Each Desktop starts its own Xvfb (display number chosen by the server), openbox as the window manager and,
when asked, trayer as the system tray. The program runs with a temporary HOME, so its data file is private to
the test. Windows are found with xdotool, closed with wmctrl (a normal close request), measured with xwininfo
and inspected with xprop.
"""

import ctypes
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ.get("TOLVIK_BIN") or os.path.join(os.path.dirname(__file__), "../../build/tolvik")


def wait_until(predicate, timeout=10.0, interval=0.05, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {message}")
        time.sleep(interval)


def stop_process(proc, timeout=5.0):
    """Ends a process the test started: asked first, killed when it is not gone within `timeout` seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def _display_numbers():
    """The X displays a test may take: TOLVIK_TEST_DISPLAYS as "FIRST-LAST", else whichever the server finds free."""
    wanted = os.environ.get("TOLVIK_TEST_DISPLAYS")
    if not wanted:
        return [None]
    first, _, last = wanted.partition("-")
    return [f":{n}" for n in range(int(first), int(last or first) + 1)
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock")]


# How each window manager is started, and the name `wmctrl -m` gives it once it runs. Every one but openbox
# runs on a session bus of its own, as it would in its desktop session.
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "Openbox"),
    "mutter": (["mutter", "--x11", "--replace", "--sm-disable"], "Mutter"),
    "kwin_x11": (["kwin_x11", "--replace"], "KWin"),
    "xfwm4": (["xfwm4"], "Xfwm4"),
}


class Desktop:
    def __init__(self, width=1280, height=800, tray=False, wm="openbox", monitors=None):
        """`monitors`: RandR monitors to split the screen into, as (name, "WxH+X+Y") pairs, the primary one first;
        by default the screen is one monitor."""
        self.width, self.height = width, height
        self.procs = []
        # With -displayfd the server takes no lock file: two servers probing at the same moment can both take
        # the same free number, and clients then reach the wrong one. Starting one server at a time across all
        # test processes leaves each probe seeing the sockets of the servers before it.
        with open(os.path.join(tempfile.gettempdir(), ".tolvik-xvfb-start.lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.xvfb, number = None, b""
            # On a machine shared with other users of X servers, TOLVIK_TEST_DISPLAYS ("120-139") keeps the tests
            # to numbers of their own; a taken number makes the server exit at once, and the next one is tried.
            for display in _display_numbers():
                self.xvfb, number = self._start_xvfb(display, width, height)
                if number.strip():
                    break
        if not number.strip():
            if self.xvfb:
                self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.app = None
        self.app_output = None
        self.home = None
        try:
            self.home = tempfile.mkdtemp(prefix="tolvik-desktop-")
            self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home, QT_QPA_PLATFORM="xcb",
                            XDG_RUNTIME_DIR=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                            XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                            XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
            self.env.pop("WAYLAND_DISPLAY", None)
            for i, (name, place) in enumerate(monitors or []):
                self.set_monitor(name, place, primary=i == 0)
            self.wm_name = wm
            argv, announced = WINDOW_MANAGERS[wm]
            wm_env = self.env if wm == "openbox" else self._private_session_bus()
            self.wm = self._spawn(argv, env=wm_env)
            wait_until(lambda: re.search(r"^Name: " + re.escape(announced),
                                         self.run(["wmctrl", "-m"], check=False).stdout, re.M | re.I),
                       timeout=60, message=f"the window manager {wm}")
            self.tray_host = None
            # xfwm4 gives no window the focus for a while after it starts: the program's first window must get it.
            self._wait_until_windows_are_managed(focused=wm != "openbox")
            if tray:
                self.start_tray()
        except BaseException:
            # The test never gets the desktop to close: nothing it started may outlive the failure.
            self.close()
            raise

    @staticmethod
    def _start_xvfb(display, width, height):
        """Xvfb on `display` (":N", or None for the first free number); returns it and the number it announced, empty
        when it could not start."""
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            # -noreset: a server with no clients left starts over and refuses connections meanwhile, and a probe
            # from another server starting up counts as a client.
            ["Xvfb", *([display] if display else []), "-displayfd", str(write_fd), "-screen", "0",
             f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            xvfb.wait()
        return xvfb, number

    def start_tray(self):
        """trayer as the XEmbed system tray, at the top right; returns once it owns the tray selection."""
        self.tray_host = self._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                      "--width", "200", "--heighttype", "pixel", "--height", "32"])
        wait_until(lambda: self.selection_owned("_NET_SYSTEM_TRAY_S0"), message="the tray")
        return self.tray_host

    def start_session_bus(self):
        """A private D-Bus session bus with nothing on it; programs started from now on use it."""
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                          text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()
        return self.env["DBUS_SESSION_BUS_ADDRESS"]

    def start_status_notifier_host(self):
        """tests/desktop/sni_watcher.py on the session bus: a tray of the D-Bus protocol. Returns a function that
        gives the services of the items registered with it so far."""
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        log = os.path.join(self.home, "sni-watcher.log")
        with open(log, "wb") as out:
            self._spawn([python, os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")],
                        stdout=out)

        def lines():
            with open(log, encoding="utf-8") as f:
                return f.read().splitlines()

        wait_until(lambda: "ready" in lines(), message="the status notifier watcher")
        return lambda: [line[5:] for line in lines() if line.startswith("item ")]

    # Processes -------------------------------------------------------------------------------------------

    def _spawn(self, argv, env=None, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, env=env or self.env, stderr=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def _private_session_bus(self):
        """The desktop's environment with a session bus of its own, as dbus-run-session would give it."""
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                          text=True)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError("the session bus did not start")
        return dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, GSETTINGS_BACKEND="memory")

    def run(self, argv, check=True, timeout=20, env=None):
        return subprocess.run(argv, env=env or self.env, capture_output=True, text=True, check=check, timeout=timeout)

    def start_app(self, extra_env=None, binary=None):
        env = dict(self.env, **(extra_env or {}))
        if self.app_output:
            self.app_output.close()
        self.app_output = tempfile.TemporaryFile()
        self.app = subprocess.Popen([binary or BIN], env=env, stdout=self.app_output, stderr=subprocess.STDOUT)
        return self.app

    def app_stdout(self):
        self.app_output.seek(0)
        return self.app_output.read().decode("utf-8", "replace")

    def wait_app_exit(self, timeout=15):
        return self.app.wait(timeout=timeout)

    def close(self):
        for proc in [self.app] + list(reversed(self.procs)):
            stop_process(proc)
        stop_process(self.xvfb)
        if self.app_output:
            self.app_output.close()
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)

    def set_monitor(self, name, place, primary=False):
        """Adds a RandR monitor at `place` ("WxH+X+Y"), at 96 dpi. The server's one output goes with the primary
        monitor, which must be set first."""
        w, h, x, y = (int(v) for v in re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", place).groups())
        mm = lambda px: round(px * 25.4 / 96)
        self.run(["xrandr", "--setmonitor", name, f"{w}/{mm(w)}x{h}/{mm(h)}+{x}+{y}",
                  "screen" if primary else "none"])

    def delete_monitor(self, name):
        self.run(["xrandr", "--delmonitor", name])

    # The data file -----------------------------------------------------------------------------------------

    @property
    def data_file(self):
        return os.path.join(self.home, ".tolvik.json")

    def write_data(self, value):
        with open(self.data_file, "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False, indent=2)

    def read_data(self):
        with open(self.data_file, "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def data_mtime(self):
        try:
            return os.stat(self.data_file).st_mtime_ns
        except FileNotFoundError:
            return None

    # Windows ---------------------------------------------------------------------------------------------

    def windows(self, name):
        """Visible windows of the program whose title is exactly `name`."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name) + "$"], check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, name, timeout=15):
        return wait_until(lambda: self.windows(name), timeout=timeout, message=f"window {name!r}")[0]

    def app_windows(self):
        """Visible top-level windows of the program's process, in stacking order of xdotool's search."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)], check=False)
        return [int(w) for w in result.stdout.split()]

    def managed_app_windows(self):
        """The program's windows that the window manager manages: no tooltips or menus, which it never sees."""
        managed = set(self.stacking())
        return [w for w in self.app_windows() if w in managed]

    def geometry(self, window):
        """(x, y, w, h) of the window on the screen, as xwininfo reports its absolute position."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                           ("h", "Height")):
            values[key] = int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def icon_sizes(self, window):
        """Sizes of the images in the window's _NET_WM_ICON, in its order: [(w, h), ...]."""
        x11 = self._xlib()
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            return []
        try:
            actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            status = x11.XGetWindowProperty(
                dpy, window, x11.XInternAtom(dpy, b"_NET_WM_ICON", 0), 0, 1 << 24, 0,
                x11.XInternAtom(dpy, b"CARDINAL", 0), ctypes.byref(actual_type), ctypes.byref(actual_format),
                ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
            if status != 0 or not data.value:
                return []
            # Format 32 comes back as an array of C longs: width, height, then width * height pixels, repeated.
            values = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
            sizes, i = [], 0
            while i + 1 < count.value:
                w, h = values[i], values[i + 1]
                sizes.append((w, h))
                i += 2 + w * h
            x11.XFree(data)
            return sizes
        finally:
            x11.XCloseDisplay(dpy)

    def _wait_until_windows_are_managed(self, focused=False):
        """Maps probe windows until the window manager frames one (and, when `focused`, also gives it the focus). A
        window manager that has announced itself may still be starting, and a window mapped in that moment can stay
        unmanaged for good."""
        x11 = self._xlib()
        dpy = x11.XOpenDisplay(self.display.encode())
        try:
            root = x11.XDefaultRootWindow(dpy)

            def framed(window):
                root_return, parent, children, count = (ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(),
                                                        ctypes.c_uint())
                x11.XQueryTree(dpy, window, ctypes.byref(root_return), ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count))
                if children.value:
                    x11.XFree(children)
                return parent.value not in (0, root)

            def probe_framed():
                probe = x11.XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0)
                x11.XMapWindow(dpy, probe)
                x11.XSync(dpy, 0)
                try:
                    wait_until(lambda: framed(probe) and (not focused or self.active_window() == probe), timeout=0.5,
                               message="the probe framed")
                    return True
                except AssertionError:
                    return False
                finally:
                    x11.XDestroyWindow(dpy, probe)
                    x11.XSync(dpy, 0)

            wait_until(probe_framed, timeout=30, interval=0.1, message="the window manager framing windows")
        finally:
            x11.XCloseDisplay(dpy)

    @staticmethod
    def _xlib():
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong] + [ctypes.c_void_p] * 5
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        return x11

    def net_wm_state(self, window):
        return self.run(["xprop", "-id", str(window), "_NET_WM_STATE"], check=False).stdout

    def stacking(self):
        """The managed windows from bottom to top, as the window manager stacks them."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def override_redirect(self, window):
        out = self.run(["xwininfo", "-id", str(window), "-wm"], check=False).stdout
        return "Override Redirect State: yes" in out or self._override_attr(window)

    def _override_attr(self, window):
        out = self.run(["xwininfo", "-id", str(window), "-all"], check=False).stdout
        return bool(re.search(r"Override redirect:\s*yes", out, re.I))

    def input_rectangles(self, window):
        """How many rectangles make up the window's input shape (SHAPE extension): 0 when pointer events pass
        through it to what lies below."""
        x11 = self._xlib()
        xext = ctypes.cdll.LoadLibrary("libXext.so.6")
        xext.XShapeGetRectangles.restype = ctypes.c_void_p
        xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open the display")
        try:
            count, ordering = ctypes.c_int(), ctypes.c_int()
            rectangles = xext.XShapeGetRectangles(dpy, window, 2, ctypes.byref(count), ctypes.byref(ordering))  # ShapeInput
            if rectangles:
                x11.XFree(rectangles)
            return count.value
        finally:
            x11.XCloseDisplay(dpy)

    def pointer(self):
        """Where the pointer is on the screen."""
        out = self.run(["xdotool", "getmouselocation", "--shell"]).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def frame_extents(self, window):
        out = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False).stdout
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else None

    def selection_owned(self, atom):
        """Whether some client owns the X selection `atom` (the tray announces itself this way)."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            return False
        try:
            return x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, atom.encode(), 0)) != 0
        finally:
            x11.XCloseDisplay(dpy)

    def pixels(self, x, y, w, h):
        """The screen's colours in a rectangle, as rows of (r, g, b), read from the X server."""

        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open the display")
        try:
            image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
            if not image:
                raise RuntimeError("XGetImage failed")
            try:
                img = image.contents
                if img.bits_per_pixel != 32:
                    raise RuntimeError(f"unexpected {img.bits_per_pixel} bits per pixel")
                raw = ctypes.string_at(img.data, img.bytes_per_line * h)
                rows = []
                for j in range(h):
                    line = raw[j * img.bytes_per_line:]
                    # 32-bit little-endian pixels: blue, green, red, unused.
                    rows.append([(line[4 * i + 2], line[4 * i + 1], line[4 * i]) for i in range(w)])
                return rows
            finally:
                x11.XDestroyImage(image)
        finally:
            x11.XCloseDisplay(dpy)

    def screenshot(self, name=None, keep=None):
        """The whole screen as `import -window root` (imagemagick) takes it, as a person would take it. `keep` also
        saves it as a PNG at that path; with TOLVIK_SCREENSHOT_DIR set, a PNG named `name` is kept there."""
        with tempfile.TemporaryDirectory() as tmp:
            ppm = os.path.join(tmp, "screen.ppm")
            self.run(["import", "-window", "root", "-depth", "8", ppm], timeout=60)
            folder = os.environ.get("TOLVIK_SCREENSHOT_DIR")
            for path in (keep, os.path.join(folder, name + ".png") if folder and name else None):
                if path:
                    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
                    self.run(["convert", ppm, path], timeout=60)
            with open(ppm, "rb") as f:
                return Screenshot(f.read())

    def save_png(self, path, x=0, y=0, w=None, h=None):
        """A picture of part of the screen, for looking at a failure."""
        import struct
        import zlib
        w = w or self.width
        h = h or self.height
        rows = self.pixels(x, y, w, h)
        raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    def tray_icons(self, pid):
        """Windows of process `pid` that the tray host has embedded (reparented into its own windows)."""
        if not self.tray_host:
            return []
        ours = set(self.run(["xdotool", "search", "--pid", str(pid)], check=False).stdout.split())
        hosts = self.run(["xdotool", "search", "--pid", str(self.tray_host.pid)], check=False).stdout.split()
        embedded = set()
        for host in hosts:
            tree = self.run(["xwininfo", "-tree", "-id", host], check=False).stdout
            embedded.update(str(int(w, 16)) for w in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M))
        return [int(w) for w in ours & embedded if self.viewable(int(w))]

    def viewable(self, window):
        return "Map State: IsViewable" in self.run(["xwininfo", "-id", str(window)], check=False).stdout

    def active_window(self):
        result = self.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def close_window(self, name):
        """A normal close request from the window manager, as the title-bar close button sends."""
        self.run(["wmctrl", "-F", "-c", name])

    # Input -----------------------------------------------------------------------------------------------

    def xdotool(self, *args):
        return self.run(["xdotool", *[str(a) for a in args]])

    def mouse_move(self, x, y):
        self.xdotool("mousemove", "--sync", x, y)

    def drag(self, x0, y0, x1, y1, steps=10):
        self.mouse_move(x0, y0)
        self.xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            self.mouse_move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.01)
        self.xdotool("mouseup", 1)

    def drag_window(self, window, x0, y0, x1, y1, steps=10):
        """Drags from (x0, y0) to (x1, y1) and returns where `window` holds still at the end, before the button goes
        up. A window manager that moves or resizes the window itself takes the drag over a moment after the press
        and misses the motions before: the pointer takes short steps until the window follows, then goes the rest.
        It anchors the drag where the program last saw the pointer, so the window may end up to a step away."""
        step_x = (x1 > x0) - (x1 < x0)
        step_y = (y1 > y0) - (y1 < y0)
        start = self.geometry(window)
        self.mouse_move(x0, y0)
        self.xdotool("mousedown", 1)
        try:
            pointer = [x0, y0]

            def followed():
                if self.geometry(window) != start:
                    return True
                pointer[0] += 2 * step_x
                pointer[1] += 2 * step_y
                self.mouse_move(*pointer)
                return False

            wait_until(followed, timeout=10, interval=0.1, message="the window following the first steps")
            for i in range(1, steps + 1):
                self.mouse_move(pointer[0] + (x1 - pointer[0]) * i // steps, pointer[1] + (y1 - pointer[1]) * i // steps)
                time.sleep(0.01)
            seen = []

            def still():
                seen.append(self.geometry(window))
                return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] and seen[-1]

            return wait_until(still, timeout=10, interval=0.1, message="the window holding still")
        finally:
            self.xdotool("mouseup", 1)

    def click(self, x, y, button=1):
        self.mouse_move(x, y)
        self.xdotool("click", button)

    def type_text(self, window, text):
        self.xdotool("type", "--window", window, "--delay", 30, text)

    def key(self, *keys, window=None):
        argv = ["key"]
        if window is not None:
            argv += ["--window", window]
        self.xdotool(*argv, *keys)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window)

    # Input method ----------------------------------------------------------------------------------------

    def start_hangul_input(self, timeout=30):
        """ibus with its Hangul engine on this desktop, in a session bus of its own. Returns the environment a
        program needs to type through it."""
        env = dict(self.env, GSETTINGS_BACKEND="keyfile")
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
                          stdout=subprocess.PIPE, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()
        self.run(["gsettings", "set", "org.freedesktop.ibus.engine.hangul", "initial-input-mode", "hangul"], env=env)
        bus_dir = os.path.join(env["XDG_CONFIG_HOME"], "ibus", "bus")
        self._spawn(["ibus-daemon", "--config", "/usr/libexec/ibus-memconf", "--panel", "disable",
                     "--emoji-extension", "disable"], env=env)
        address = wait_until(lambda: os.path.isdir(bus_dir) and [os.path.join(bus_dir, f) for f in os.listdir(bus_dir)],
                             timeout=timeout, message="the ibus address file")[0]
        env["IBUS_ADDRESS_FILE"] = address
        wait_until(lambda: self.run(["ibus", "engine", "hangul"], check=False, env=env).returncode == 0,
                   timeout=timeout, interval=0.3, message="the Hangul engine")
        return {key: env[key] for key in ("GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS", "IBUS_ADDRESS_FILE")} | {
            "QT_IM_MODULE": "ibus"}

    def start_fcitx_hangul_input(self, timeout=30):
        """fcitx5 with its Hangul engine on this desktop, in a session bus of its own, with only the addons that
        typing needs (no panel, tray item or XIM server). Returns the environment a program needs to type through
        it; once the program's window has the focus, use_fcitx_hangul turns its input to Hangul."""
        env = dict(self.env)
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
                          stdout=subprocess.PIPE, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()
        folder = os.path.join(env["XDG_CONFIG_HOME"], "fcitx5")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "profile"), "w", encoding="utf-8") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=hangul\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=hangul\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        self._spawn(["fcitx5", "--disable=all", "--enable=dbus,dbusfrontend,xcb,keyboard,hangul"], env=env)

        # Until fcitx5 owns its name, fcitx5-remote would start a second one with the bus's idea of HOME.
        def owned():
            reply = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"],
                             check=False, env=env)
            return "boolean true" in reply.stdout
        wait_until(owned, timeout=timeout, interval=0.1, message="fcitx5 on the bus")
        return {"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"], "QT_IM_MODULE": "fcitx",
                "XMODIFIERS": "@im=fcitx"}

    def use_fcitx_hangul(self, im_env, timeout=10):
        """Turns the focused window's input to Hangul, once fcitx5 has heard of that window's focus."""
        env = dict(self.env, **im_env)

        def switched():
            self.run(["fcitx5-remote", "-s", "hangul"], check=False, env=env)
            return self.run(["fcitx5-remote", "-n"], check=False, env=env).stdout.strip() == "hangul"
        wait_until(switched, timeout=timeout, interval=0.2, message="fcitx5 typing Hangul")

    def type_keys(self, text, delay=120):
        """Plain US keys into the focused window, slowly enough for an input method (dubeolsik: "rkskek" is
        가나다)."""
        self.xdotool("type", "--delay", delay, text)


class Screenshot:
    """A binary PPM (P6) picture of the screen: pixel(x, y) is (r, g, b)."""

    def __init__(self, ppm):
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
                continue
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[at + 1:]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        """Rows of (r, g, b), as Desktop.pixels gives them."""
        return [[self.pixel(x + i, y + j) for i in range(w)] for j in range(h)]


def hex_colour(name):
    name = name.lstrip("#")
    return tuple(int(name[i:i + 2], 16) for i in (0, 2, 4))


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The WCAG contrast ratio of two colours, 1 to 21."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


class DesktopTestCase(unittest.TestCase):
    """Gives each test its own desktop and makes sure the program and the desktop are gone afterwards."""

    tray = False
    # Further keyword arguments for the Desktop (its size, its monitors).
    desktop_options = {}

    def setUp(self):
        if not os.path.exists(BIN):
            self.fail(f"program not built: {BIN}")
        self.desk = Desktop(tray=self.tray, **self.desktop_options)
        self.addCleanup(self.desk.close)

    def start(self, data=None):
        if data is not None:
            self.desk.write_data(data)
        self.desk.start_app()
        try:
            return self.desk.wait_window("Tolvik")
        except AssertionError as e:
            state = "running" if self.desk.app.poll() is None else f"ended with {self.desk.app.returncode}"
            raise AssertionError(f"{e}; the program is {state}; its output: {self.desk.app_stdout()!r}") from None

    def shut_down(self):
        """Closes the manager the way its title-bar button does and waits for the program to end."""
        self.desk.close_window("Tolvik")
        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())
