# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""The real stopwatch in a real window session: X11 (Xvfb) or Wayland (a
headless sway, see wayland.py).

Each session gives real pointer and keyboard input, its own pixels for
screenshots and control of the program's window; AT-SPI (the Linux
accessibility bus) reads back what the window says on both. Run it inside a
private D-Bus session (dbus-run-session), which carries the accessibility bus.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib
from PIL import Image
from Xlib import X, XK, display as xdisplay, error as xerror, protocol
from Xlib.ext import xtest

from xproxy import ExtensionHidingProxy, display_numbers

TITLE = "Kavrelotin 1.0"
TIME_TEXT = re.compile(r"^(\d\d)\D?(\d\d)\.(\d\d\d)$")
LEFT, MIDDLE, RIGHT = 1, 2, 3


# The deadlines are set for a machine that has the program's window on the
# accessibility bus within STARTUP seconds of its start. A suite that has
# measured a slower start here (pace_by_startup) stretches every deadline by
# as much, so that a busy machine makes the cases slow, not failed.
STARTUP = 1.0
PACE = 1.0


def pace_by_startup(seconds):
    """Sets the pace of every later deadline from a measured start-up time."""
    global PACE
    PACE = max(1.0, seconds / STARTUP)


def wait_until(condition, timeout=10.0, interval=0.01, what="condition"):
    """Polls until condition() returns something true, and returns it; the
    deadline is timeout seconds at this machine's pace."""
    deadline = time.monotonic() + timeout * PACE
    while True:
        pump_events()
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what} ({timeout * PACE:.0f} s)")
        time.sleep(interval)


def pump_events():
    """Delivers pending AT-SPI events to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def settled(read, quiet=0.06, timeout=10.0):
    """What read() returns once it has stopped changing for quiet seconds."""
    return settled_reading(read, quiet, timeout)[0]


def settled_reading(read, quiet=0.06, timeout=10.0):
    """What read() returns once it has stopped changing for quiet seconds,
    and the monotonic time by which it was first read."""
    deadline = time.monotonic() + timeout
    previous, seen = read(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(quiet)
        current = read()
        if current == previous:
            return current, seen
        previous, seen = current, time.monotonic()
    raise TimeoutError("the display kept changing")


def session_environment(session, extra=None):
    """This process's environment for a program of the session: the display
    variables of another session taken out, the session's own put in, then
    extra's (a None takes one out)."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    environment.update(session.environment())
    environment.update(extra or {})
    # None in extra takes a variable out.
    return {key: value for key, value in environment.items() if value is not None}


