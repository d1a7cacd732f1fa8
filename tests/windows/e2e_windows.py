#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""The Windows build as a person uses it: the real kavrelotin.exe under Wine
on a real X server, real pointer events through XTest, and the display read
off its pixels (no accessibility bus reaches a Windows program here).

Usage: python3 e2e_windows.py --program kavrelotin.exe --wine-run WRAPPER
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

import segments
from checks import assert_counting, assert_shows_interval, pictures_after_releases, started
from realwindow import LEFT, RIGHT, TITLE, XServer, milliseconds, session_environment, settled, wait_until

PROGRAM = None
WINE_RUN = None
ONE_STREAM = None
ARTIFACTS = None

DISPLAY_SIZE = (237, 35)
# The buttons' middles, from the display's top-left corner (the window's
# client area starts there).
START, STOP, RESET = (39, 52), (117, 52), (195, 52)

# The events are bracketed as in the X11 suite, up to the reading that shows
# the program had taken them, so a click Wine's server hands on late stays
# inside. (Bracketed by the sendings alone, a run on a loaded two-core
# machine showed 44 ms less than the least time between them.) The slack is for the age of the
# last tick a stop keeps, which passes through Wine's server too and feels
# the load of the machine as the clicks do. Faults this suite looks for, a
# pause counted or a count started from the wrong moment, are hundreds of
# milliseconds; the engine's exactness is the unit tests' to show.
HANDLING_SLACK_MS = 40

SERVER = None
SCREEN = (1280, 800)

# What Qt says on stderr because Wine 8 lacks two calls of Windows 10's DPI
# support (on Windows the manifest has set the awareness already, and Qt
# passes over the refusal that its own call then gets), and because Wine 10
# has no device interface for its monitor, through which Qt 6.8 reads the
# monitor's name and model (QWindowsScreen's screen data; Qt goes on without).
WINE_LIMITATIONS = ("SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) failed",
                    "EnableNonClientDpiScaling() failed",
                    'qt.qpa.screen: "Unable to open monitor interface to')


def wine_version():
    """The version of the Wine the suite runs, as (major, minor)."""
    answer = subprocess.run(["wine", "--version"], capture_output=True, text=True, check=True).stdout
    return tuple(int(part) for part in answer.strip().removeprefix("wine-").split(" ")[0].split(".")[:2])


WINE_VERSION = wine_version()


def wine_environment(server):
    """The environment of a Wine program of the suite: on its X server, and
    in English whatever the caller's language, as the cases find the system
    menu's entries and read its texts in English."""
    return session_environment(server, {"LANG": "en_US.UTF-8", "LC_ALL": "en_US.UTF-8", "LANGUAGE": None})


def unexpected_messages(stderr):
    return [line for line in stderr.splitlines()
            if line.strip() and not any(known in line for known in WINE_LIMITATIONS)]


def setUpModule():
    global SERVER
    SERVER = XServer(*SCREEN)
    # Timing is measured in a settled Wine session on this suite's X server.
    subprocess.run([WINE_RUN, "--settled"], env=wine_environment(SERVER), check=True,
                   timeout=120)


def tearDownModule():
    SERVER.close()


class WineProgramWindow:
    """One run of kavrelotin.exe under Wine, found on the X server."""

    def __init__(self, server):
        self.server = server
        self.errors = tempfile.TemporaryFile()
        environment = wine_environment(server)
        self.process = subprocess.Popen([WINE_RUN, PROGRAM], env=environment, stdout=subprocess.DEVNULL,
                                         stderr=self.errors)
        try:
            # Found by its title: the suite runs one program at a time.
            self.window = wait_until(lambda: server.find_window(None, TITLE), timeout=60, what="the window")
            self.origin = wait_until(self._find_display, timeout=10, what="the display to show a time")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)
        self.errors.close()

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def geometry(self):
        return self.window.geometry()

    def _find_display(self):
        """The display's top-left corner on the screen, once it shows a
        readable text. Wine, with no window manager to frame the window,
        makes the X window of the client area alone, where the display sits
        at the top left."""
        x, y, _, _ = self.geometry()
        picture = self.server.screenshot((x, y, *DISPLAY_SIZE))
        return (x, y) if segments.read(picture) else None

    def follow(self):
        """Finds the display again, after the window has moved."""
        self.origin = wait_until(self._find_display, timeout=10, what="the display at the window's new place")

    def at(self, offset):
        return self.origin[0] + offset[0], self.origin[1] + offset[1]

    def click(self, offset, button=LEFT):
        return self.server.click(self.at(offset), button)

    def display_picture(self):
        return self.server.screenshot((*self.origin, *DISPLAY_SIZE))

    def text(self):
        return segments.read(self.display_picture())

    def settled_text(self):
        """The display's text once it has stopped changing."""
        return settled(self.text, timeout=5.0)

    def request_close(self):
        self.window.request_close()


