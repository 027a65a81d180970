"""The built program as a screen reader sees it: through the accessibility bus (AT-SPI)."""

import os
import subprocess
import sys
import time
import unittest

# A private session bus for the whole run, so that the accessibility bus, the program and the reader below all
# meet on it and nothing reaches the machine's own session.
if os.environ.get("TOLVIK_PRIVATE_SESSION_BUS") != "1":
    os.environ["TOLVIK_PRIVATE_SESSION_BUS"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, "-m", "unittest", "-v", __name__])

from desktop import DesktopTestCase, stop_process, wait_until  # noqa: E402

NOTES = {
    "a": {"title": "장보기", "text": "장보기\n우유와 빵", "color": "초록", "font_size": 13, "always_on_top": False,
          "geometry": "260x200+700+100", "updated": "2026-01-03T10:00:00"},
    "b": {"title": "회의 메모", "text": "회의 메모\n월요일 10시", "color": "파랑", "font_size": 13,
          "always_on_top": False, "geometry": "260x200+700+350", "updated": "2026-01-02T10:00:00"},
    "c": {"title": "버릴 것", "text": "버릴 것", "color": "노랑", "font_size": 13, "always_on_top": False,
          "geometry": "260x200+400+350", "updated": "2026-01-01T10:00:00"},
}


def walk(node, depth=0, out=None):
    """(depth, role, name, description) of `node` and everything below it."""
    out = [] if out is None else out
    if node is None:
        return out
    out.append((depth, node.getRoleName(), node.name or "", node.description or "", node))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out)
    return out


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise AssertionError(f"{node.name!r} has no action {name!r}: {action_names(node)}")


