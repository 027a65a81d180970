"""The tray icon of the built program, with trayer as the tray host, and the program without any tray."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from desktop import BIN, DesktopTestCase, wait_until

NOTE = {
    "title": "메모", "text": "메모", "color": "노랑", "font_size": 13, "always_on_top": False,
    "geometry": "260x200+500+300", "updated": "2026-01-01T10:00:00",
}


class TrayIcon(DesktopTestCase):
    tray = True

    def start_with_icon(self, data=None):
        self.desk.write_data(data or {"notes": {}, "trash": {}})
        app = self.desk.start_app()
        icon = wait_until(lambda: self.desk.tray_icons(app.pid), message="the embedded tray icon")
        self.assertEqual(len(icon), 1)
        return self.manager(), icon[0]

    def manager(self):
        """The manager window: the visible window titled "Tolvik" that is not the icon."""
        icons = set(self.desk.tray_icons(self.desk.app.pid))
        found = wait_until(lambda: [w for w in self.desk.windows("Tolvik") if w not in icons],
                           message="the manager window")
        self.assertEqual(len(found), 1)
        return found[0]

    def choose(self, icon, position, button=3):
        """Opens the icon's menu with a click and picks its item at `position` (1-based)."""
        before = len(self.desk.app_windows())
        for attempt in range(3):
            # The tray host may still be laying the icon out: click where it has come to rest.
            place = wait_until(lambda: self.stable_geometry(icon), message="the icon's place")
            x, y, w, h = place
            self.desk.click(x + w // 2, y + h // 2, button=button)
            try:
                wait_until(lambda: len(self.desk.app_windows()) > before, timeout=3, message="the menu")
                break
            except AssertionError:
                if attempt == 2:
                    raise
        self.desk.key(*(["Down"] * position), "Return")

    def stable_geometry(self, window):
        first = self.desk.geometry(window)
        time.sleep(0.1)
        return first if self.desk.geometry(window) == first and first[2] > 1 else None

    def test_the_menu_hides_and_opens_the_manager_in_its_order(self):
        manager, icon = self.start_with_icon()
        self.assertEqual(self.desk.app_stdout(), "")

        self.choose(icon, 2)  # "숨기기"
        wait_until(lambda: not self.desk.viewable(manager), message="the withdrawn manager")
        # Withdrawn: neither shown nor iconic, once the window manager has caught up.
        wait_until(lambda: "Normal" not in self.desk.run(["xprop", "-id", str(manager), "WM_STATE"], check=False).stdout,
                   message="the manager withdrawn")
        self.assertEqual(self.desk.tray_icons(self.desk.app.pid), [icon], "the icon stays")

        self.choose(icon, 1, button=1)  # "열기", from the menu that a plain click opens as well
        wait_until(lambda: self.desk.viewable(manager), message="the manager shown again")
        wait_until(lambda: self.desk.active_window() == manager, message="the manager focused")

        # Hiding the manager leaves the program running; its close button still ends it.
        self.assertIsNone(self.desk.app.poll())
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_open_lifts_a_minimised_manager(self):
        manager, icon = self.start_with_icon()
        self.desk.xdotool("windowminimize", "--sync", manager)
        self.choose(icon, 1)
        wait_until(lambda: self.desk.viewable(manager), message="the manager shown again")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.desk.net_wm_state(manager))
        self.shut_down()

    def test_quit_removes_the_icon_writes_the_notes_and_ends_the_program(self):
        manager, icon = self.start_with_icon({"notes": {"n": NOTE}, "trash": {}})
        # The opening save of the note is written about 400 ms after start-up; the quit must write again.
        wait_until(lambda: self.desk.read_data()["notes"]["n"]["updated"] != NOTE["updated"],
                   message="the first write")
        opened = self.desk.read_data()["notes"]["n"]["updated"]
        time.sleep(1.1)  # "updated" counts whole seconds
        self.choose(icon, 4)  # "종료"
        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())
        self.assertEqual(self.desk.app_stdout(), "")
        record = self.desk.read_data()["notes"]["n"]
        self.assertGreater(record["updated"], opened, "the open note is saved once more at the quit")
        self.assertEqual(record["text"], "메모")
        self.assertTrue(self.desk.selection_owned("_NET_SYSTEM_TRAY_S0"), "the tray host is still there")

    def ask_to_close_the_note_after_typing(self):
        """Types into the stored note, then asks the window manager to close it: the close question opens."""
        note = self.desk.wait_window("메모")
        x, y, w, h = self.desk.geometry(note)
        self.desk.click(x + w // 2, y + h // 2)
        self.desk.key("End", "x")
        wait_until(lambda: self.desk.windows("메모x"), message="the typed title")
        self.desk.close_window("메모x")
        return self.desk.wait_window("메모 닫기")

    def test_quit_while_a_note_asks_answers_nothing_and_keeps_the_typing(self):
        manager, icon = self.start_with_icon({"notes": {"n": NOTE}, "trash": {}})
        self.ask_to_close_the_note_after_typing()
        self.desk.screenshot("tray_menu_under_the_close_question")
        self.choose(icon, 4)  # "종료": its menu opens although the note's question is open
        self.assertEqual(self.desk.wait_app_exit(), 0, self.desk.app_stdout())
        self.assertEqual(self.desk.app_stdout(), "")
        data = self.desk.read_data()
        self.assertEqual(data["notes"]["n"]["text"], "메모x", "neither trashed nor left as it was")
        self.assertEqual(data["trash"], {})

    def test_the_manager_closes_while_a_note_asks(self):
        manager, icon = self.start_with_icon({"notes": {"n": NOTE}, "trash": {}})
        self.ask_to_close_the_note_after_typing()
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")
        self.assertEqual(self.desk.read_data()["notes"]["n"]["text"], "메모x")

    def test_start_at_login_writes_and_removes_the_autostart_file(self):
        manager, icon = self.start_with_icon()
        entry = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "tolvik.desktop")
        self.assertFalse(os.path.exists(entry))
        self.choose(icon, 3)  # "로그인 시 시작"
        wait_until(lambda: os.path.exists(entry), message="the autostart entry")
        check_entry(self, entry)
        self.choose(icon, 3)
        wait_until(lambda: not os.path.exists(entry), message="the autostart entry removed")
        self.assertIsNone(self.desk.app.poll())
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")