def read_line(descriptor, timeout, what):
    """A line a child process writes to a pipe, within timeout seconds."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([descriptor], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(descriptor, 64) if ready else b""
        if not chunk:
            raise RuntimeError(f"no {what} within {timeout} s" if not ready else f"no {what}: the pipe closed")
        data += chunk
    return data.decode().strip()


def milliseconds(text):
    """The elapsed time a display text stands for, minutes and below."""
    match = TIME_TEXT.match(text or "")
    if not match:
        raise ValueError(f"not a time text: {text!r}")
    minutes, seconds, millis = (int(part) for part in match.groups())
    return (minutes * 60 + seconds) * 1000 + millis


class AccessibilityBus:
    """The AT-SPI bus of the surrounding D-Bus session, for programs of any
    window session."""

    def __init__(self, timeout=60.0):
        # The bus's socket goes into the runtime folder, at one name: each
        # bus has a folder of its own, or another test run's bus would take
        # that name, and this run's programs would connect to that bus.
        self.runtime = tempfile.mkdtemp(prefix="kavrelotin-at-spi-")
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env={**os.environ, "XDG_RUNTIME_DIR": self.runtime},
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self._wait_until_ready(timeout)
        except BaseException:
            self.close()
            raise

    def _wait_until_ready(self, timeout):
        """Returns once the bus has its registry. An AT-SPI client that asks
        for the bus before the launcher has taken its name takes the session
        bus for it instead, for as long as it lives, and never sees a
        program: on a busy machine, the first look of this process, or a
        program's start, could come before."""
        session = Gio.bus_get_sync(Gio.BusType.SESSION)

        def call(bus, name, path, interface, method, arguments, reply, flags=Gio.DBusCallFlags.NONE):
            return bus.call_sync(name, path, interface, method, arguments, GLib.VariantType(reply), flags,
                                 int(timeout * 1000), None).unpack()

        def address():
            try:
                # Not started by D-Bus: the launcher started above is the one.
                return call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)",
                            Gio.DBusCallFlags.NO_AUTO_START)[0]
            except GLib.Error:
                if self.launcher.poll() is not None:
                    raise RuntimeError(f"at-spi-bus-launcher ended with {self.launcher.returncode}") from None
                return None

        bus = Gio.DBusConnection.new_for_address_sync(
            wait_until(address, timeout=timeout, what="the accessibility bus's address"),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            # The bus starts its registry on the first request for it.
            call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
                 GLib.Variant("(su)", ("org.a11y.atspi.Registry", 0)), "(u)")
        finally:
            bus.close_sync(None)

    def close(self):
        self.launcher.terminate()
        self.launcher.wait(timeout=10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class XWindow:
    """A top-level window on an X server."""

    def __init__(self, server, window):
        self.server = server
        self.window = window

    def title(self):
        return self.window.get_wm_name()

    def geometry(self):
        geometry = self.window.get_geometry()
        origin = self.window.translate_coords(self.server.root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def resize(self, width, height):
        self.window.configure(width=width, height=height)
        self.server.x.sync()

    def request_close(self):
        """Asks the window to close, as a window manager's close button does."""
        x = self.server.x
        event = protocol.event.ClientMessage(
            window=self.window, client_type=x.intern_atom("WM_PROTOCOLS"),
            data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        x.sync()


class Session:
    """Input sequences built from a window session's primitives: move(point),
    press(button), release(button), key_down(name) and key_up(name), each of
    which returns once the server has handled the event; release and key_up
    return (before, after) in monotonic seconds, bracketing the moment the
    event happened."""

    def click(self, point, button=LEFT):
        self.move(point)
        self.press(button)
        return self.release(button)

    def key(self, name, modifiers=()):
        """Presses and releases a key; returns the bracket of the release."""
        for modifier in modifiers:
            self.key_down(modifier)
        self.key_down(name)
        bracket = self.key_up(name)
        for modifier in reversed(modifiers):
            self.key_up(modifier)
        return bracket

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class XServer(Session):
    """An Xvfb on a free display number."""

    platform = "x11"
    # AT-SPI gives the components' places on the screen.
    accessible_extents_in_window = False

    def __init__(self, width=1280, height=800, dpi=None, depth=24, hidden_extensions=(), proxied=False):
        """hidden_extensions: names of extensions the program is told the
        server lacks (through an ExtensionHidingProxy); proxied: the program
        reaches the server through such a proxy all the same, which lists
        the key events it hands on."""
        # A held key repeats quickly, after a quarter of a second, every
        # 10 ms: keys are held for longer only on purpose.
        options = ["-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp", "-ardelay", "250",
                   "-arinterval", "10"]
        if dpi:
            options += ["-dpi", str(dpi)]
        self.proxy = None
        self.x = None
        self.runtime = None
        # None: any free number, which Xvfb picks. Xvfb says its display
        # number when it is ready; it ends at once where another server
        # holds the number asked for.
        numbers = display_numbers([None])
        for number in numbers:
            read_end, write_end = os.pipe()
            asked = [f":{number}"] if number is not None else []
            self.xvfb = subprocess.Popen(["Xvfb", *asked, "-displayfd", str(write_end), *options],
                                         pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            try:
                self.name = ":" + read_line(read_end, 10, "Xvfb's display number")
                break
            except RuntimeError:
                self.xvfb.kill()
                self.xvfb.wait(timeout=10)
                if number is None:
                    raise
                if number == numbers[-1]:
                    raise RuntimeError(f"no free X display in {numbers[0]}-{numbers[-1]}") from None
            finally:
                os.close(read_end)
        self.server_pid = self.xvfb.pid
        try:
            if hidden_extensions or proxied:
                self.proxy = ExtensionHidingProxy(f"/tmp/.X11-unix/X{self.name[1:]}",
                                                  [name.encode() for name in hidden_extensions])
            self.x = xdisplay.Display(self.name)
            self.root = self.x.screen().root
            # A desktop session gives each user a private runtime folder.
            self.runtime = tempfile.mkdtemp(prefix="kavrelotin-x11-")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.x:
            self.x.close()
        if self.proxy:
            self.proxy.close()
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def environment(self):
        """What a program needs to open its window here."""
        display = self.proxy.name if self.proxy else self.name
        return {"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": self.runtime}

    def find_window(self, pid, title):
        """The viewable top-level window of that process with that title;
        pid None takes any process's."""
        for window in self.root.query_tree().children:
            try:
                if window.get_wm_name() != title or window.get_attributes().map_state != X.IsViewable:
                    continue
                if pid is not None:
                    owner = window.get_full_property(self.x.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
                    if not owner or owner.value[0] != pid:
                        continue
            except xerror.BadWindow:  # gone while we looked
                continue
            # There is no window manager to give the new window the keyboard.
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            self.x.sync()
            return XWindow(self, window)
        return None

    # Input, through XTest.

    def move(self, point):
        xtest.fake_input(self.x, X.MotionNotify, x=int(point[0]), y=int(point[1]))
        self.x.sync()

    def press(self, button):
        xtest.fake_input(self.x, X.ButtonPress, button)
        self.x.sync()

    def release(self, button):
        before = time.monotonic()
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()
        return before, time.monotonic()

    def keycode(self, name):
        return self.x.keysym_to_keycode(XK.string_to_keysym(name))

    def double_click(self, point, button=LEFT):
        """Two clicks sent in one go, so the window reads them in one pass."""
        self.move(point)
        before = time.monotonic()
        for _ in range(2):
            xtest.fake_input(self.x, X.ButtonPress, button)
            xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()
        return before, time.monotonic()

    def key_down(self, name):
        xtest.fake_input(self.x, X.KeyPress, self.keycode(name))
        self.x.sync()

    def key_up(self, name):
        before = time.monotonic()
        xtest.fake_input(self.x, X.KeyRelease, self.keycode(name))
        self.x.sync()
        return before, time.monotonic()

    def screenshot(self, rect):
        x, y, width, height = rect
        image = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (width, height), image.data, "raw", "BGRX")


class ProgramWindow:
    """One run of the program, found in its window session and on the AT-SPI
    bus. Positions are the session's screen coordinates."""

    def __init__(self, session, program, env=None, wrapper=(), timeout=10.0, stderr=subprocess.DEVNULL,
                 arguments=(), pass_fds=(), window_owner=None):
        """wrapper: a command to run the program under, such as valgrind.
        window_owner: the process the window session takes for the window's
        owner, where another one than the program made its connection."""
        self.session = session
        environment = session_environment(session, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", **(env or {})})
        self.process = subprocess.Popen([*wrapper, program, *arguments], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=stderr, pass_fds=pass_fds)
        owner = window_owner or self.process.pid
        started = time.monotonic()
        try:
            self.window = wait_until(lambda: session.find_window(owner, TITLE), timeout=timeout,
                                     what="the window")
            self.application = wait_until(self._find_application, timeout=timeout,
                                          what="the window on the accessibility bus")
            self.display = self._find(lambda node: node.description == "Elapsed time")
            self.start, self.stop, self.reset = (
                self._find(lambda node, caption=caption: node.name == caption
                           and node.getRole() == pyatspi.ROLE_PUSH_BUTTON)
                for caption in ("Старт", "Стоп", "Отмена"))
            self.startup = time.monotonic() - started
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _find_application(self):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == self.process.pid \
                    and application.childCount > 0:
                return application
        return None

    def _find(self, predicate, node=None):
        node = node if node is not None else self.application
        if predicate(node):
            return node
        for child in node:
            if child is None:
                continue
            found = self._find(predicate, child)
            if found is not None:
                return found
        return None

    def find_all(self, predicate, node=None, found=None):
        node = node if node is not None else self.application
        found = found if found is not None else []
        if predicate(node):
            found.append(node)
        for child in node:
            if child is not None:
                self.find_all(predicate, child, found)
        return found

    # What a person sees and hears.

    def text(self):
        return self.display.name

    def settled_text(self, quiet=0.06, timeout=10.0):
        """The display's text once it has stopped changing."""
        return settled(self.text, quiet, timeout)

    def rect(self, node):
        """A component's rectangle on the screen."""
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = (0, 0)
        if self.session.accessible_extents_in_window:
            x, y, _, _ = self.geometry()
        return x + extents.x, y + extents.y, extents.width, extents.height

    def centre(self, node):
        x, y, width, height = self.rect(node)
        return x + width // 2, y + height // 2

    @staticmethod
    def focused(node):
        return node.getState().contains(pyatspi.STATE_FOCUSED)

    def click(self, node, button=LEFT):
        return self.session.click(self.centre(node), button)

    def geometry(self):
        return self.window.geometry()

    def resize(self, width, height):
        self.window.resize(width, height)

    def request_close(self):
        self.window.request_close()

    def display_picture(self):
        return self.session.screenshot(self.rect(self.display))

    def window_picture(self):
        return self.session.screenshot(self.geometry())
