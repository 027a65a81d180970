"""Two machines on one computer, each a home of its own with a real Syncthing sharing `~/Sync` and Tolvik on a
desktop of its own, with `~/.tolvik.json` a symbolic link to `~/Sync/tolvik.json`, as a user who keeps notes on
several computers sets it up.

The Syncthings talk over 127.0.0.1 only: no discovery, relays, NAT, usage or crash reports. Everything waits on
their REST API (a folder idle and complete, a peer connected) or on the files themselves. TOLVIK_SYNCTHING_PORTS
("22100-22199") keeps their ports within a range; otherwise the system hands out free ones.
"""

import glob
import json
import os
import re
import socket
import subprocess
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

from desktop import BIN, Desktop, stop_process, wait_until

FOLDER = "notes"
CONFLICT_GLOB = "tolvik.sync-conflict-*.json"

_taken_ports = set()


def free_port():
    wanted = os.environ.get("TOLVIK_SYNCTHING_PORTS")
    if wanted:
        first, _, last = wanted.partition("-")
        candidates = range(int(first), int(last or first) + 1)
    else:
        candidates = [0]
    for port in candidates:
        if port in _taken_ports:
            continue
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            port = s.getsockname()[1]
        _taken_ports.add(port)
        return port
    raise RuntimeError(f"no free port in {wanted}")


def title_of(text):
    """The title a note shows for its text: the first line of the trimmed text, cut to 20 characters."""
    stripped = text.strip()
    return stripped.split("\n", 1)[0][:20] if stripped else "새 메모"


