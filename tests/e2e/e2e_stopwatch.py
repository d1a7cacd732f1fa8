#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""The stopwatch as a person uses it: the real program in a real window
session, X11 (Xvfb) or Wayland (a headless sway), real pointer and keyboard
events, and what the window shows and says. The same cases run on both,
where they apply.

Usage: dbus-run-session -- python3 e2e_stopwatch.py --program PATH
           [--platform x11|wayland] [--artifacts DIR]
"""

import argparse
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyatspi
from PIL import Image

import segments
from checks import assert_counting, assert_shows_interval, pictures_after_releases, started
import realwindow
from realwindow import LEFT, MIDDLE, RIGHT, AccessibilityBus, ProgramWindow, XServer, milliseconds, pace_by_startup, \
    pump_events, session_environment, settled, wait_until
from wayland import WaylandSession, WestonSession
from waylandproxy import DecorationProxy, as_asked, unknown_mode
from xproxy import KEY_PRESS, KEY_RELEASE

PROGRAM = None
ARTIFACTS = None
SANITIZED = False
PLATFORM = "x11"
SESSIONS = {"x11": XServer, "wayland": WaylandSession}

# A frozen display must show the time between the Start and the Stop. Each
# is bracketed from the moment before its event was sent to the first
# reading that shows the program had taken it (checks.py): the count moving
# on, the display's settled text. However late a busy machine lets the
# window take an event off its socket, the true interval lies within
# [stop.before - start.after, stop.after - start.before]. The slack is for
# what lies outside: a stop keeps the value of the last tick, which is up
# to a millisecond old, and older where a busy machine held the tick back.
HANDLING_SLACK_MS = 15


def desktop_entry():
    """The keys of the program's desktop entry."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "org.kavrelotin.kavrelotin.desktop")
    with open(path, encoding="utf-8") as entry:
        return dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)


SESSION = None
BUS = None
QT_VERSION = None


def setUpModule():
    # One window session and one accessibility bus for the whole suite: the
    # bus client in this process stays connected to the bus it first found.
    global SESSION, BUS
    BUS = AccessibilityBus()
    SESSION = SESSIONS[PLATFORM]()
    # How long the program takes to start here and now sets the pace of
    # every deadline after it; this first start may take up to two minutes.
    with ProgramWindow(SESSION, PROGRAM, env=program_environment(), timeout=120) as app:
        pace_by_startup(app.startup)
    print(f"  the program started in {app.startup:.2f} s: deadlines at {realwindow.PACE:.1f} times", file=sys.stderr)


def tearDownModule():
    SESSION.close()
    BUS.close()


