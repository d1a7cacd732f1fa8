#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What a Windows user gets: the zip and the installer, checked under Wine.
The unpacked zip must run on its own (nothing on the search path), answer
--version, carry the licences and notices of what it holds (every path they
name there to be found, in the folder or in the source archive), the
complete source, and Qt's translations, which it loads for the user's
language; it ships no symbol tables. The installer installs for the user
alone or for everyone, silently too, with a full Add/Remove Programs entry,
once however often it runs, and its uninstaller takes away all it made; it
asks for no administrator rights, and carries a version record.

Usage: python3 test_package.py --wine-run WRAPPER --zip FILE --installer FILE
           --installer-script FILE --version VERSION
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import tarfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import pefile
from Xlib import X, error as xerror

from realwindow import RIGHT, TITLE, XServer, session_environment, wait_until

ARGUMENTS = None
OBJDUMP = "x86_64-w64-mingw32-objdump"

# The style plugin's name changed with Qt 6.7: it is the one the Qt for
# Windows the build links has (set from --qt).
PROGRAMS = {
    "kavrelotin.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll",
    "platforms/qwindows.dll", "imageformats/qico.dll",
}
NOTICES = {
    "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "LICENSES/LGPL-3.0-only.txt",
    "LICENSES/qt6-base-copyright.txt", "LICENSES/gcc-runtime-copyright.txt", "LICENSES/mingw-w64-copyright.txt",
    "LICENSES/qt6-translations-copyright.txt",
}
TRANSLATIONS = {f"translations/{name}" for name in os.listdir("/usr/share/qt6/translations")
                if name.startswith("qtbase_") and name.endswith(".qm")}
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
OLDER_VERSION = "0.9.0.0"
# The entry's values and their types, as Windows documents them.
ENTRY_TYPES = {
    "DisplayName": "REG_SZ", "DisplayVersion": "REG_SZ", "Publisher": "REG_SZ", "DisplayIcon": "REG_SZ",
    "InstallLocation": "REG_SZ", "EstimatedSize": "REG_DWORD", "NoModify": "REG_DWORD", "NoRepair": "REG_DWORD",
    "UninstallString": "REG_SZ", "QuietUninstallString": "REG_SZ",
}


def source_archive():
    return f"source/kavrelotin-{ARGUMENTS.version}.tar.gz"


def expected_files():
    return PROGRAMS | NOTICES | TRANSLATIONS | {"qt.conf", source_archive()}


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
    The search path is empty, so that nothing outside the package is found.
    In English whatever the caller's language: the cases that want Russian
    say so themselves."""
    return session_environment(server, {"WINEPATH": "", "LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8",
                                        "LANGUAGE": None})


def start_program(server, program, title=TITLE):
    """Starts a program under Wine, with its window's title given where it
    is not the usual one, and returns its process once its window is
    there."""
    arguments = [] if title == TITLE else ["-qwindowtitle", title]
    process = subprocess.Popen([ARGUMENTS.wine_run, program, *arguments], env=wine_environment(server),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: server.find_window(None, title), timeout=60, what=f"the window '{title}'")
    except BaseException:
        process.kill()
        process.wait()
        raise
    return process


def run_and_close(server, program):
    """Starts a program under Wine, waits for its window, closes it, and
    returns the exit code."""
    process = start_program(server, program)
    try:
        window = server.find_window(None, TITLE)
        window.request_close()
        return process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def focus_topmost(server, title):
    """Gives the keyboard to the topmost viewable top-level window with that
    title, if there is one."""
    for window in reversed(server.root.query_tree().children):
        try:
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                window.set_input_focus(X.RevertToParent, X.CurrentTime)
                server.x.sync()
                return
        except xerror.BadWindow:  # gone while we looked
            continue


def viewable_windows(server, title_start):
    """The viewable top-level windows whose title starts so, topmost last."""
    windows = []
    for window in server.root.query_tree().children:
        try:
            if (window.get_wm_name() or "").startswith(title_start) \
                    and window.get_attributes().map_state == X.IsViewable:
                windows.append(window)
        except xerror.BadWindow:  # gone while we looked
            continue
    return windows


def registry_values(server, key):
    """The values of a registry key, name -> (type, data) as `reg query`
    names and prints them, or None if there is no such key. Read from the
    key's export, which is UTF-16, where `reg query` prints through the
    console's code page and loses what it cannot show."""
    with tempfile.TemporaryDirectory() as folder:
        exported = os.path.join(folder, "key.reg")
        result = subprocess.run([ARGUMENTS.wine_run, "reg", "export", key, "Z:" + exported.replace("/", "\\"), "/y"],
                                env=wine_environment(server), capture_output=True, timeout=60)
        if result.returncode != 0 or not os.path.exists(exported):
            return None
        with open(exported, encoding="utf-16") as file:
            lines = file.read().splitlines()
    values = {}
    for line in lines:
        match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
        if not match:
            continue
        name, data = (re.sub(r"\\(.)", r"\1", match[1]), match[2])
        if data.startswith('"'):
            values[name] = ("REG_SZ", re.sub(r"\\(.)", r"\1", data[1:-1]))
        elif data.startswith("dword:"):
            values[name] = ("REG_DWORD", hex(int(data[6:], 16)))
        else:
            values[name] = ("other", data)
    return values