class Machine:
    """One home: Syncthing, and Tolvik on its own Xvfb display with openbox."""

    def __init__(self, name):
        self.name = name
        self.syncthing = None
        self.desk = Desktop()
        try:
            self.home = self.desk.home
            self.sync_dir = os.path.join(self.home, "Sync")
            os.makedirs(os.path.join(self.sync_dir, ".stfolder"))
            self.target = os.path.join(self.sync_dir, "tolvik.json")
            os.symlink(self.target, self.desk.data_file)
            self.merged_dir = os.path.join(self.desk.env["XDG_DATA_HOME"], "tolvik", "merged")
            self.st_home = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "syncthing")
            out = subprocess.run(["syncthing", "generate", f"--home={self.st_home}", "--no-default-folder"],
                                 env=self.desk.env, capture_output=True, text=True, timeout=60, check=True)
            self.device_id = re.search(r"Device ID: (\S+)", out.stdout + out.stderr).group(1)
            self.gui_port, self.listen_port = free_port(), free_port()
            self.api_key = None
        except BaseException:
            self.desk.close()
            raise

    # Syncthing ------------------------------------------------------------------------------------------

    def configure(self, peer):
        """config.xml for this home: local addresses only, nothing reported, the peer at its explicit address and
        the folder ~/Sync shared with it, scanned a second after a change."""
        path = os.path.join(self.st_home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()
        gui = root.find("gui")
        gui.find("address").text = f"127.0.0.1:{self.gui_port}"
        self.api_key = gui.find("apikey").text
        options = root.find("options")
        for key, value in (("listenAddress", f"tcp://127.0.0.1:{self.listen_port}"),
                           ("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                           ("relaysEnabled", "false"), ("natEnabled", "false"), ("crashReportingEnabled", "false"),
                           ("urAccepted", "-1"), ("startBrowser", "false"), ("autoUpgradeIntervalH", "0"),
                           ("reconnectionIntervalS", "1"), ("setLowPriority", "false")):
            options.find(key).text = value
        defaults = root.find("defaults")
        device = ET.fromstring(ET.tostring(defaults.find("device")))
        device.set("id", peer.device_id)
        device.set("name", peer.name)
        device.find("address").text = f"tcp://127.0.0.1:{peer.listen_port}"
        root.insert(list(root).index(root.find("gui")), device)
        folder = ET.fromstring(ET.tostring(defaults.find("folder")))
        folder.set("id", FOLDER)
        folder.set("label", "Sync")
        folder.set("path", self.sync_dir)
        for key, value in (("rescanIntervalS", "10"), ("fsWatcherEnabled", "true"), ("fsWatcherDelayS", "1")):
            folder.set(key, value)
        folder.find("pullerPauseS").text = "1"
        for old in folder.findall("device"):
            folder.remove(old)
        for device_id in (self.device_id, peer.device_id):
            ET.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
        root.insert(0, folder)
        tree.write(path)

    def start_syncthing(self):
        self.log_path = os.path.join(self.home, "syncthing.log")
        env = dict(self.desk.env, STNODEFAULTFOLDER="1", STNOUPGRADE="1")
        with open(self.log_path, "ab") as log:
            self.syncthing = subprocess.Popen(
                ["syncthing", "serve", f"--home={self.st_home}", "--no-browser", "--no-restart", "--no-upgrade"],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        wait_until(lambda: self.rest_or_none("/rest/system/ping"), timeout=60, interval=0.1,
                   message=f"Syncthing of {self.name} answering")

    def stop_syncthing(self):
        stop_process(self.syncthing, timeout=15)

    def rest(self, path, method="GET"):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", method=method,
                                         headers={"X-API-Key": self.api_key})
        with urllib.request.urlopen(request, timeout=10) as reply:
            body = reply.read()
        return json.loads(body) if body.strip() else {}

    def rest_or_none(self, path):
        try:
            return self.rest(path)
        except (OSError, urllib.error.URLError, ValueError):
            return None

    def connected(self, peer):
        reply = self.rest_or_none("/rest/system/connections")
        return bool(reply) and reply.get("connections", {}).get(peer.device_id, {}).get("connected", False)

    def folder_settled(self, peer):
        """The folder scanned and pulled here, nothing needed, and the peer holding all of ours (as far as this
        side knows)."""
        status = self.rest_or_none(f"/rest/db/status?folder={FOLDER}")
        completion = self.rest_or_none(f"/rest/db/completion?folder={FOLDER}&device={peer.device_id}")
        return (bool(status) and bool(completion) and status.get("state") == "idle" and status.get("needTotalItems", 1) == 0
                and completion.get("completion") == 100 and completion.get("needItems", 1) == 0
                and completion.get("needDeletes", 1) == 0)

    def pause(self, peer):
        self.rest(f"/rest/system/pause?device={peer.device_id}", method="POST")

    def resume(self, peer):
        self.rest(f"/rest/system/resume?device={peer.device_id}", method="POST")

    def scan(self):
        self.rest(f"/rest/db/scan?folder={FOLDER}", method="POST")

    # The data file and the folder -----------------------------------------------------------------------

    def read_bytes(self):
        try:
            with open(self.target, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def read_data(self):
        raw = self.read_bytes()
        if raw is None:
            return None
        try:
            return json.loads(raw.decode("utf-8"))
        except ValueError:
            return None

    def write_data(self, data):
        with open(self.target, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=2)

    def stamp(self):
        """What a rewrite of the data file changes: its inode, time and size."""
        try:
            st = os.stat(self.target)
        except FileNotFoundError:
            return None
        return st.st_ino, st.st_mtime_ns, st.st_size

    def conflict_files(self):
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.sync_dir, CONFLICT_GLOB)))

    def merged_files(self):
        return sorted(os.listdir(self.merged_dir)) if os.path.isdir(self.merged_dir) else []

    def note_texts(self):
        data = self.read_data() or {}
        return {note_id: record.get("text", "") for note_id, record in (data.get("notes") or {}).items()}

    # Tolvik -----------------------------------------------------------------------------------------------

    def start_tolvik(self):
        self.desk.start_app()
        try:
            return self.desk.wait_window("Tolvik", timeout=30)
        except AssertionError as e:
            raise AssertionError(f"{e} on {self.name}; its output: {self.desk.app_stdout()!r}") from None

    def stop_tolvik(self):
        if self.desk.app and self.desk.app.poll() is None:
            self.desk.close_window("Tolvik")
            return self.desk.wait_app_exit(timeout=30)
        return self.desk.app.returncode if self.desk.app else None

    def window_titles(self):
        """Titles of the program's visible windows that the window manager manages (no tooltips or menus), the
        manager's included."""
        titles = []
        for window in self.desk.managed_app_windows():
            name = self.desk.run(["xdotool", "getwindowname", str(window)], check=False).stdout.rstrip("\n")
            titles.append(name)
        return titles

    def close(self):
        try:
            self.stop_syncthing()
        finally:
            self.desk.close()