class ScreenReader(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.launcher = None
        bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                             capture_output=True, text=True)
        if "true" not in bus.stdout:
            self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(stop_process, self.launcher)
        import pyatspi
        from gi.repository import GLib
        self.atspi = pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        self.sources = []
        # Listening before the program starts, so that it knows from the start that someone listens.
        pyatspi.Registry.registerEventListener(self._on_event, "object:property-change:accessible-name",
                                               "object:state-changed:checked", "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, self._on_event,
                        "object:property-change:accessible-name", "object:state-changed:checked",
                        "object:state-changed:focused")
        self.desk.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def _on_event(self, event):
        try:
            name = event.source.name if event.source else None
        except Exception:  # the object may have gone
            name = None
        self.events.append((event.type, name, event.detail1))
        self.sources.append((event.type, name, event.detail1, event.source))

    def announced(self, kind, name, detail=None):
        """Whether an event of `kind` came from an object now named `name`."""
        while self.context.iteration(False):
            pass
        return any(k == kind and n == name and (detail is None or d == detail) for k, n, d in self.events)

    def app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.desk.app.pid:
                app.clear_cache()
                return app
        return None

    def tree(self):
        return walk(self.app())

    def find(self, role, name=None, within=None):
        for depth, r, n, d, node in (walk(within) if within else self.tree()):
            if r == role and (name is None or n == name):
                return node
        return None

    def test_the_manager_and_a_note_read_and_act_through_the_accessibility_bus(self):
        self.start({"notes": NOTES, "trash": {"t": {"title": "이미 버림", "text": "", "deleted": "2026-01-01T00:00:00"}}})
        wait_until(self.app, timeout=20, message="the program on the accessibility bus")

        # The list and its rows: named by title, described by the preview, open ones marked.
        lst = wait_until(lambda: self.find("list", "메모 목록"), message="the note list")
        rows = wait_until(lambda: [lst.getChildAtIndex(i) for i in range(lst.childCount)] if lst.childCount == 3
                          else None, message="three rows")
        self.assertEqual([r.getRoleName() for r in rows], ["list item"] * 3)
        self.assertEqual([r.name for r in rows], ["장보기, 열림", "회의 메모, 열림", "버릴 것, 열림"])
        self.assertEqual([r.description for r in rows], ["장보기 우유와 빵", "회의 메모 월요일 10시", "버릴 것"])
        self.assertEqual(action_names(rows[0]), ["열기", "휴지통으로 이동"])
        glyph = rows[0].getChildAtIndex(0)
        self.assertEqual((glyph.getRoleName(), glyph.name), ("push button", "휴지통으로 이동"))
        self.assertEqual(self.find("push button", "휴지통 (1)").getRoleName(), "push button")
        self.assertIsNotNone(self.find("label", "총 3개의 메모"))
        self.print_tree("manager", self.find("frame", "Tolvik"))

        # Hide every note, then open one and trash another through the rows' actions.
        do_action(self.find("push button", "모두 숨기기"), "Press")
        wait_until(lambda: not self.desk.windows("장보기"), message="the notes to hide")
        wait_until(lambda: [lst.getChildAtIndex(i).name for i in range(lst.childCount)] ==
                   ["장보기", "회의 메모", "버릴 것"], message="rows without the open mark")
        do_action(lst.getChildAtIndex(0), "열기")
        self.desk.wait_window("장보기")
        do_action(lst.getChildAtIndex(2), "휴지통으로 이동")
        wait_until(lambda: "c" in self.desk.read_data()["trash"], message="the note in the trash")
        wait_until(lambda: self.find("push button", "휴지통 (2)"), message="the trash count read as 2")
        wait_until(lambda: self.find("label", "총 2개의 메모"), message="the status line")
        # Both changes were announced as they happened.
        wait_until(lambda: self.announced("object:property-change:accessible-name", "휴지통 (2)"),
                   message="the trash count's name change")
        wait_until(lambda: self.announced("object:property-change:accessible-name", "총 2개의 메모"),
                   message="the status line's name change")
        self.assertEqual([lst.getChildAtIndex(i).name for i in range(lst.childCount)], ["장보기, 열림", "회의 메모"])
        # Rows whose notes closed or opened told the reader their new names.
        for name in ("회의 메모", "장보기, 열림"):
            wait_until(lambda: self.announced("object:property-change:accessible-name", name),
                       message=f"the row's name change to {name}")

        # The open note: its glyphs are push buttons named by their tooltips, and the pin presses.
        note = wait_until(lambda: self.find("frame", "장보기"), message="the note's window on the bus")
        self.print_tree("note", note)
        names = {n for _, r, n, _, _ in walk(note) if r == "push button"}
        for expected in ("새 메모 만들기", "메뉴 / 색상 / 크기", "메모 닫기 / 삭제", "항상 위로 고정/해제",
                         "크기 조절 (가장자리를 끌어도 조절됩니다)"):
            self.assertIn(expected, names)
        editor = self.find("text", "장보기", within=note)
        self.assertIsNotNone(editor)
        pin = self.find("push button", "항상 위로 고정/해제", within=note)
        states = pin.getState()
        self.assertFalse(states.contains(self.atspi.STATE_CHECKED))
        do_action(pin, "Press")
        wait_until(lambda: self.desk.read_data()["notes"]["a"]["always_on_top"], message="the pin saved")
        self.assertIn("_NET_WM_STATE_ABOVE", self.desk.net_wm_state(self.desk.wait_window("장보기")))
        wait_until(lambda: self.find("push button", "항상 위로 고정/해제",
                                     within=note).getState().contains(self.atspi.STATE_CHECKED),
                   message="the pin read as checked")
        wait_until(lambda: self.announced("object:state-changed:checked", "항상 위로 고정/해제", 1),
                   message="the pin's state change")
        self.read_the_sort_drop_down()
        self.shut_down()
        self.assertEqual(self.desk.app_stdout(), "", "Qt's accessibility warnings reach standard error")

    def read_the_sort_drop_down(self):
        """Opens the sort drop-down with a click and reads it as a reader walks its entries."""
        # Not through the button's ShowMenu action: Qt answers that only once the menu has closed again.
        box = self.find("push button", "정렬 기준").queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        windows = len(self.desk.app_windows())
        self.desk.click(box.x + box.width // 2, box.y + box.height // 2)
        # A pop-up is no child of the application: the reader hears of it, and of each entry the highlight
        # reaches, from the entry's own focus event.
        wait_until(lambda: len(self.desk.app_windows()) > windows, message="the drop-down")
        self.desk.key("Down")
        entry = wait_until(lambda: self.focused_entry(), message="an entry announced as focused")
        self.assertIn(entry.name, ("수정순", "제목순", "색상순"))
        self.assertIn(entry.getRoleName(), ("menu item", "check menu item", "radio menu item"))
        menu = entry.parent
        self.assertEqual(menu.getRoleName(), "popup menu")
        self.assertEqual([menu.getChildAtIndex(i).name for i in range(menu.childCount)], ["수정순", "제목순", "색상순"])
        self.desk.key("Escape")
        wait_until(lambda: len(self.desk.app_windows()) == windows, message="the drop-down closed")

    def focused_entry(self):
        while self.context.iteration(False):
            pass
        for kind, name, detail, source in self.sources:
            if kind == "object:state-changed:focused" and detail == 1 and name in ("수정순", "제목순", "색상순"):
                return source
        return None

    def print_tree(self, title, root):
        print(f"\n--- accessible tree: {title}", file=sys.stderr)
        for depth, role, name, description, _ in walk(root):
            extra = f" — {description}" if description else ""
            print(f"{'  ' * depth}{role}: {name!r}{extra}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