def entries_named(server, hive, name):
    """How many Add/Remove Programs entries of the hive show this name."""
    result = subprocess.run([ARGUMENTS.wine_run, "reg", "query", rf"{hive}\{UNINSTALL}", "/s"],
                            env=wine_environment(server), capture_output=True, text=True, timeout=60)
    return sum(1 for line in result.stdout.splitlines()
               if line.strip().split("    ") == ["DisplayName", "REG_SZ", name])


def unix_path(server, windows_path):
    result = subprocess.run([ARGUMENTS.wine_run, "winepath", "-u", windows_path], env=wine_environment(server),
                            capture_output=True, text=True, timeout=60, check=True)
    return result.stdout.strip()


def resources(pe, kind):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            return [language for name in entry.directory.entries for language in name.directory.entries]
    return []


def execution_levels(path):
    """The requestedExecutionLevel of a program's manifest."""
    pe = pefile.PE(path)
    levels = []
    for language in resources(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]):
        manifest = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
        levels += [element.get("level") for element in ElementTree.fromstring(manifest).iter()
                   if element.tag.endswith("requestedExecutionLevel")]
    return levels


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
            self.assertEqual({name.split("/", 1)[1] for name in names}, expected_files())
            # Where a user might unpack it: a name with a space and Cyrillic letters.
            with tempfile.TemporaryDirectory(prefix="Мои программы ") as folder:
                archive.extractall(folder)
                unpacked = os.path.join(folder, top.pop())
                program = os.path.join(unpacked, "kavrelotin.exe")
                self.assertEqual(run_and_close(self.server, program), 0)
                version = subprocess.run([ARGUMENTS.wine_run, program, "--version"], env=wine_environment(self.server),
                                         capture_output=True, text=True, timeout=60)
                self.assertEqual((version.returncode, version.stdout), (0, f"Kavrelotin {ARGUMENTS.version}\n"))
                self.check_notices(unpacked)
                self.check_qt_version(unpacked)
                self.check_stripped(unpacked)
                self.check_source(unpacked)
                self.check_qt_texts_follow_the_users_language(unpacked)
        size = os.path.getsize(ARGUMENTS.zip)
        print(f"  zip: {size / 1e6:.1f} MB, {sum(i.file_size for i in archive.infolist()) / 1e6:.1f} MB unpacked",
              file=sys.stderr)

    def check_notices(self, folder):
        def text(name):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                return file.read()
        self.assertIn("MIT License", text("LICENSE.txt"))
        # The LGPL's text, and after it the GPL's, on which it builds.
        lgpl = text("LICENSES/LGPL-3.0-only.txt")
        self.assertIn("GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3", lgpl)
        self.assertIn("GNU GENERAL PUBLIC LICENSE\n                       Version 3", lgpl)
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", text("LICENSES/gcc-runtime-copyright.txt"))
        self.assertIn("winpthreads", text("LICENSES/mingw-w64-copyright.txt"))
        self.assertIn("Files: src/3rdparty/", text("LICENSES/qt6-base-copyright.txt"))
        self.assertIn("The Qt Company GPL Exception 1.0", text("LICENSES/qt6-translations-copyright.txt"))
        notices = text("THIRD-PARTY-NOTICES.txt")
        # Every library shipped is named, and where the Qt source is.
        for name in PROGRAMS:
            self.assertIn(os.path.basename(name), notices)
        for pointer in ("qt6-base, version 6.", "qt6-translations, version 6.", "Written offer"):
            self.assertIn(pointer, notices)
        # Exactly the four LGPL files, by their place in the source.
        top = f"kavrelotin-{ARGUMENTS.version}/"
        named = set(re.findall(re.escape(top) + r"source/\S+", notices))
        self.assertEqual(named, {top + "source/display/" + name for name in
                                 ("digitcells.cpp", "digitcells.h", "segmentpainter.cpp", "segmentpainter.h")})
        # Every path a notice names is there: in the folder, or in the source
        # archive (LICENSE.txt names the tree's paths, {h,cpp} for both). A
        # path: folders and a file name with an extension, or anything in
        # the archive's folder.
        with tarfile.open(os.path.join(folder, source_archive())) as archive:
            in_archive = set(archive.getnames())
        checked = 0
        for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            for path in re.findall(r"[\w.\-]+(?:[\\/][\w.\-{},*]+)+", text(name)):
                path = path.replace("\\", "/").rstrip(".,")
                if not (re.search(r"\.[\w{},*]+$", path) or path.startswith(top)):
                    continue
                for expanded in expand_braces(path):
                    checked += 1
                    with self.subTest(notice=name, path=expanded):
                        self.assertTrue(glob.glob(os.path.join(glob.escape(folder), expanded))
                                        or expanded in in_archive or top + expanded in in_archive, expanded)
        self.assertGreater(checked, 15, "the paths of the notices")

    def check_source(self, folder):
        """The complete source, which builds the program and the Qt it links."""
        top = f"kavrelotin-{ARGUMENTS.version}/"
        with tarfile.open(os.path.join(folder, source_archive())) as archive:
            names = set(archive.getnames())
        for name in ("CMakeLists.txt", "scripts/windows", "scripts/windows-qt", "scripts/windows-qt-build",
                     "cmake/qt-windows-features.cmake",
                     "cmake/mingw-w64-x86_64.cmake", "source/display/digitcells.cpp", "source/app/kavrelotin.cpp",
                     "LICENSE"):
            self.assertIn(top + name, names)
        self.assertFalse([name for name in names if not name.startswith(top)], "one folder at the top")

    def check_qt_texts_follow_the_users_language(self, folder):
        """Qt's own texts in Russian under a Russian locale: the scroll bar's
        menu changes when Qt's Russian translation is taken away, and only
        then (the fonts Wine picks follow the locale, so the comparison is
        within one locale). Wine gives no accessibility bus to read it by."""
        russian = self.scroll_bar_menu(folder, "ru_RU.UTF-8")
        self.assertEqual(self.scroll_bar_menu(folder, "ru_RU.UTF-8").tobytes(), russian.tobytes(), "a steady menu")
        translation = os.path.join(folder, "translations", "qtbase_ru.qm")
        os.rename(translation, translation + ".away")
        try:
            untranslated = self.scroll_bar_menu(folder, "ru_RU.UTF-8")
        finally:
            os.rename(translation + ".away", translation)
        self.assertNotEqual(russian.tobytes(), untranslated.tobytes())

    def scroll_bar_menu(self, folder, language):
        """The scroll bar's menu of the unpacked program, in a window made
        small enough for scroll bars (Qt's -qwindowgeometry)."""
        environment = session_environment(self.server, {"WINEPATH": "", "LANG": language, "LC_ALL": language})
        process = subprocess.Popen([ARGUMENTS.wine_run, os.path.join(folder, "kavrelotin.exe"),
                                    "-qwindowgeometry", "150x50"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_until(lambda: self.server.find_window(None, TITLE), timeout=60, what="the window")
            x, y, width, height = window.geometry()
            self.assertEqual((width, height), (150, 50))
            time.sleep(1)
            # The horizontal scroll bar runs along the bottom.
            click = (x + 40, y + height - 6)
            self.server.click(click, RIGHT)
            time.sleep(1)
            return self.server.screenshot((*click, 220, 200))
        finally:
            process.kill()
            process.wait(timeout=30)
            subprocess.run([ARGUMENTS.wine_run, "--idle"], check=True, timeout=60)

    def check_qt_version(self, folder):
        """The Qt shipped is the one the build linked."""
        for library in ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll"):
            with self.subTest(library=library):
                fixed = pefile.PE(os.path.join(folder, library)).VS_FIXEDFILEINFO[0]
                shipped = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16)
                self.assertEqual(".".join(map(str, shipped)), ARGUMENTS.qt_version)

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

    def test_installer_asks_for_no_administrator_rights_and_carries_its_version(self):
        self.assertEqual(execution_levels(ARGUMENTS.installer), ["highestAvailable"])
        pe = pefile.PE(ARGUMENTS.installer)
        fixed = pe.VS_FIXEDFILEINFO[0]
        numbers = tuple(int(part) for part in ARGUMENTS.version.split("."))
        self.assertEqual((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                          fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF), numbers)
        strings = {}
        for info in pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
        self.assertEqual(strings["ProductName"], "Kavrelotin")
        self.assertEqual(strings["ProductVersion"], ARGUMENTS.version)
        self.assertEqual(strings["CompanyName"], "The Kavrelotin developers")
        self.assertEqual(strings["LegalCopyright"], "Copyright (C) 2026 The Kavrelotin developers")
        self.assertIn("Setup", strings["FileDescription"])

    def test_installer_finish_page_offers_to_start_the_program(self):
        with open(ARGUMENTS.installer_script, encoding="utf-8") as script:
            text = script.read()
        self.assertIn('!define MUI_FINISHPAGE_RUN "$INSTDIR\\${PROGRAM}"', text)

    def test_install_for_the_user_alone(self):
        self.install_twice_and_uninstall("/CurrentUser", "HKCU", r"\AppData\Local\Programs\Kavrelotin",
                                         os.path.join("AppData", "Roaming", "Microsoft", "Windows", "Start Menu"),
                                         "Kavrelotin (User)")

    def test_install_for_everyone(self):
        self.install_twice_and_uninstall("/AllUsers", "HKLM", r"C:\Program Files\Kavrelotin",
                                         os.path.join("ProgramData", "Microsoft", "Windows", "Start Menu"),
                                         "Kavrelotin")

    def test_installs_for_the_user_and_for_everyone_side_by_side_in_folders_of_ones_choice(self):
        # Each in a folder given with /D=, spaces and Cyrillic letters in it;
        # each uninstaller, started without a mode as Explorer starts it,
        # removes its own copy and entry and leaves the other.
        folders = {"HKCU": r"C:\Custom Folder\Секундомер тест", "HKLM": r"C:\Другая папка\Kavrelotin"}
        names = {"HKCU": "Kavrelotin (User)", "HKLM": "Kavrelotin"}
        keys = {hive: rf"{hive}\{UNINSTALL}\Kavrelotin" for hive in folders}
        for key in keys.values():
            self.clear_earlier_run(key)
        environment = wine_environment(self.server)
        for folder in folders.values():
            self.remove_if_left_empty(os.path.dirname(unix_path(self.server, folder)))
        for mode, hive in (("/CurrentUser", "HKCU"), ("/AllUsers", "HKLM")):
            # Typed as NSIS wants it, without quotes: words Wine joins with
            # spaces, where one argument with spaces would be quoted.
            subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", mode, *f"/D={folders[hive]}".split(" ")],
                           env=environment, check=True, timeout=120)
        for hive, key in keys.items():
            values = registry_values(self.server, key)
            self.assertIsNotNone(values, f"no {hive} entry")
            self.assertEqual(values["InstallLocation"][1], folders[hive])
            self.assertEqual(values["DisplayName"][1], names[hive])
            self.assertTrue(os.path.isfile(os.path.join(unix_path(self.server, folders[hive]), "kavrelotin.exe")))

        for hive, other in (("HKCU", "HKLM"), ("HKLM", "HKCU")):
            with self.subTest(uninstalled=hive):
                own = unix_path(self.server, folders[hive])
                subprocess.run([ARGUMENTS.wine_run, folders[hive] + r"\Uninstall.exe", "/S"], env=environment,
                               check=True, timeout=120)
                wait_until(lambda: not os.path.exists(own), timeout=60, what="the uninstaller to finish")
                self.assertIsNone(registry_values(self.server, keys[hive]), "its entry is left")
                if registry_values(self.server, keys[other]) is not None:
                    self.assertTrue(os.path.isfile(os.path.join(unix_path(self.server, folders[other]),
                                                                "kavrelotin.exe")), "the other copy went")

    def test_the_entry_speaks_the_users_language(self):
        # The setup's language, as its pages are, follows Windows' for the
        # user; the name of a per-user install's entry shows it silently.
        key = rf"HKCU\{UNINSTALL}\Kavrelotin"
        self.clear_earlier_run(key)
        environment = session_environment(self.server, {"WINEPATH": "", "LANG": "ru_RU.UTF-8",
                                                        "LC_ALL": "ru_RU.UTF-8"})
        subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", "/CurrentUser"], env=environment,
                       check=True, timeout=120)
        values = registry_values(self.server, key)
        self.addCleanup(self.uninstall, values)
        self.assertEqual(values["DisplayName"][1], "Kavrelotin (пользователь)")

    def test_an_upgrade_closes_the_program_and_leaves_only_the_new_versions_files(self):
        # An older version: this setup's script with a lower version number
        # and one more file.
        environment = wine_environment(self.server)
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        older = self.older_setup(scratch.name)
        for mode, hive in (("/CurrentUser", "HKCU"), ("/AllUsers", "HKLM")):
            with self.subTest(mode=mode):
                key = rf"{hive}\{UNINSTALL}\Kavrelotin"
                self.clear_earlier_run(key)
                subprocess.run([ARGUMENTS.wine_run, older, "/S", mode], env=environment, check=True, timeout=120)
                values = registry_values(self.server, key)
                self.assertEqual(values["DisplayVersion"][1], OLDER_VERSION)
                folder = unix_path(self.server, values["InstallLocation"][1])
                self.assertTrue(os.path.isfile(os.path.join(folder, "extra", "older.txt")))

                # Over the running older version, silently: the program is
                # closed as its close button would, the older files go, the
                # new ones come.
                program = self.start_program(os.path.join(folder, "kavrelotin.exe"))
                subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", mode], env=environment, check=True,
                               timeout=120)
                self.assertEqual(program.wait(timeout=30), 0, "the program's exit code")
                installed = {os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
                             for root, _, names in os.walk(folder) for name in names}
                self.assertEqual(installed, expected_files() | {"Uninstall.exe"})
                values = registry_values(self.server, key)
                self.assertEqual(values["DisplayVersion"][1], ARGUMENTS.version)

                # The uninstaller, silently, closes it too.
                program = self.start_program(os.path.join(folder, "kavrelotin.exe"))
                self.uninstall(values)
                self.assertEqual(program.wait(timeout=30), 0, "the program's exit code")

    def test_interactive_installs_into_a_folder_of_ones_choice_and_over_the_running_program(self):
        # As a user goes through the pages with Enter, the mode page among
        # them (the default for an administrator: for everyone). First into
        # a folder given with /D=, which the mode page does not undo; then
        # again, over the program running from there: the setup asks, is
        # told yes, and closes it. Each time the finish page, whose Run is
        # checked, starts the program.
        key = rf"HKLM\{UNINSTALL}\Kavrelotin"
        self.clear_earlier_run(key)
        chosen = r"C:\Interactive Folder\Каврелотин"
        folder = unix_path(self.server, chosen)
        self.remove_if_left_empty(os.path.dirname(folder))
        environment = wine_environment(self.server)

        def press_enter_until(done, what):
            # Into the setup's topmost window, its page or its question:
            # without a window manager nothing gives a new one the keyboard.
            def step():
                focus_topmost(self.server, "Kavrelotin Setup")
                self.server.key("Return")
                time.sleep(0.5)
                return done()
            wait_until(step, timeout=90, what=what)

        def run_setup(arguments, program=None):
            setup = subprocess.Popen([ARGUMENTS.wine_run, ARGUMENTS.installer, *arguments], env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: setup.poll() is None and setup.kill())
            wait_until(lambda: self.server.find_window(None, "Kavrelotin Setup"), timeout=60,
                       what="the setup's window")
            if program:
                press_enter_until(lambda: program.poll() is not None, "the program to be closed")
                self.assertEqual(program.returncode, 0, "the program's exit code")
            press_enter_until(lambda: setup.poll() is not None, "the setup to finish")
            self.assertEqual(setup.returncode, 0)
            window = wait_until(lambda: self.server.find_window(None, TITLE), timeout=60,
                                what="the program, started from the finish page")
            window.request_close()
            wait_until(lambda: self.server.find_window(None, TITLE) is None, timeout=30, what="the program to close")

        run_setup(f"/D={chosen}".split(" "))
        self.assertEqual(registry_values(self.server, key)["InstallLocation"][1], chosen)

        program = self.start_program(os.path.join(folder, "kavrelotin.exe"))
        run_setup([], program)
        values = registry_values(self.server, key)
        self.assertEqual(values["InstallLocation"][1], chosen)
        subprocess.run([ARGUMENTS.wine_run, "--idle"], check=True, timeout=60)
        self.uninstall(values)

    def test_the_setup_and_the_uninstaller_close_only_the_program_in_their_folder(self):
        # The installed program under another title, and a copy unpacked
        # from the zip started after it, under the usual one: a repair
        # closes the installed one, found by its file, and the copy counts
        # on; so does the uninstall.
        environment = wine_environment(self.server)
        values, folder = self.fresh_install_for_the_user()
        unpacked = self.unpacked_zip()
        for step in ("repair", "uninstall"):
            with self.subTest(step=step):
                installed = self.start_program(os.path.join(folder, "kavrelotin.exe"), "Kavrelotin, installed")
                copy = self.start_program(os.path.join(unpacked, "kavrelotin.exe"))
                if step == "repair":
                    subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", "/CurrentUser"], env=environment,
                                   check=True, timeout=120)
                else:
                    self.uninstall(values)
                self.assertEqual(installed.wait(timeout=30), 0, "the installed program's exit code")
                self.assertIsNone(copy.poll(), "the copy from the zip was closed")
                self.assertIsNotNone(self.server.find_window(None, TITLE), "the copy's window is gone")
                self.server.find_window(None, TITLE).request_close()
                self.assertEqual(copy.wait(timeout=30), 0, "the copy's exit code")

    def test_the_uninstaller_closes_the_program_only_once_the_removal_is_confirmed(self):
        # Enter on the first thing the uninstaller shows, Escape on the
        # next: confirmed, then the question about the running program
        # answered Cancel. The program counts on, and the install stays.
        # Then Enter through both: the program is closed and removed.
        key = rf"HKCU\{UNINSTALL}\Kavrelotin"
        environment = wine_environment(self.server)
        values, folder = self.fresh_install_for_the_user()
        uninstaller, mode = values["UninstallString"][1][1:].split('" ', 1)
        # NSIS's caption, which its message boxes share.
        caption = "Kavrelotin Uninstall"

        def press(name):
            # Into the topmost: without a window manager nothing gives a
            # new window the keyboard.
            windows = viewable_windows(self.server, caption)
            if windows:
                windows[-1].set_input_focus(X.RevertToParent, X.CurrentTime)
                self.server.x.sync()
                self.server.key(name)

        def answer(keys, then_close=False):
            # The uninstaller starts a copy of itself and returns at once:
            # its windows tell where it is. The first key goes to its page,
            # the second to what comes over the page.
            subprocess.run([ARGUMENTS.wine_run, uninstaller, mode], env=environment, check=True, timeout=60)
            for number, name in enumerate(keys, 1):
                wait_until(lambda: len(viewable_windows(self.server, caption)) >= number, timeout=60,
                           what=f"the uninstaller's window {number}")
                time.sleep(0.5)
                press(name)

            def ended():
                if then_close:  # the last page's Close
                    press("Return")
                    time.sleep(0.5)
                return not viewable_windows(self.server, caption)
            wait_until(ended, timeout=60, what="the uninstaller to end")

        program = self.start_program(os.path.join(folder, "kavrelotin.exe"))
        answer(["Return", "Escape"])
        self.assertIsNone(program.poll(), "the program was closed")
        self.assertTrue(os.path.isfile(os.path.join(folder, "Uninstall.exe")), "the install is gone")
        self.assertIsNotNone(registry_values(self.server, key), "the entry is gone")
        answer(["Return", "Return"], then_close=True)
        self.assertEqual(program.wait(timeout=30), 0, "the program's exit code")
        wait_until(lambda: not os.path.exists(folder), timeout=60, what="the install to go")

    def test_an_install_elsewhere_removes_the_earlier_one_or_changes_nothing(self):
        # Into another folder, with the earlier install's program running
        # under another title: it is closed, and the earlier install goes.
        # Where the earlier install's uninstaller fails, the setup stops:
        # the earlier install keeps its uninstaller and its entry, and
        # nothing is installed.
        key = rf"HKCU\{UNINSTALL}\Kavrelotin"
        environment = wine_environment(self.server)
        elsewhere = r"C:\Kavrelotin Elsewhere"
        self.addCleanup(shutil.rmtree, unix_path(self.server, elsewhere), True)
        for earlier_uninstaller in ("works", "fails"):
            with self.subTest(earlier_uninstaller=earlier_uninstaller):
                values, folder = self.fresh_install_for_the_user()
                program = self.start_program(os.path.join(folder, "kavrelotin.exe"), "Kavrelotin, elsewhere")
                if earlier_uninstaller == "fails":
                    self.replace_with_a_failing_program(os.path.join(folder, "Uninstall.exe"))
                # /D= takes the rest of the line as it is, unquoted: Wine
                # joins the words with spaces.
                setup = subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", "/CurrentUser",
                                        *f"/D={elsewhere}".split(" ")], env=environment, timeout=120)
                self.assertEqual(program.wait(timeout=30), 0, "the earlier program's exit code")
                if earlier_uninstaller == "works":
                    self.assertEqual(setup.returncode, 0)
                    self.assertFalse(os.path.exists(folder), "the earlier install is left")
                    values = registry_values(self.server, key)
                    self.assertEqual(values["InstallLocation"][1], elsewhere)
                    self.uninstall(values)
                else:
                    self.assertNotEqual(setup.returncode, 0, "the setup reported success")
                    self.assertTrue(os.path.isfile(os.path.join(folder, "Uninstall.exe")),
                                    "the earlier uninstaller is gone")
                    self.assertEqual(registry_values(self.server, key)["InstallLocation"],
                                     values["InstallLocation"], "the earlier entry changed")
                    self.assertFalse(os.path.exists(os.path.join(unix_path(self.server, elsewhere),
                                                                 "kavrelotin.exe")), "installed all the same")
                    subprocess.run([ARGUMENTS.wine_run, "reg", "delete", key, "/f"], env=environment,
                                   capture_output=True, timeout=60, check=True)
                    shutil.rmtree(folder)

    def fresh_install_for_the_user(self):
        """A silent install for the user alone, with none before it: its
        entry's values and its folder."""
        key = rf"HKCU\{UNINSTALL}\Kavrelotin"
        self.clear_earlier_run(key)
        subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", "/CurrentUser"],
                       env=wine_environment(self.server), check=True, timeout=120)
        values = registry_values(self.server, key)
        return values, unix_path(self.server, values["InstallLocation"][1])

    def unpacked_zip(self):
        """The zip, unpacked into a folder removed at the test's end: its
        program's folder."""
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        with zipfile.ZipFile(ARGUMENTS.zip) as archive:
            archive.extractall(scratch.name)
        (name,) = os.listdir(scratch.name)
        return os.path.join(scratch.name, name)

    def replace_with_a_failing_program(self, path):
        """Puts at path a Windows program that does nothing and ends with 2,
        as an uninstaller that could not do its work."""
        os.remove(path)
        subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-x", "c", "-", "-o", path],
                       input="int main(void) { return 2; }\n", text=True, check=True, timeout=120)

    def older_setup(self, scratch):
        """A setup made from this one's script with an older version and one
        more file, written into scratch."""
        with open(ARGUMENTS.installer_script, encoding="utf-8") as file:
            script = file.read()
        files = re.search(r'^!include "(.*files\.nsh)"$', script, re.MULTILINE)[1]
        with open(files, encoding="utf-8") as file:
            listing = file.read()
        extra = os.path.join(scratch, "older.txt")
        with open(extra, "w", encoding="utf-8") as file:
            file.write("A file only the older version has.\n")
        listing = listing.replace("!macro INSTALL_FILES\n", f'!macro INSTALL_FILES\n  SetOutPath "$INSTDIR\\extra"\n'
                                  f'  File "{extra}"\n', 1)
        listing = listing.replace("!macro UNINSTALL_FILES\n", '!macro UNINSTALL_FILES\n  Delete "$INSTDIR\\extra\\older.txt"\n'
                                  '  RMDir "$INSTDIR\\extra"\n', 1)
        older_files = os.path.join(scratch, "files.nsh")
        with open(older_files, "w", encoding="utf-8") as file:
            file.write(listing)
        setup = os.path.join(scratch, "older-setup.exe")
        script = re.sub(r'^!define VERSION ".*"$', f'!define VERSION "{OLDER_VERSION}"', script, flags=re.MULTILINE)
        script = script.replace(f'!include "{files}"', f'!include "{older_files}"')
        script = re.sub(r'^OutFile ".*"$', f'OutFile "{setup}"', script, flags=re.MULTILINE)
        older_script = os.path.join(scratch, "older.nsi")
        with open(older_script, "w", encoding="utf-8") as file:
            file.write(script)
        subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", older_script], check=True, timeout=300)
        return setup

    def install_twice_and_uninstall(self, mode, hive, folder_ending, menu_folder, name):
        key = rf"{hive}\{UNINSTALL}\Kavrelotin"
        other_hive = "HKLM" if hive == "HKCU" else "HKCU"
        drive = os.path.join(wine_prefix(), "drive_c")
        environment = wine_environment(self.server)
        self.clear_earlier_run(key)

        # The second install is a repair of the first; what follows uses what
        # they made, so the first failure ends the test.
        for run in (1, 2):
            subprocess.run([ARGUMENTS.wine_run, ARGUMENTS.installer, "/S", mode], env=environment, check=True,
                           timeout=120)
            values = registry_values(self.server, key)
            self.assertIsNotNone(values, "no Add/Remove Programs entry")
            self.assertEqual({name: kind for name, (kind, _) in values.items()}, ENTRY_TYPES)
            self.assertEqual(entries_named(self.server, hive, name), 1)
            self.assertEqual(entries_named(self.server, other_hive, name), 0)
            location = values["InstallLocation"][1]
            self.assertTrue(location.endswith(folder_ending), location)
            folder = unix_path(self.server, location)
            installed = {os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
                         for root, _, names in os.walk(folder) for name in names}
            self.assertEqual(installed, expected_files() | {"Uninstall.exe"})
            size = sum(os.path.getsize(os.path.join(folder, name)) for name in expected_files())
            self.assertEqual(int(values["EstimatedSize"][1], 16), (size + 1023) // 1024)
            self.assertEqual(values["NoModify"][1], "0x1")
            self.assertEqual(values["NoRepair"][1], "0x1")
            self.assertEqual(values["DisplayVersion"][1], ARGUMENTS.version)
            self.assertEqual(values["QuietUninstallString"][1], f'"{location}\\Uninstall.exe" {mode} /S')
            shortcuts = [os.path.join(root, name) for root, _, names in os.walk(drive)
                         for name in names if name == "Kavrelotin.lnk"]
            self.assertEqual(len(shortcuts), 1, shortcuts)
            self.assertIn(menu_folder, shortcuts[0])
        self.assertEqual(run_and_close(self.server, os.path.join(folder, "kavrelotin.exe")), 0)
        self.assertEqual(execution_levels(os.path.join(folder, "Uninstall.exe")), ["highestAvailable"])

        self.uninstall(values)
        self.assertFalse(os.path.exists(folder), "the install folder is left")
        self.assertFalse(os.path.exists(shortcuts[0]), "the menu entry is left")
        self.assertIsNone(registry_values(self.server, key), "the Add/Remove Programs entry is left")

    def clear_earlier_run(self, key):
        """Takes away an install an earlier, failed run left under key,
        and whatever its uninstaller did not know of."""
        left = registry_values(self.server, key)
        if left:
            folder = unix_path(self.server, left["InstallLocation"][1])
            self.run_quiet_uninstall(left, check=False)
            wait_until(lambda: registry_values(self.server, key) is None, timeout=60, what="the earlier entry to go")
            shutil.rmtree(folder, ignore_errors=True)

    def run_quiet_uninstall(self, values, check=True):
        """Runs the entry's quiet uninstall command, as Windows would."""
        program, arguments = values["QuietUninstallString"][1][1:].split('" ', 1)
        subprocess.run([ARGUMENTS.wine_run, program, *arguments.split()], env=wine_environment(self.server),
                       check=check, timeout=120)

    def start_program(self, program, title=TITLE):
        """start_program, ended with the test if it still runs then."""
        process = start_program(self.server, program, title)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def remove_if_left_empty(self, folder):
        """At the test's end, the folder if it is there and empty: one a
        setup made above the folder it was given."""
        self.addCleanup(lambda: os.path.isdir(folder) and not os.listdir(folder) and os.rmdir(folder))

    def uninstall(self, values):
        """Runs the entry's quiet uninstall and waits for it."""
        folder = unix_path(self.server, values["InstallLocation"][1])
        self.run_quiet_uninstall(values)
        # The uninstaller runs a copy of itself and returns at once.
        wait_until(lambda: not os.path.exists(folder), timeout=60, what="the uninstaller to finish")


def expand_braces(path):
    """a/b.{h,cpp} as a/b.h and a/b.cpp."""
    match = re.search(r"\{([^}]*)\}", path)
    if not match:
        return [path]
    return [expanded for choice in match.group(1).split(",")
            for expanded in expand_braces(path[:match.start()] + choice + path[match.end():])]


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--installer-script", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--qt", required=True, help="the Qt for Windows the build links")
    parser.add_argument("--qt-version", required=True, help="its version")
    ARGUMENTS, rest = parser.parse_known_args()
    PROGRAMS |= {f"styles/{name}" for name in os.listdir(os.path.join(ARGUMENTS.qt, "plugins", "styles"))}
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