class Pair:
    """Two machines whose Syncthings share ~/Sync with each other."""

    def __init__(self):
        self.a = Machine("a")
        try:
            self.b = Machine("b")
        except BaseException:
            self.a.close()
            raise
        self.machines = (self.a, self.b)

    def start_syncthing(self):
        self.a.configure(self.b)
        self.b.configure(self.a)
        for m in self.machines:
            m.start_syncthing()
        wait_until(lambda: self.a.connected(self.b) and self.b.connected(self.a), timeout=60, interval=0.1,
                   message="the two Syncthings connected")

    def other(self, machine):
        return self.b if machine is self.a else self.a

    def settled(self):
        """Both Syncthings idle with nothing left to exchange, and both files the same bytes."""
        return (self.a.connected(self.b) and self.b.connected(self.a)
                and self.a.folder_settled(self.b) and self.b.folder_settled(self.a)
                and self.a.read_bytes() is not None and self.a.read_bytes() == self.b.read_bytes())

    def close(self):
        for m in self.machines:
            try:
                if m.desk.app and m.desk.app.poll() is None:
                    m.stop_tolvik()
            except Exception:
                pass
        for m in self.machines:
            m.close()

    def describe(self):
        """What each machine holds, for a failure's message."""
        lines = []
        for m in self.machines:
            data = m.read_data() or {}
            notes = {k: v.get("text") for k, v in (data.get("notes") or {}).items()}
            trash = {k: v.get("text") for k, v in (data.get("trash") or {}).items()}
            status = m.rest_or_none(f"/rest/db/status?folder={FOLDER}") or {}
            lines.append(f"{m.name} ({m.device_id[:7]}): notes {notes} trash {trash} windows {m.window_titles()} "
                         f"sync-conflicts {m.conflict_files()} merged {m.merged_files()} file {m.stamp()} "
                         f"Syncthing {status.get('state')} needing {status.get('needTotalItems')}")
        lines.append("the two files are " + ("the same bytes" if self.a.read_bytes() == self.b.read_bytes() else
                                             "different bytes"))
        return "\n".join(lines)


class WriteWatch:
    """inotify on a folder: counts the temporary files that Tolvik writes its data file through (".sticky_tmp_…"
    beside the target), which tells its writes from Syncthing's."""

    IN_CREATE = 0x100
    IN_MOVED_TO = 0x80
    IN_NONBLOCK = 0o4000
    IN_CLOEXEC = 0o2000000

    def __init__(self, folder):
        import ctypes
        import ctypes.util
        self._libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        self.fd = self._libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self._libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {folder}")
        self.names = []

    def _read(self):
        import struct
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            at = 0
            while at + 16 <= len(chunk):
                _wd, _mask, _cookie, length = struct.unpack_from("iIII", chunk, at)
                self.names.append(chunk[at + 16:at + 16 + length].rstrip(b"\0").decode("utf-8", "replace"))
                at += 16 + length

    def tolvik_writes(self):
        self._read()
        return sum(1 for name in self.names if name.startswith(".sticky_tmp_"))

    def close(self):
        os.close(self.fd)