class StatusNotifierTray(DesktopTestCase):
    """A tray that speaks StatusNotifierItem over the session bus, as KDE Plasma's does, instead of embedding."""

    def item_property(self, service, name):
        return self.desk.run(["gdbus", "call", "--session", "--dest", service.split("/")[0], "--object-path",
                              "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
                              "org.kde.StatusNotifierItem", name]).stdout.strip()

    def test_the_item_is_titled_tolvik_and_the_window_titles_stay_as_they_are(self):
        self.desk.start_session_bus()
        items = self.desk.start_status_notifier_host()
        self.start({"notes": {"n": NOTE}, "trash": {}})
        item = wait_until(items, message="the tray item to register")[0]
        self.assertEqual(self.item_property(item, "Title"), "(<'Tolvik'>,)")
        self.assertIn("'Tolvik'", self.item_property(item, "ToolTip"))
        # The windows keep their own titles: nothing is appended to them.
        self.desk.wait_window("메모")
        managed = wait_until(lambda: len(self.desk.managed_app_windows()) == 2 and self.desk.managed_app_windows(),
                             message="the two windows managed")
        names = [self.desk.run(["xprop", "-id", str(w), "_NET_WM_NAME"], check=False).stdout for w in managed]
        self.assertEqual(sorted(names), sorted(['_NET_WM_NAME(UTF8_STRING) = "Tolvik"\n',
                                                '_NET_WM_NAME(UTF8_STRING) = "메모"\n']))
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")


def check_entry(test, entry):
    """A valid desktop entry that starts this very program."""
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    test.assertIn("\nExec=" + os.path.realpath(BIN) + "\n", text)
    if shutil.which("desktop-file-validate"):
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        test.assertEqual((result.returncode, result.stdout), (0, ""))


