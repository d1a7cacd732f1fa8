#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What a Windows user gets: the zip and the installer, checked under Wine.
The unpacked zip must run on its own (nothing on the search path), and the
installer must put the program, a Start-menu entry and an uninstaller in
place, and the uninstaller take them away again.

Usage: python3 test_package.py --wine-run WRAPPER --zip FILE --installer FILE
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from realwindow import TITLE, XServer, wait_until

ARGUMENTS = None

EXPECTED_FILES = {
    "kavrelotin.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "imageformats/qico.dll",
}


def wine_prefix():
    """The Wine prefix the wrapper uses, as a Unix path."""
    with open(ARGUMENTS.wine_run) as wrapper:
        for line in wrapper:
            if line.startswith("export WINEPREFIX="):
                default = line.split(":-", 1)[1].rsplit("}", 1)[0]
                return os.environ.get("WINEPREFIX", default)
    raise RuntimeError("no WINEPREFIX in the wrapper")


def wine_environment(server):
    """Every Wine program of a test runs on its X server: the first one of a
    Wine session starts the desktop process that all the later ones share.
    The search path is empty, so that nothing outside the package is found."""
    return dict(os.environ, **server.environment(), WINEPATH="")


def run_and_close(server, program):
    """Starts a program under Wine, waits for its window, closes it, and
    returns the exit code."""
    process = subprocess.Popen([ARGUMENTS.wine_run, program], env=wine_environment(server),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_until(lambda: server.find_window(None, TITLE), timeout=60, what="the window")
        window.request_close()
        return process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([ARGUMENTS.wine_run, "--idle"], check=True, timeout=60)
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_zip_holds_what_the_program_loads_and_runs_alone(self):
        with zipfile.ZipFile(ARGUMENTS.zip) as archive:
            names = [name for name in archive.namelist() if not name.endswith("/")]
            top = {name.split("/", 1)[0] for name in names}
            self.assertEqual(len(top), 1, "one folder at the top")
            self.assertEqual({name.split("/", 1)[1] for name in names}, EXPECTED_FILES)
            with tempfile.TemporaryDirectory() as folder:
                archive.extractall(folder)
                program = os.path.join(folder, top.pop(), "kavrelotin.exe")
                self.assertEqual(run_and_close(self.server, program), 0)

    def test_installer_adds_program_menu_entry_and_uninstaller(self):
        drive = os.path.join(wine_prefix(), "drive_c")
        folder = os.path.join(drive, "Program Files", "Kavrelotin")
        uninstaller = os.path.join(folder, "Uninstall.exe")
        environment = wine_environment(self.server)
        if os.path.exists(uninstaller):  # left by an earlier, failed run
            subprocess.run([ARGUMENTS.wine_run, uninstaller, "/S"], env=environment, check=True)
            wait_until(lambda: not os.path.exists(uninstaller), timeout=60, what="the old uninstall")

        subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S"], env=environment, check=True, timeout=120)
        for name in EXPECTED_FILES | {"Uninstall.exe"}:
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        entries = [os.path.join(root, name) for root, _, names in os.walk(drive)
                   for name in names if name == "Kavrelotin.lnk" and "Start Menu" in root]
        self.assertEqual(len(entries), 1, entries)
        self.assertEqual(run_and_close(self.server, os.path.join(folder, "kavrelotin.exe")), 0)

        subprocess.run([ARGUMENTS.wine_run, uninstaller, "/S"], env=environment, check=True, timeout=120)
        # The uninstaller runs a copy of itself and returns at once.
        wait_until(lambda: not os.path.exists(os.path.join(folder, "kavrelotin.exe"))
                   and not any(os.path.exists(entry) for entry in entries),
                   timeout=60, what="the uninstaller to remove the program and its menu entry")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--installer", required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