def settle(seconds):
    """Lets the accessibility events of the next seconds arrive."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump_events()
        time.sleep(0.01)


def program_environment():
    # The language is the test's: LANGUAGE, which Qt reads before LC_ALL for
    # the user's languages, is taken out.
    environment = {"LC_ALL": "C.UTF-8", "LANGUAGE": None}
    if SANITIZED and PLATFORM == "wayland":
        # On Wayland, Qt's plugin loads Mesa's software renderer and unloads
        # it again; LeakSanitizer then finds 128 bytes it cannot trace, and
        # libwayland-client's own. Leaks are looked for in the X11 run.
        environment["ASAN_OPTIONS"] = "detect_leaks=0"
    return environment


class StopwatchTestCase(unittest.TestCase):
    @property
    def server(self):
        return SESSION

    def setUp(self):
        self.errors = tempfile.TemporaryFile()
        self.addCleanup(self.errors.close)
        self.app = ProgramWindow(self.server, PROGRAM, env=program_environment(), stderr=self.errors)
        self.addCleanup(self.app.close)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def assertShowsInterval(self, start, stop, plus=0):
        """The frozen display shows the interval between two events."""
        return assert_shows_interval(self, self.app.text, start, stop, plus, HANDLING_SLACK_MS)

    def assertCounting(self):
        assert_counting(self.app.text)

    def save(self, picture, name):
        if ARTIFACTS:
            picture.save(os.path.join(ARTIFACTS, f"{PLATFORM}-{name}.png"))


class WindowTest(StopwatchTestCase):
    def test_title_position_and_size(self):
        self.assertEqual(self.app.window.title(), "Kavrelotin 1.0")
        x, y, width, height = self.app.geometry()
        self.assertEqual((width, height), (237, 67))
        if PLATFORM == "x11":
            # A Wayland client cannot choose where its window goes.
            self.assertEqual((x, y), (485, 290))
            # A dock ties the window to its menu entry by the window's class.
            self.assertEqual(self.app.window.window.get_wm_class()[1], desktop_entry()["StartupWMClass"])
        self.assertEqual(self.app.text(), "00:00.000")
        self.assertEqual(self.app.rect(self.app.display), (x, y, 237, 35))
        self.assertEqual(self.app.rect(self.app.start), (x + 2, y + 40, 75, 25))
        self.assertEqual(self.app.rect(self.app.stop), (x + 80, y + 40, 75, 25))
        self.assertEqual(self.app.rect(self.app.reset), (x + 158, y + 40, 75, 25))
        self.save(self.app.window_picture(), "window-start")

    def test_screen_reader_names(self):
        self.assertEqual(self.app.display.getRole(), pyatspi.ROLE_LABEL)
        self.assertEqual(self.app.display.description, "Elapsed time")
        for button in (self.app.start, self.app.stop, self.app.reset):
            self.assertTrue(button.description, button.name)
            self.assertRegex(button.description, r"^[A-Za-z ,]+$")

    def in_window(self, node):
        x, y, width, height = self.app.rect(node)
        window_x, window_y, _, _ = self.app.geometry()
        return x - window_x, y - window_y, width, height

    def test_resize_stretches_the_display(self):
        buttons = [self.in_window(b) for b in (self.app.start, self.app.stop, self.app.reset)]
        # The window may move as it grows (sway keeps a floating window's centre).
        self.app.resize(400, 120)
        wait_until(lambda: self.in_window(self.app.display) == (0, 0, 400, 35), what="the display to stretch")
        self.assertEqual([self.in_window(b) for b in (self.app.start, self.app.stop, self.app.reset)], buttons)
        self.assertEqual(self.showing_scroll_bars(), 0)
        self.save(self.app.window_picture(), "window-wide")

    def test_small_window_scrolls(self):
        self.app.resize(150, 50)
        wait_until(lambda: self.showing_scroll_bars() == 2, what="two scroll bars")
        self.assertEqual(self.app.rect(self.app.start)[2:], (75, 25))
        self.save(self.app.window_picture(), "window-small")

    def showing_scroll_bars(self):
        return len(self.app.find_all(lambda node: node.getRole() == pyatspi.ROLE_SCROLL_BAR
                                     and node.getState().contains(pyatspi.STATE_SHOWING)))

    def test_close_while_counting_exits_with_zero(self):
        self.app.click(self.app.start)
        self.assertCounting()
        self.app.request_close()
        self.assertEqual(self.app.process.wait(timeout=10), 0)
        self.assertEqual(self.stderr(), "", "nothing is printed along the way")


class CountingTest(StopwatchTestCase):
    def test_start_stop_resume_reset_restart(self):
        app = self.app
        start = started(app.click(app.start), app.text)
        time.sleep(1.2)
        stop = app.click(app.stop)
        frozen = self.assertShowsInterval(start, stop)
        self.save(app.display_picture(), "display-stopped")

        # Stopped: the display keeps its text while the timer goes on ticking.
        time.sleep(0.5)
        self.assertEqual(milliseconds(app.text()), frozen)

        # Stop again resumes from the frozen value; Reset while counting does
        # nothing; restyling while counting leaves the count alone.
        resume = started(app.click(app.stop), app.text, frozen)
        self.assertCounting()
        app.click(app.reset)
        app.click(app.display, LEFT)
        app.click(app.display, RIGHT)
        self.assertCounting()
        time.sleep(0.3)
        stop = app.click(app.stop)
        self.assertShowsInterval(resume, stop, plus=frozen)

        # Reset while stopped shows zero; Start then counts from zero.
        app.click(app.reset)
        wait_until(lambda: app.text() == "00:00.000", what="zero")
        time.sleep(0.2)
        self.assertEqual(app.text(), "00:00.000")
        start = started(app.click(app.start), app.text)
        time.sleep(0.4)
        stop = app.click(app.stop)
        self.assertShowsInterval(start, stop)

        self.assertEqual(app.stop.name, "Стоп")

    def test_two_quick_clicks_on_stop_keep_the_count(self):
        # Both clicks may be handled before the next tick: stop and resume.
        app = self.app
        start = started(app.click(app.start), app.text)
        time.sleep(0.5)
        app.session.double_click(app.centre(app.stop))
        self.assertCounting()
        stop = app.click(app.stop)
        self.assertShowsInterval(start, stop)

    def test_keyboard(self):
        app = self.app
        wait_until(lambda: app.focused(app.start), what="focus on Start")
        start = started(self.server.key("space"), app.text)
        self.assertCounting()
        self.server.key("Tab")
        wait_until(lambda: app.focused(app.stop), what="focus on Stop")
        stop = self.server.key("space")
        self.assertShowsInterval(start, stop)
        self.server.key("Tab")
        wait_until(lambda: app.focused(app.reset), what="focus on Reset")
        self.server.key("space")
        wait_until(lambda: app.text() == "00:00.000", what="zero")
        self.server.key("Tab")
        wait_until(lambda: app.focused(app.start), what="focus back on Start")
        self.server.key("Tab", modifiers=["Shift_L"])
        wait_until(lambda: app.focused(app.reset), what="focus back on Reset")

    def announcements(self):
        """The display's texts as a screen reader is told them, from now on:
        its name, read as each announcement arrives."""
        announced = []

        def listener(event):
            if event.source == self.app.display:
                announced.append(event.source.name)

        kind = "object:property-change:accessible-name"
        pyatspi.Registry.registerEventListener(listener, kind)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, listener, kind)
        return announced

    def test_holding_space_on_a_button_clicks_it_once_on_release(self):
        app = self.app
        switches = self.announcements()
        app.click(app.start)
        self.assertCounting()
        self.server.key("Tab")
        wait_until(lambda: app.focused(app.stop), what="focus on Stop")
        settle(0.3)
        switches.clear()
        # Long enough for the key to repeat many times.
        self.server.key_down("space")
        settle(2.0)
        self.assertEqual(switches, [], "a held key clicks nothing until it is let go")
        self.server.key_up("space")
        wait_until(lambda: switches, timeout=5, what="the click on release")
        settle(0.5)
        self.assertEqual(len(switches), 1, switches)

    def test_announces_starts_stops_and_resets_not_ticks(self):
        app = self.app
        announced = self.announcements()

        def announcements_after(action, expected):
            announced.clear()
            action()
            if expected:
                wait_until(lambda: len(announced) >= expected, timeout=5, what="the announcement")
            # And no more than that.
            settle(0.6)
            self.assertEqual(len(announced), expected, announced)

        announcements_after(lambda: app.click(app.start), 1)
        announcements_after(lambda: app.click(app.start), 0)
        announcements_after(lambda: app.click(app.reset), 0)
        announcements_after(lambda: app.click(app.stop), 1)
        announcements_after(lambda: app.click(app.reset), 1)


    def test_the_last_announcement_is_the_time_shown(self):
        # At Stop the display shows the frozen time at once, and the
        # announcement names it; a Reset right after it, within a frame,
        # is announced as zero.
        app = self.app
        announced = self.announcements()
        for round_ in range(5):
            app.click(app.start)
            time.sleep(0.2 + round_ * 0.013)
            announced.clear()
            app.click(app.stop)
            shown = app.settled_text()
            wait_until(lambda: announced[-1:] == [shown], timeout=5, what="the stop's announcement")
            settle(0.2)
            self.assertEqual(announced[-1:], [shown], "the stop")
            app.click(app.start)
            time.sleep(0.1)
            announced.clear()
            app.click(app.stop)
            app.click(app.reset)
            wait_until(lambda: app.text() == "00:00.000" and announced[-1:] == ["00:00.000"], timeout=5,
                       what="zero, shown and announced")
            settle(0.3)
            self.assertEqual(app.text(), "00:00.000")
            self.assertEqual(announced[-1:], ["00:00.000"], "a reset right after a stop")


class LookTest(StopwatchTestCase):
    def pictures_after_releases(self, button, count):
        return pictures_after_releases(lambda: self.app.click(self.app.display, button),
                                       self.app.display_picture, count)

    def test_left_releases_cycle_nine_frames(self):
        pictures = self.pictures_after_releases(LEFT, 9)
        for index, picture in enumerate(pictures):
            self.save(picture, f"frame-{index}")
        self.assertEqual(pictures[9], pictures[0], "nine releases bring the raised box back")
        distinct = {picture.tobytes() for picture in pictures[:9]}
        self.assertEqual(len(distinct), 9, "every frame style looks different")

    def test_right_releases_cycle_three_segment_styles(self):
        pictures = self.pictures_after_releases(RIGHT, 3)
        for index, picture in enumerate(pictures):
            self.save(picture, f"segments-{index}")
        self.assertEqual(pictures[3], pictures[0])
        self.assertEqual(len({picture.tobytes() for picture in pictures[:3]}), 3)

    def test_middle_button_and_a_press_alone_change_nothing(self):
        before = self.app.display_picture()
        self.app.click(self.app.display, MIDDLE)
        self.server.move(self.app.centre(self.app.display))
        self.server.press(LEFT)
        time.sleep(0.3)
        self.assertEqual(self.app.display_picture(), before)
        self.server.release(LEFT)
        wait_until(lambda: self.app.display_picture() != before, timeout=3, what="the release to restyle")

    def test_modifiers_and_position_do_not_matter(self):
        x, y, width, height = self.app.rect(self.app.display)
        pictures = [self.app.display_picture()]
        for point, modifier in (((x + 3, y + 3), "Shift_L"), ((x + width - 4, y + height - 4), "Control_L")):
            self.server.move(point)
            self.server.key_down(modifier)
            self.server.press(LEFT)
            self.server.release(LEFT)
            self.server.key_up(modifier)
            previous = pictures[-1]
            wait_until(lambda: self.app.display_picture() != previous, timeout=3, what="a restyle")
            time.sleep(0.05)
            pictures.append(self.app.display_picture())
        self.assertEqual(len({p.tobytes() for p in pictures}), 3)


class QtTextsTest(unittest.TestCase):
    """Qt's own texts, which the program does not write, come in the user's
    language from Qt's translations: here the menu of a scroll bar. Qt
    keeps popup menus out of the application's accessible tree; the menu is
    found by the event that tells it is showing."""

    def scroll_bar_menu(self, language):
        menus = []

        def listener(event):
            if event.source is not None and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
                menus.append(event.source)

        with ProgramWindow(SESSION, PROGRAM, env={**program_environment(), "LC_ALL": language}) as app:
            app.resize(150, 50)
            bar = wait_until(lambda: app._find(lambda node: node.getRole() == pyatspi.ROLE_SCROLL_BAR
                                               and node.getState().contains(pyatspi.STATE_SHOWING)),
                             what="a scroll bar")
            pyatspi.Registry.registerEventListener(listener, "object:state-changed:showing")
            try:
                app.click(bar, RIGHT)

                def names():
                    pump_events()
                    return [item.name for menu in menus for item in menu if item is not None and item.name]
                return wait_until(names, what="the scroll bar's menu")
            finally:
                pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:showing")

    def test_in_the_users_language(self):
        for language, scroll_here in (("ru_RU.UTF-8", "Прокрутить сюда"), ("C.UTF-8", "Scroll here")):
            with self.subTest(language=language):
                self.assertIn(scroll_here, self.scroll_bar_menu(language))


class OddServerTest(unittest.TestCase):
    """X servers unlike the usual one: the program starts, counts and ends
    as on any other."""

    def setUp(self):
        if PLATFORM != "x11":
            self.skipTest("X servers")

    def start_and_stop(self, server):
        with ProgramWindow(server, PROGRAM, env=program_environment()) as app:
            app.click(app.start)
            first = milliseconds(app.text())
            wait_until(lambda: milliseconds(app.text()) >= first + 50, timeout=5, what="the count to advance")
            app.click(app.stop)
            frozen = app.settled_text()
            time.sleep(0.2)
            self.assertEqual(app.text(), frozen)
            app.request_close()
            self.assertEqual(app.process.wait(timeout=10), 0)

    def test_a_server_without_the_keyboard_extension(self):
        with XServer(hidden_extensions=["XKEYBOARD"]) as server:
            self.start_and_stop(server)

    def test_a_held_key_repeats_as_presses_alone(self):
        # The program asks the server for detectable auto-repeat: a held
        # key repeats as presses, and its one release comes when it is let
        # go, so that Qt cannot take a repeat for a click.
        with XServer(proxied=True) as server, ProgramWindow(server, PROGRAM, env=program_environment()) as app:
            wait_until(lambda: app.focused(app.start), what="focus on Start")
            events = server.proxy.key_events
            events.clear()
            server.key_down("space")
            wait_until(lambda: events.count(KEY_PRESS) >= 10, what="the held key to repeat")
            server.key_up("space")
            wait_until(lambda: KEY_RELEASE in events, what="the key's release")
            self.assertEqual(events.count(KEY_RELEASE), 1, "releases while the key was held")
            self.assertEqual(events[-1], KEY_RELEASE)

    def test_an_8_bit_screen(self):
        with XServer(depth=8) as server:
            self.start_and_stop(server)

    def test_the_window_fits_a_small_screen(self):
        # Where the designed place would put part of the window off the
        # screen, it moves only as far as it must; where even its corner is
        # off every screen (400 × 200), it moves onto the primary one.
        for width, height, scale, expected in ((1280, 800, 1, (485, 290)), (640, 480, 1, (403, 290)),
                                               (1280, 800, 2, (806, 580)), (700, 320, 1, (463, 253)),
                                               (400, 200, 1, (163, 133))):
            with self.subTest(screen=(width, height), scale=scale), XServer(width=width, height=height) as server, \
                    ProgramWindow(server, PROGRAM, env={**program_environment(), "QT_SCALE_FACTOR": str(scale)}) as app:
                self.assertEqual(app.geometry(), (*expected, 237 * scale, 67 * scale))


class RenderingTest(unittest.TestCase):
    """The window looks the same, to the pixel, on Wayland as on X11, at a
    device pixel ratio of 1 and of 2 (an output scale on Wayland, Qt's scale
    factor on X11)."""

    def picture(self, session, env):
        # The pointer stays off the window: a hovered button looks different.
        session.move((0, 0))
        with ProgramWindow(session, PROGRAM, env={**program_environment(), **env}) as app:
            wait_until(lambda: app.focused(app.start), what="focus on Start")
            # Once the focused button is drawn as such.
            return settled(lambda: app.window_picture(), quiet=0.3)

    def test_pixels_equal_the_x11_rendering(self):
        if PLATFORM != "wayland":
            self.skipTest("compares the Wayland rendering with the X11 one")
        for scale in (1, 2):
            with self.subTest(device_pixel_ratio=scale):
                with XServer(width=2560, height=1600) as x11:
                    expected = self.picture(x11, {"QT_SCALE_FACTOR": str(scale)})
                if scale == 1:
                    shown = self.picture(SESSION, {})
                else:
                    with WaylandSession(scale=scale) as wayland:
                        shown = self.picture(wayland, {})
                self.assertEqual(shown.size, (237 * scale, 67 * scale))
                if ARTIFACTS:
                    shown.save(os.path.join(ARTIFACTS, f"wayland-dpr{scale}.png"))
                    expected.save(os.path.join(ARTIFACTS, f"x11-dpr{scale}.png"))
                self.assertEqual(shown.tobytes(), expected.tobytes())


# What Qt's Wayland plugin maps when it sets up its EGL client buffer
# integration: Mesa's EGL and its software renderer.
# libwayland's log names an object wl_surface@12 up to 1.22, wl_surface#12
# since 1.23.
SURFACE_COMMIT = re.compile(rb"-> wl_surface[@#][0-9]+\.commit\(\)")
DECORATION_REQUEST = re.compile(rb"-> zxdg_decoration_manager_v1[@#][0-9]+\.get_toplevel_decoration\(")
EGL_DRIVER = re.compile(r"_dri\.so|libEGL_mesa|libLLVM|wayland-egl")


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split(maxsplit=5)[5].strip() for line in maps if len(line.split(maxsplit=5)) == 6}


def decorated(pid):
    """Whether Qt draws the window's title bar: its decoration plugin."""
    return any("bradient" in path for path in mapped_files(pid))