class IconFiles(DesktopTestCase):
    tray = True

    def start_copy(self, png=None, ico=True):
        """Starts a copy of the program whose own assets/ holds the given files."""
        place = tempfile.mkdtemp(prefix="tolvik-copy-")
        self.addCleanup(shutil.rmtree, place, True)
        os.mkdir(os.path.join(place, "assets"))
        shutil.copy(BIN, os.path.join(place, "tolvik"))
        if png is not None:
            with open(os.path.join(place, "assets", "app_icon.png"), "wb") as f:
                f.write(png)
        if ico:
            shutil.copy(os.path.join(os.path.dirname(BIN), "assets", "app_icon.ico"), os.path.join(place, "assets"))
        app = self.desk.start_app(binary=os.path.join(place, "tolvik"))
        manager = self.desk.wait_window("Tolvik")
        # A second start is answered from the event loop, so the construction, tray included, is over by then.
        second = subprocess.run([os.path.join(place, "tolvik")], env=self.desk.env, timeout=30)
        self.assertEqual(second.returncode, 0)
        return app, manager

    def test_an_undecodable_picture_leaves_the_default_window_icon_and_no_tray_icon(self):
        app, manager = self.start_copy(png=b"not a picture")
        time.sleep(1)
        self.assertEqual(self.desk.tray_icons(app.pid), [])
        self.assertNotIn((256, 256), self.desk.icon_sizes(manager), "the icon file is not tried after the picture")
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_without_a_picture_the_icon_file_serves_the_window_and_the_tray_draws_its_own(self):
        app, manager = self.start_copy(png=None)
        wait_until(lambda: self.desk.tray_icons(app.pid), message="the tray icon")
        # The icon file's several sizes, where a picture would give one.
        sizes = self.desk.icon_sizes(manager)
        for size in ((16, 16), (32, 32), (48, 48), (128, 128)):
            self.assertIn(size, sizes)
        self.shut_down()


class WithoutTray(DesktopTestCase):
    def test_the_program_runs_the_same_without_a_tray_and_says_nothing(self):
        window = self.start({"notes": {"n": NOTE}, "trash": {}})
        self.desk.wait_window("메모")
        self.assertFalse(self.desk.selection_owned("_NET_SYSTEM_TRAY_S0"))
        wait_until(lambda: self.desk.data_mtime() is not None, message="the first write")
        # Nothing of the program is embedded anywhere: every window of it is a top-level one.
        self.assertEqual(sorted(self.desk.app_windows()), sorted([window, self.desk.windows("메모")[0]]))
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_autostart_on_and_off_from_the_command_line(self):
        entry = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "tolvik.desktop")
        on = subprocess.run([BIN, "--autostart", "on"], env=self.desk.env, capture_output=True, timeout=30)
        self.assertEqual((on.returncode, on.stdout, on.stderr), (0, b"", b""))
        check_entry(self, entry)
        self.assertEqual(self.desk.windows("Tolvik"), [], "nothing started")
        off = subprocess.run([BIN, "--autostart", "off"], env=self.desk.env, capture_output=True, timeout=30)
        self.assertEqual((off.returncode, off.stdout, off.stderr), (0, b"", b""))
        self.assertFalse(os.path.exists(entry))


class LateTray(DesktopTestCase):
    """A tray that comes after the program: a panel started at login races the programs it starts."""

    def start_without_tray(self):
        # A session bus of the test's own, so that no tray of the machine's session takes part.
        self.desk.start_session_bus()
        self.start({"notes": {"n": NOTE}, "trash": {}})
        self.desk.wait_window("메모")
        wait_until(lambda: self.desk.data_mtime() is not None, message="the first write")
        self.assertFalse(self.desk.selection_owned("_NET_SYSTEM_TRAY_S0"))

    def test_the_icon_comes_when_an_xembed_tray_starts_later(self):
        self.start_without_tray()
        self.desk.start_tray()
        icons = wait_until(lambda: self.desk.tray_icons(self.desk.app.pid), message="the embedded tray icon")
        self.assertEqual(len(icons), 1)
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_the_item_is_registered_with_a_status_notifier_host_that_comes_later(self):
        self.start_without_tray()
        items = self.desk.start_status_notifier_host()
        registered = wait_until(items, message="RegisterStatusNotifierItem")
        self.assertEqual(len(registered), 1, registered)
        self.check_item(registered[0])
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "")

    def test_a_status_notifier_host_there_at_start_gets_the_item_at_once(self):
        self.desk.start_session_bus()
        items = self.desk.start_status_notifier_host()
        self.start()
        registered = wait_until(items, message="RegisterStatusNotifierItem")
        self.assertEqual(len(registered), 1, registered)
        self.check_item(registered[0])
        self.shut_down()

    def check_item(self, service):
        """The registered item is this program's and answers as its tray icon does."""
        name = service.split("/")[0]
        owner = self.desk.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                               f"string:{name}"]).stdout
        self.assertEqual(owner.split()[-1], str(self.desk.app.pid))
        reply = self.desk.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", "/StatusNotifierItem",
                               "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                               "string:ToolTip"]).stdout
        self.assertIn('"Tolvik"', reply)


if __name__ == "__main__":
    unittest.main()
