"""The Debian package made with CPack from the build tree: its contents, its dependencies, and the packaged
program starting both from an unpacked copy (a moved installation) and, as root, installed by apt."""

import glob
import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

from desktop import BIN, Desktop, wait_until

BUILD_DIR = os.path.dirname(os.path.abspath(BIN))
INSTALLED = "/usr/bin/tolvik"


def package_installed(name):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(BUILD_DIR, "CPackConfig.cmake")):
            raise unittest.SkipTest(f"no CPack configuration in {BUILD_DIR}")
        cls.work = tempfile.mkdtemp(prefix="tolvik-package-")
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                        "-B", cls.work], check=True, capture_output=True, timeout=300)
        debs = glob.glob(os.path.join(cls.work, "tolvik_*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def run_on_desktop(self, binary):
        """Starts `binary` with a private HOME on a private desktop; returns whether its manager showed its icon."""
        desk = Desktop()
        self.addCleanup(desk.close)
        desk.start_app(binary=binary)
        manager = desk.wait_window("Tolvik", timeout=30)
        with_icon = self.wait_for_app_icon(desk, manager)
        desk.close_window("Tolvik")
        self.assertEqual(desk.wait_app_exit(), 0, desk.app_stdout())
        self.assertEqual(desk.app_stdout(), "")
        self.assertEqual(desk.read_data(), {"notes": {}, "trash": {}})
        return with_icon

    def wait_for_app_icon(self, desk, manager):
        """Whether the manager comes to show the application's own 256 x 256 picture, not the toolkit's icon."""
        try:
            wait_until(lambda: desk.icon_sizes(manager) == [(256, 256)], timeout=5, message="the window icon")
            return True
        except AssertionError:
            return False

    def test_the_package_holds_the_program_its_files_and_its_dependencies(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], check=True, capture_output=True, text=True).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        for path in ("/usr/bin/tolvik", "/usr/share/tolvik/assets/app_icon.png", "/usr/share/tolvik/assets/app_icon.ico",
                     "/usr/share/applications/tolvik.desktop", "/usr/share/icons/hicolor/256x256/apps/tolvik.png",
                     "/usr/share/man/man1/tolvik.1.gz"):
            self.assertIn(path, files)
        self.assertEqual(self.field("Package"), "tolvik")
        depends = {d.strip().split()[0] for d in self.field("Depends").split(",")}
        for needed in ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "fonts-nanum",
                       "fonts-symbola", "fonts-noto-color-emoji", "qt6-translations-l10n"):
            self.assertIn(needed, depends)
        self.assertNotIn("libqt6test6", depends, "the test library is no part of the program")
        # The search's lower-casing links ICU's common library (libicu72 on Debian 12).
        self.assertTrue(any(d.startswith("libicu") for d in depends), depends)

    def test_an_unpacked_copy_finds_its_files_from_wherever_it_lies(self):
        root = os.path.join(self.work, "unpacked")
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
        entry = os.path.join(root, "usr/share/applications/tolvik.desktop")
        if shutil.which("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stdout), (0, ""))
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("\nName=Tolvik\n", text)
        self.assertIn("\nName[ko]=", text)
        self.assertIn("\nIcon=tolvik\n", text)
        self.assertIn("\nActions=new-note;\n", text)
        self.assertIn("\n[Desktop Action new-note]\nName=New Note\nName[ko]=새 메모\nExec=tolvik --new-note\n", text)
        self.check_manual(os.path.join(root, "usr/share/man/man1/tolvik.1.gz"))
        self.assertTrue(self.run_on_desktop(os.path.join(root, "usr/bin/tolvik")), "the icon from ../share/tolvik")

    def check_manual(self, path):
        """The manual page is compressed without a time stamp, reads without warnings and covers the options,
        the files and the environment."""
        with open(path, "rb") as f:
            self.assertEqual(f.read(8)[4:8], b"\0\0\0\0", "gzip -n: no time stamp")
        source = gzip.open(path).read().decode("utf-8")
        for needed in ("\\-\\-new\\-note", "\\-\\-show", "\\-\\-quit", "\\-\\-autostart", "\\-\\-help",
                       "\\-\\-version", "\\-\\-export", "\\-\\-import", "\\-\\-trash", "~/.tolvik.json",
                       "unreadable", "invalid", "conflict", "backups",
                       "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"):
            self.assertIn(needed, source)
        if shutil.which("man"):
            shown = subprocess.run(["man", "-P", "cat", "-l", path], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual((shown.returncode, shown.stderr), (0, ""))
            self.assertIn("--new-note [TEXT...]", shown.stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get"), "installing needs root and apt")
    def test_apt_installs_the_package_and_the_installed_program_starts(self):
        if package_installed("tolvik") or os.path.exists(INSTALLED):
            self.skipTest("a Tolvik is installed on this machine already; it is left alone")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        install = subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "./" + os.path.basename(self.deb)],
                                 cwd=self.work, env=env, capture_output=True, text=True, timeout=600)
        self.addCleanup(subprocess.run, ["apt-get", "remove", "-y", "--purge", "tolvik"], env=env,
                        capture_output=True, timeout=300)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        self.assertTrue(package_installed("tolvik"))
        # Some minimal systems tell dpkg to leave manual pages out.
        if shutil.which("man") and os.path.exists("/usr/share/man/man1/tolvik.1.gz"):
            # Through the installed manual database, as a user would look it up.
            page = subprocess.run(["man", "-P", "cat", "tolvik"], capture_output=True, text=True,
                                  env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual(page.returncode, 0, page.stderr)
            self.assertIn("--new-note", page.stdout)
        self.assertTrue(self.run_on_desktop(INSTALLED), "the icon from /usr/share/tolvik")


if __name__ == "__main__":
    unittest.main()