class DecorationTest(unittest.TestCase):
    """Where the compositor decorates windows (sway), Qt draws no title bar
    and loads no EGL (which Qt 6.4 would, to ask its own question); where
    it does not (weston), the window keeps Qt's title bar; a user's own
    setting wins on either."""

    def setUp(self):
        if PLATFORM != "wayland":
            self.skipTest("Wayland compositors")

    def loaded(self, session, env=None):
        with ProgramWindow(session, PROGRAM, env={**program_environment(), **(env or {})}) as app:
            wait_until(lambda: app.focused(app.start), what="focus on Start")
            return app.process.pid, mapped_files(app.process.pid), decorated(app.process.pid)

    def test_a_compositor_that_decorates_gets_no_egl(self):
        pid, files, title_bar = self.loaded(SESSION)
        self.assertEqual(sorted(path for path in files if EGL_DRIVER.search(path)), [])
        self.assertFalse(title_bar)

    def asked_and_loaded(self, env):
        """How many windows asked the compositor about their decorations, and
        the files the program mapped."""
        with tempfile.TemporaryFile() as log:
            environment = {**program_environment(), "WAYLAND_DEBUG": "client", **env}
            with ProgramWindow(SESSION, PROGRAM, env=environment, stderr=log) as app:
                wait_until(lambda: app.focused(app.start), what="focus on Start")
                files = mapped_files(app.process.pid)
            log.seek(0)
            return sum(1 for line in log if DECORATION_REQUEST.search(line)), files

    def test_the_users_setting_wins(self):
        # Beside Qt's window, the program asks once itself, unless the user
        # has decided: then it asks nothing and leaves the setting to Qt.
        # Told to decorate, Qt 6.4 asks its own question through EGL, which
        # it loads for that (6.8 no longer does); sway then draws the
        # decorations (it tells Qt it does).
        asked_by_both, _ = self.asked_and_loaded({})
        asked, files = self.asked_and_loaded({"QT_WAYLAND_DISABLE_WINDOWDECORATION": "0"})
        self.assertEqual(asked, asked_by_both - 1)
        if QT_VERSION < (6, 8):
            self.assertTrue(any(EGL_DRIVER.search(path) for path in files))

    def run_on_weston(self, weston, env):
        environment = session_environment(weston, {**program_environment(), **env})
        process = subprocess.Popen([PROGRAM], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: decorated(process.pid), what="Qt's title bar")
            # Once the window is drawn, and its title bar has its final look
            # (active or not).
            wait_until(lambda: window_around_the_display(weston.screenshot()), timeout=30,
                       what="the window's display in the screenshot")
            return settled(lambda: window_around_the_display(weston.screenshot()), quiet=0.5)
        finally:
            process.kill()
            process.wait(timeout=10)

    def test_a_compositor_that_does_not_decorate_keeps_the_title_bar(self):
        # The window as Qt draws it when nobody chooses (a user's "0"), and as
        # the program leaves it: the same title bar, to the pixel.
        with WestonSession() as weston:
            as_qt_draws_it = self.run_on_weston(weston, {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "0"})
            shown = self.run_on_weston(weston, {})
        if ARTIFACTS:
            shown.save(os.path.join(ARTIFACTS, "weston-window.png"))
        self.assertEqual(shown.tobytes(), as_qt_draws_it.tobytes())

    def test_a_compositor_that_leaves_decorations_to_the_client_gets_the_title_bar(self):
        # xdg-decoration offered, and every window answered "client side":
        # the window has Qt's title bar, and its client area keeps its size,
        # as where the protocol is not offered at all.
        with WestonSession() as weston:
            as_qt_draws_it = self.run_on_weston(weston, {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "0"})
            with DecorationProxy(weston.wayland_socket, os.path.join(weston.runtime, "wayland-proxy")) as proxy:
                shown = self.run_on_weston(weston, {"WAYLAND_DISPLAY": proxy.path})
                buffers = sorted(set(proxy.buffer_sizes))
        if ARTIFACTS:
            shown.save(os.path.join(ARTIFACTS, "weston-client-side-window.png"))
        self.assertIn((237 + 6, 67 + 33), buffers)
        # Qt's title bar centres the title by a width it measures anew after
        # its first paint, so a title bar painted twice (here: at the size
        # that was taken back, then at the window's own) sets it a few pixels
        # to the left: the title's strip is left out.
        self.assertEqual(without_title(shown).tobytes(), without_title(as_qt_draws_it).tobytes())


    def test_a_compositor_that_decorates_only_when_asked_or_answers_oddly_gets_the_title_bar(self):
        # Asked neutrally, a compositor that decorates only windows that ask
        # for it answers "client side", and one that answers a mode the
        # protocol lacks does not decorate either: the program leaves the
        # decorations to Qt, whose window has its title bar.
        with WestonSession() as weston:
            as_qt_draws_it = self.run_on_weston(weston, {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "0"})
            for name, answer in (("decorates when asked", as_asked), ("a mode the protocol lacks", unknown_mode)):
                with self.subTest(name), \
                        DecorationProxy(weston.wayland_socket, os.path.join(weston.runtime, "wayland-proxy"),
                                        answer=answer) as proxy:
                    shown = self.run_on_weston(weston, {"WAYLAND_DISPLAY": proxy.path})
                    self.assertEqual(without_title(shown).tobytes(), without_title(as_qt_draws_it).tobytes())

    def test_a_compositor_that_never_answers_the_question_gets_the_title_bar(self):
        # xdg-decoration offered, and the program's question, its first
        # window, never answered: the program waits no longer than its
        # deadline and leaves the decorations to Qt, whose own window is
        # answered "client side" and so has Qt's title bar.
        with WestonSession() as weston:
            as_qt_draws_it = self.run_on_weston(weston, {"QT_WAYLAND_DISABLE_WINDOWDECORATION": "0"})
            with DecorationProxy(weston.wayland_socket, os.path.join(weston.runtime, "wayland-proxy"),
                                 stalls_first_window=True) as proxy:
                shown = self.run_on_weston(weston, {"WAYLAND_DISPLAY": proxy.path})
        if ARTIFACTS:
            shown.save(os.path.join(ARTIFACTS, "weston-unanswered-question.png"))
        self.assertEqual(without_title(shown).tobytes(), without_title(as_qt_draws_it).tobytes())