class WindowsTestCase(unittest.TestCase):
    def setUp(self):
        self.app = WineProgramWindow(SERVER)
        self.addCleanup(self.app.close)

    def save(self, picture, name):
        if ARTIFACTS:
            picture.save(os.path.join(ARTIFACTS, name + ".png"))

    def assertShowsInterval(self, start, stop, plus=0):
        return assert_shows_interval(self, self.app.text, start, stop, plus, HANDLING_SLACK_MS)

    def assertCounting(self):
        assert_counting(self.app.text)


class WindowTest(WindowsTestCase):
    def test_title_and_first_text(self):
        self.assertEqual(self.app.window.title(), "Kavrelotin 1.0")
        self.assertEqual(self.app.text(), "00:00.000")
        self.save(self.app.server.screenshot(self.app.geometry()), "windows-start")


# What Wine draws around the client area, where Windows 10 and later draw
# the side and bottom resize borders invisibly: GetWindowRect gave 245 x 94
# around the 237 x 67 client area.
WINE_BORDER, WINE_CAPTION = 4, 23


class PlacementTest(WindowsTestCase):
    def test_opens_where_designed_or_as_near_as_the_screen_allows(self):
        # Wine makes the X window of the client area; its frame lies around
        # it, in Windows' own coordinates.
        x, y, width, height = self.app.geometry()
        self.assertEqual((width, height), (237, 67))
        if SCREEN == (1280, 800):
            self.assertEqual(x, 485)
            self.assertGreater(y, 290)
        else:
            # Too small for the designed place (485, 290, the frame's corner
            # inside the side border): the whole window, borders and all,
            # moved only as far as it must.
            frame = (237 + 2 * WINE_BORDER, 67 + WINE_CAPTION + WINE_BORDER)
            left = max(0, min(485 - WINE_BORDER, SCREEN[0] - frame[0]))
            top = max(0, min(290, SCREEN[1] - frame[1]))
            self.assertEqual((x, y), (left + WINE_BORDER, top + WINE_CAPTION))
        self.save(self.app.server.screenshot((0, 0, *SCREEN)), f"windows-screen-{SCREEN[0]}x{SCREEN[1]}")


class CountingTest(WindowsTestCase):
    def test_start_stop_resume_and_reset(self):
        start = started(self.app.click(START), self.app.text)
        self.assertCounting()
        time.sleep(0.2)
        stop = self.app.click(STOP)
        first = self.assertShowsInterval(start, stop)
        time.sleep(0.3)
        self.assertEqual(milliseconds(self.app.text()), first, "a stopped display does not move")

        resume = started(self.app.click(STOP), self.app.text, first)
        self.assertCounting()
        stop = self.app.click(STOP)
        total = self.assertShowsInterval(resume, stop, plus=first)
        self.save(self.app.display_picture(), "windows-stopped")

        self.app.click(RESET)
        self.assertEqual(self.app.settled_text(), "00:00.000")
        time.sleep(0.05)
        start = started(self.app.click(START), self.app.text)
        time.sleep(0.15)
        stop = self.app.click(STOP)
        self.assertLess(self.assertShowsInterval(start, stop), total)

    def test_reset_while_counting_changes_nothing(self):
        self.app.click(START)
        self.assertCounting()
        self.app.click(RESET)
        self.assertCounting()


