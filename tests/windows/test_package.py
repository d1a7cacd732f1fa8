#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What a Windows user gets: the zip and the installer, checked under Wine.
The unpacked zip must run on its own (nothing on the search path), answer
--version, carry the licences and notices of what it holds, and ship no
symbol tables; the installer must show the project's licence, put the
program, a Start-menu entry and an uninstaller in place, and the uninstaller
take them away again, registry keys included.

Usage: python3 test_package.py --wine-run WRAPPER --zip FILE --installer FILE
           --installer-script FILE --version VERSION
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

import pefile

from realwindow import TITLE, XServer, session_environment, wait_until

ARGUMENTS = None
OBJDUMP = "x86_64-w64-mingw32-objdump"

PROGRAMS = {
    "kavrelotin.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "imageformats/qico.dll",
}
NOTICES = {
    "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "licenses/LGPL-3.0.txt", "licenses/GPL-3.0.txt",
    "licenses/qt6-base-copyright.txt", "licenses/gcc-runtime-copyright.txt", "licenses/mingw-w64-copyright.txt",
}
EXPECTED_FILES = PROGRAMS | NOTICES
# Where the installer keeps its install folder, which the uninstaller must
# take away with the key above it.
VENDOR_KEY = r"HKLM\Software\The Kavrelotin developers"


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
    return session_environment(server, {"WINEPATH": ""})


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


def registry_has(server, key):
    result = subprocess.run([ARGUMENTS.wine_run, "reg", "query", key], env=wine_environment(server),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return result.returncode == 0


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
                unpacked = os.path.join(folder, top.pop())
                program = os.path.join(unpacked, "kavrelotin.exe")
                self.assertEqual(run_and_close(self.server, program), 0)
                version = subprocess.run([ARGUMENTS.wine_run, program, "--version"], env=wine_environment(self.server),
                                         capture_output=True, text=True, timeout=60)
                self.assertEqual((version.returncode, version.stdout), (0, f"Kavrelotin {ARGUMENTS.version}\n"))
                self.check_notices(unpacked)
                self.check_stripped(unpacked)
        size = os.path.getsize(ARGUMENTS.zip)
        print(f"  zip: {size / 1e6:.1f} MB, {sum(i.file_size for i in archive.infolist()) / 1e6:.1f} MB unpacked",
              file=sys.stderr)

    def check_notices(self, folder):
        def text(name):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                return file.read()
        self.assertIn("MIT License", text("LICENSE.txt"))
        self.assertIn("GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3", text("licenses/LGPL-3.0.txt"))
        self.assertIn("GNU GENERAL PUBLIC LICENSE\n                       Version 3", text("licenses/GPL-3.0.txt"))
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", text("licenses/gcc-runtime-copyright.txt"))
        self.assertIn("winpthreads", text("licenses/mingw-w64-copyright.txt"))
        self.assertIn("Files: src/3rdparty/", text("licenses/qt6-base-copyright.txt"))
        notices = text("THIRD-PARTY-NOTICES.txt")
        # Every library shipped is named, and where the Qt source is.
        for name in PROGRAMS:
            self.assertIn(os.path.basename(name), notices)
        for pointer in ("qt6-base, version 6.", "scripts/windows-qt", "cmake/qt-windows-features.cmake",
                        "cmake/mingw-w64-x86_64.cmake", "Written offer"):
            self.assertIn(pointer, notices)

    def check_stripped(self, folder):
        for name in sorted(PROGRAMS):
            with self.subTest(program=name):
                path = os.path.join(folder, name)
                self.assertEqual(pefile.PE(path, fast_load=True).FILE_HEADER.NumberOfSymbols, 0, "symbols")
                # Long section names (.debug_info...) are read through the
                # string table, which objdump does.
                headers = subprocess.run([OBJDUMP, "-h", path], capture_output=True, text=True, check=True).stdout
                self.assertNotIn(".debug", headers)

    def test_installer_shows_the_project_licence(self):
        # The script CPack made the installer from.
        with open(ARGUMENTS.installer_script, encoding="utf-8", errors="replace") as script:
            pages = [line.split(None, 2)[2].strip().strip('"') for line in script
                     if line.strip().startswith("!insertmacro MUI_PAGE_LICENSE")]
        self.assertEqual(len(pages), 1, pages)
        with open(pages[0], encoding="utf-8") as shown, open(os.path.join(os.path.dirname(__file__), "..", "..",
                                                                         "LICENSE"), encoding="utf-8") as licence:
            self.assertEqual(shown.read(), licence.read())

    def test_installer_adds_program_menu_entry_and_uninstaller(self):
        drive = os.path.join(wine_prefix(), "drive_c")
        folder = os.path.join(drive, "Program Files", "Kavrelotin")
        uninstaller = os.path.join(folder, "Uninstall.exe")
        environment = wine_environment(self.server)
        if os.path.exists(uninstaller):  # left by an earlier, failed run
            subprocess.run([ARGUMENTS.wine_run, uninstaller, "/S"], env=environment, check=True)
            wait_until(lambda: not os.path.exists(uninstaller), timeout=60, what="the old uninstall")

        subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S"], env=environment, check=True, timeout=120)
        self.assertTrue(registry_has(self.server, VENDOR_KEY), "the installer keeps its folder in the registry")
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
        wait_until(lambda: not registry_has(self.server, VENDOR_KEY), timeout=60, what="the uninstaller to remove "
                   "its registry keys")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--installer-script", required=True)
    parser.add_argument("--version", required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