def without_title(window):
    """A window as window_around_the_display gives it, with the strip of the
    title bar between the icon and the buttons blanked."""
    blanked = window.copy()
    blanked.paste((255, 0, 255), (30, 0, 170, 30))
    return blanked


def window_around_the_display(screen):
    """The window's client area, found by the display's black inside (the
    only black below weston's panel, 2 px inside the client area's corner),
    and the 30 px above it, where a title bar goes; None while no display
    showing a time is drawn (weston's first pictures, on a busy machine,
    are black all over)."""
    panel = 40
    below = screen.crop((0, panel, *screen.size))
    box = Image.eval(below.convert("L"), lambda value: 255 if value == 0 else 0).getbbox()
    if not box:
        return None
    left, top = box[0] - 2, panel + box[1] - 2
    if not segments.read(screen.crop((left, top, left + 237, top + 35))):
        return None
    return screen.crop((left, top - 30, left + 237, top + 67))


class SilentCompositor:
    """A Wayland socket that takes connections and never answers, as a
    stopped compositor or a stalled forwarding does."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kavrelotin-silent-")
        self.path = os.path.join(self.folder, "wayland-silent")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen()
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                self.connections.append(self.listener.accept()[0])
            except OSError:
                return

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.listener.close()
        for connection in self.connections:
            connection.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class StartupTest(unittest.TestCase):
    """The program starts where a plain Qt program starts: on a connection
    a launcher hands it, and on the platform the user chose, without waiting
    on a compositor it was not told to use."""

    def setUp(self):
        if PLATFORM != "wayland":
            self.skipTest("Wayland connections")

    def test_a_connection_handed_over_by_a_launcher(self):
        # The launcher connects, and passes the connection on in
        # WAYLAND_SOCKET, with no WAYLAND_DISPLAY; the compositor takes the
        # launcher for the window's owner.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.connect(SESSION.wayland_socket)
            environment = {**program_environment(), "WAYLAND_DISPLAY": None,
                           "WAYLAND_SOCKET": str(connection.fileno())}
            with ProgramWindow(SESSION, PROGRAM, env=environment, pass_fds=(connection.fileno(),),
                               window_owner=os.getpid()) as app:
                connection.close()
                app.click(app.start)
                assert_counting(app.text)
                app.request_close()
                self.assertEqual(app.process.wait(timeout=10), 0)

    def test_another_platform_never_waits_on_the_compositor(self):
        with SilentCompositor() as silent:
            # Named on the command line, Qt's way and as --help writes it.
            environment = {**program_environment(), "WAYLAND_DISPLAY": silent.path, "XDG_SESSION_TYPE": "wayland",
                           "QT_QPA_PLATFORM": None}
            with XServer() as x11:
                for option in ("-platform", "--platform"):
                    with self.subTest(option=option), \
                            ProgramWindow(x11, PROGRAM, env=environment, arguments=(option, "xcb")) as app:
                        app.request_close()
                        self.assertEqual(app.process.wait(timeout=10), 0)
            process = subprocess.Popen([PROGRAM, "-platform", "offscreen"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       env=session_environment(x11, {**environment, "DISPLAY": None}))
            try:
                time.sleep(1.5)
                self.assertIsNone(process.poll(), "the program ended")
            finally:
                process.kill()
                process.wait(timeout=10)
            self.assertEqual(len(silent.connections), 0, "the program connected to the compositor")


class ClosingTest(unittest.TestCase):
    """Closed by the compositor, the program exits with 0 whatever the
    compositor does next."""

    def setUp(self):
        if PLATFORM != "wayland":
            self.skipTest("Wayland compositors")

    def test_a_compositor_that_falls_silent_once_it_has_closed_the_window(self):
        # The program makes a round trip to the compositor as it exits; one
        # that never answers keeps it no longer than the round trip's
        # deadline, half a second.
        with WestonSession() as weston, \
                DecorationProxy(weston.wayland_socket, os.path.join(weston.runtime, "wayland-proxy")) as proxy:
            environment = session_environment(weston, {**program_environment(), "WAYLAND_DISPLAY": proxy.path})
            process = subprocess.Popen([PROGRAM], env=environment, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: window_around_the_display(weston.screenshot()), timeout=30,
                           what="the window's display in the screenshot")
                proxy.close_windows_and_fall_silent()
                self.assertEqual(process.wait(timeout=10), 0)
            finally:
                process.kill()
                process.wait(timeout=10)


class FrameRateTest(unittest.TestCase):
    """While counting, the display is repainted once per frame of its screen:
    never more often than the refresh rate, and at least 95 % of it, and it
    follows a change of rate. On Wayland every repaint the compositor sees is
    a commit of the window's surface, which the client's protocol log shows."""

    SECONDS = 2.0

    @staticmethod
    def commits(log):
        log.seek(0)
        return sum(1 for line in log if SURFACE_COMMIT.search(line))

    def test_repaints_follow_the_refresh_rate(self):
        if PLATFORM != "wayland":
            self.skipTest("counts the surface commits of a Wayland client")
        with WaylandSession(refresh=60) as session, tempfile.TemporaryFile() as log:
            env = {**program_environment(), "WAYLAND_DEBUG": "client"}
            with ProgramWindow(session, PROGRAM, env=env, stderr=log) as app:
                app.click(app.start)
                for hertz in (60, 30, 144):
                    session.set_refresh_rate(hertz)
                    time.sleep(0.5)  # a few frames for the new rate to arrive
                    before, started = self.commits(log), time.monotonic()
                    time.sleep(self.SECONDS)
                    after, took = self.commits(log), time.monotonic() - started
                    rate = (after - before) / took
                    print(f"  output at {hertz} Hz: {rate:.1f} repaints/s ({rate / hertz:.1%})", file=sys.stderr)
                    # One frame more may fall into the measured stretch.
                    self.assertLessEqual(after - before, hertz * took + 1)
                    self.assertGreaterEqual(rate, 0.95 * hertz)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


class EnduranceTest(StopwatchTestCase):
    CLICKS = int(os.environ.get("KAVRELOTIN_ENDURANCE_CLICKS", "3000"))
    # Clicks a second: some ten times what the quickest hand manages, and
    # four times a fast key repeat. Unpaced, the harness sent 1000 to 5000
    # a second, faster than the window takes them off its connection: on
    # Wayland its memory grew with the backlog (by 1.5 to 3.2 MiB over
    # 15,000 clicks; paced, by 0.2 MiB over 6,000), and a client that far
    # behind is what libwayland-server 1.21 disconnects ("The Wayland
    # connection broke").
    RATE = 200

    def random_clicks(self, count, generator):
        targets = [(self.app.start, LEFT), (self.app.stop, LEFT), (self.app.reset, LEFT),
                   (self.app.display, LEFT), (self.app.display, RIGHT), (self.app.display, MIDDLE)]
        points = [(self.app.centre(node), button) for node, button in targets]
        due = time.monotonic()
        for _ in range(count):
            point, button = generator.choice(points)
            self.server.click(point, button)
            due += 1 / self.RATE
            time.sleep(max(0.0, due - time.monotonic()))

    def test_thousands_of_clicks_leave_it_responsive_and_memory_flat(self):
        generator = random.Random(7)
        pid = self.app.process.pid
        self.random_clicks(200, generator)
        time.sleep(0.5)
        before = resident_kib(pid)
        began = time.monotonic()
        self.random_clicks(self.CLICKS, generator)
        took = time.monotonic() - began
        time.sleep(0.5)
        after = resident_kib(pid)
        print(f"  {self.CLICKS} clicks in {took:.1f} s; resident memory {before} KiB before, {after} KiB after"
              f" ({after - before:+d} KiB)", file=sys.stderr)

        # Still responsive: stop it if it counts, reset, and count afresh.
        first = self.app.text()
        time.sleep(0.1)
        if self.app.text() != first:
            self.app.click(self.app.stop)
            self.app.settled_text()
        self.app.click(self.app.reset)
        wait_until(lambda: self.app.text() == "00:00.000", what="zero")
        time.sleep(0.05)
        start = started(self.app.click(self.app.start), self.app.text)
        time.sleep(0.3)
        stop = self.app.click(self.app.stop)
        self.assertShowsInterval(start, stop)

        # AddressSanitizer keeps freed memory in quarantine, so there the
        # figure says nothing about leaks.
        if not SANITIZED:
            self.assertLess(after - before, 2048, "resident memory grew by more than 2 MiB")
        self.app.request_close()
        self.assertEqual(self.app.process.wait(timeout=10), 0)


def main():
    global PROGRAM, ARTIFACTS, SANITIZED, PLATFORM, QT_VERSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--platform", choices=sorted(SESSIONS), default="x11")
    parser.add_argument("--artifacts")
    parser.add_argument("--sanitized", action="store_true", help="the program is built with AddressSanitizer")
    parser.add_argument("--qt-version", required=True, help="the version of the Qt the program links")
    parser.add_argument("--leave-out", action="append", default=[], metavar="CASE",
                        help="a test case class not to run, where no names are given")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    SANITIZED = args.sanitized
    PLATFORM = args.platform
    QT_VERSION = tuple(int(part) for part in args.qt_version.split("."))
    if args.artifacts:
        ARTIFACTS = args.artifacts
        os.makedirs(ARTIFACTS, exist_ok=True)
    cases = [name for name, value in globals().items()
             if isinstance(value, type) and issubclass(value, unittest.TestCase)
             and value.__module__ == __name__ and name not in args.leave_out]
    unittest.main(argv=[sys.argv[0]] + rest, defaultTest=cases, verbosity=2)


if __name__ == "__main__":
    main()