class LookTest(WindowsTestCase):
    def cycle(self, button, steps):
        middle = (DISPLAY_SIZE[0] // 2, DISPLAY_SIZE[1] // 2)
        return pictures_after_releases(lambda: self.app.click(middle, button), self.app.display_picture, steps)

    def test_left_releases_step_through_nine_frames(self):
        pictures = self.cycle(LEFT, 9)
        distinct = {picture.tobytes() for picture in pictures[1:]}
        self.assertEqual(len(distinct), 9)
        self.assertEqual(pictures[9].tobytes(), pictures[0].tobytes(),
                         "nine releases bring back the raised box the display starts with")
        self.assertEqual(self.app.text(), "00:00.000")

    def test_right_releases_step_through_three_segment_styles(self):
        pictures = self.cycle(RIGHT, 3)
        self.assertEqual(len({picture.tobytes() for picture in pictures[:3]}), 3)
        self.assertEqual(pictures[3].tobytes(), pictures[0].tobytes())


class ModalLoopTest(WindowsTestCase):
    """Windows' own loop that moves a window waits for messages in a way that
    runs nothing else on the program's thread, not even the tick timer's
    routine; the display counts on in it all the same."""

    def test_the_display_counts_on_while_the_keyboard_moves_the_window(self):
        # Wine 10's loop (sys_command_size_move in win32u's defwnd.c) ends
        # at the first message other than a key press or a mouse move while
        # no mouse button is held: the release of M itself ends the move it
        # started. Wine 8's, as Windows', goes on until Return or Escape.
        if WINE_VERSION >= (10,):
            self.skipTest("Wine 10 ends a keyboard move at the window's next message")
        self.app.click(START)
        self.assertCounting()
        place = self.app.geometry()[:2]
        # The window menu, over the display, then its Move: the arrow keys
        # move the window until Escape puts it back.
        self.app.server.key("space", ("Alt_L",))
        wait_until(lambda: self.app.text() is None, what="the window menu over the display")
        self.app.server.key("m")
        self.app.server.key("Right")
        wait_until(lambda: self.app.geometry()[:2] != place, what="the window to move")
        self.app.follow()
        self.assertCounting()

        self.app.server.key("Escape")
        wait_until(lambda: self.app.geometry()[:2] == place, what="the window back in its place")
        self.app.follow()
        self.assertCounting()


class SystemMenuTest(WindowsTestCase):
    """Qt opens the system menu for Alt+Space itself, in a loop that waits
    as Windows' own do and tells the window nothing; the display counts on
    behind it, where its last two cells are left uncovered."""

    def test_the_display_counts_on_while_the_system_menu_is_open(self):
        self.app.click(START)
        self.assertCounting()
        self.app.server.key("space", ("Alt_L",))
        wait_until(lambda: self.app.text() is None, what="the system menu over the display")

        def last_cells():
            return segments.read(self.app.display_picture(), cells=range(7, 9))
        first = wait_until(last_cells, what="the display's last cells beside the menu")
        wait_until(lambda: last_cells() not in (None, first), timeout=5,
                   what="the display to count on behind the menu")
        self.save(self.app.display_picture(), "windows-system-menu")

        self.app.server.key("Escape")
        wait_until(lambda: self.app.text() is not None, what="the menu to close")
        self.assertCounting()


def icon_of(picture):
    """The message box's icon, by its colour: Windows' information icon is
    blue, its error icon red."""
    pixels = list(picture.convert("RGB").getdata())
    red = sum(1 for r, g, b in pixels if r > 150 and g < 90 and b < 90)
    blue = sum(1 for r, g, b in pixels if b > 150 and r < 110 and g < 160)
    if blue > 200 and blue > 2 * red:
        return "information"
    if red > 200 and red > 2 * blue:
        return "error"
    return f"neither ({red} red, {blue} blue pixels)"


class MessageBoxTestCase(unittest.TestCase):
    def answer_in_a_box(self, arguments, without_a_console=True):
        """Runs the program, waits for the message box it shows and closes it
        with the keyboard: the exit code, the box's size, its icon and what
        reached stderr."""
        # Wine's start runs a program as Explorer does, through the shell,
        # with no console and no standard streams.
        start = ["start", "/wait", "/unix"] if without_a_console else []
        process = subprocess.Popen([WINE_RUN, *start, PROGRAM, *arguments], env=wine_environment(SERVER),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            box = wait_until(lambda: SERVER.find_window(None, "Kavrelotin"), timeout=60, what="the message box")
            x, y, width, height = box.geometry()
            # Once the box has drawn its text and its icon.
            settled(lambda: SERVER.screenshot((x, y, width, height)).tobytes(), quiet=0.3)
            picture = SERVER.screenshot((x, y, width, height))
            if ARTIFACTS:
                picture.save(os.path.join(ARTIFACTS, "windows-box" + "".join(arguments) + ".png"))
            self.assertIsNone(SERVER.find_window(None, TITLE), "the window opened")
            SERVER.key("Return")
            _, errors = process.communicate(timeout=30)
            return process.returncode, (width, height), icon_of(picture), errors
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)


class StartedWithoutAConsoleTest(MessageBoxTestCase):
    """Started as Explorer or a shortcut starts it, the program has no
    console and no standard streams: its answers to the command line come
    in a message box, which the keyboard closes, and the exit code is the
    one a terminal would see."""

    def test_answers_come_in_a_message_box(self):
        sizes = {}
        for argument, exit_code, icon in (("--version", 0, "information"), ("--help", 0, "information"),
                                          ("--verison", 1, "error")):
            with self.subTest(argument):
                code, sizes[argument], shown, _ = self.answer_in_a_box([argument])
                self.assertEqual(code, exit_code)
                self.assertEqual(shown, icon)
        # The whole help, a dozen lines, where the version is one.
        if "--help" in sizes and "--version" in sizes:
            self.assertGreater(sizes["--help"][1], 2 * sizes["--version"][1])


class WindowSystemTest(MessageBoxTestCase):
    def test_a_window_system_windows_lacks_is_left_to_qt(self):
        """X11 has no display to miss on Windows: Qt itself says that it has
        no such platform, and which it has, in its own box."""
        code, _, _, errors = self.answer_in_a_box(["-platform", "xcb"], without_a_console=False)
        self.assertNotEqual(code, 0)
        self.assertIn('platform plugin "xcb"', errors)
        self.assertNotIn("DISPLAY", errors)


class OneStreamTest(unittest.TestCase):
    """Given one standard stream alone by its parent, a file (as
    `kavrelotin --version > v.txt` at a prompt gives it standard output), the
    program writes an answer there when it is that stream's, and shows no
    box; the launcher ends a program still waiting after 20 s, with 99."""

    def test_an_answer_goes_to_the_stream_it_is_for(self):
        if ONE_STREAM is None:
            self.skipTest("no --one-stream launcher given")
        for stream, argument, exit_code, answer in (("out", "--version", 0, "Kavrelotin "),
                                                    ("err", "--verison", 1, "Unknown option 'verison'")):
            with self.subTest(stream=stream), tempfile.TemporaryDirectory() as folder:
                written = os.path.join(folder, "answer.txt")
                result = subprocess.run([WINE_RUN, ONE_STREAM, stream, "Z:" + written.replace("/", "\\"),
                                         "Z:" + os.path.abspath(PROGRAM).replace("/", "\\"), argument],
                                        env=wine_environment(SERVER), capture_output=True, timeout=120)
                self.assertEqual(result.returncode, exit_code, "99: it showed a box instead")
                with open(written, encoding="utf-8", errors="replace") as file:
                    self.assertIn(answer, file.read())


class ClosingTest(WindowsTestCase):
    def test_close_while_counting_exits_zero(self):
        self.app.click(START)
        self.assertCounting()
        self.app.request_close()
        self.assertEqual(self.app.process.wait(timeout=30), 0)
        self.assertEqual(unexpected_messages(self.app.stderr()), [])


def main():
    global PROGRAM, WINE_RUN, ONE_STREAM, ARTIFACTS, SCREEN
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--one-stream")
    parser.add_argument("--artifacts")
    parser.add_argument("--screen", default="1280x800", help="the X screen's size, WIDTHxHEIGHT")
    arguments, rest = parser.parse_known_args()
    PROGRAM, WINE_RUN, ONE_STREAM = arguments.program, arguments.wine_run, arguments.one_stream
    ARTIFACTS = arguments.artifacts
    SCREEN = tuple(int(side) for side in arguments.screen.split("x"))
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
