# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""The real stopwatch on a real X server.

Xvfb provides the display, XTest (through python-xlib) the pointer and the
keyboard, AT-SPI (the Linux accessibility bus) reads back what the window
says, and the X server's own pixels give the screenshots. Run it inside a
private D-Bus session (dbus-run-session), which carries the accessibility bus.
"""

import os
import re
import subprocess
import time

import pyatspi
from gi.repository import GLib
from PIL import Image
from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

TITLE = "Kavrelotin 1.0"
TIME_TEXT = re.compile(r"^(\d\d)\D?(\d\d)\.(\d\d\d)$")


def wait_until(condition, timeout=10.0, interval=0.01, what="condition"):
    """Polls until condition() returns something true, and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        pump_events()
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def pump_events():
    """Delivers pending AT-SPI events to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def milliseconds(text):
    """The elapsed time a display text stands for, minutes and below."""
    match = TIME_TEXT.match(text)
    if not match:
        raise ValueError(f"not a time text: {text!r}")
    minutes, seconds, millis = (int(part) for part in match.groups())
    return (minutes * 60 + seconds) * 1000 + millis


class XServer:
    """An Xvfb on a free display number, with the accessibility bus."""

    def __init__(self, width=1280, height=800, dpi=None):
        read_end, write_end = os.pipe()
        command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                   "-nolisten", "tcp"]
        if dpi:
            command += ["-dpi", str(dpi)]
        self.xvfb = subprocess.Popen(command, pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.name
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root

    def close(self):
        self.x.close()
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait(timeout=10)

    # Input, through XTest. Each call returns once the X server has handled
    # the event, so its start and end bracket the moment the event happened.

    def move(self, point):
        xtest.fake_input(self.x, X.MotionNotify, x=int(point[0]), y=int(point[1]))
        self.x.sync()

    def press(self, button):
        xtest.fake_input(self.x, X.ButtonPress, button)
        self.x.sync()

    def release(self, button):
        """Releases a mouse button; returns (before, after) in monotonic seconds."""
        before = time.monotonic()
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()
        return before, time.monotonic()

    def click(self, point, button=1):
        self.move(point)
        self.press(button)
        return self.release(button)

    def keycode(self, name):
        return self.x.keysym_to_keycode(XK.string_to_keysym(name))

    def double_click(self, point, button=1):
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

    def key(self, name, modifiers=()):
        """Presses and releases a key; returns (before, after) of the release."""
        for modifier in modifiers:
            self.key_down(modifier)
        self.key_down(name)
        bracket = self.key_up(name)
        for modifier in reversed(modifiers):
            self.key_up(modifier)
        return bracket

    def screenshot(self, rect):
        x, y, width, height = rect
        image = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (width, height), image.data, "raw", "BGRX")


class Stopwatch:
    """One run of the program, found on the X server and on the AT-SPI bus."""

    def __init__(self, server, program, env=None, wrapper=(), timeout=10.0):
        """wrapper: a command to run the program under, such as valgrind."""
        self.server = server
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.update(env or {})
        self.process = subprocess.Popen([*wrapper, program], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = wait_until(self._find_window, timeout=timeout, what="the window")
        # There is no window manager to give the new window the keyboard.
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        server.x.sync()
        self.application = wait_until(self._find_application, timeout=timeout,
                                      what="the window on the accessibility bus")
        self.display = self._find(lambda node: node.description == "Elapsed time")
        self.start, self.stop, self.reset = (
            self._find(lambda node, caption=caption: node.name == caption
                       and node.getRole() == pyatspi.ROLE_PUSH_BUTTON)
            for caption in ("Старт", "Стоп", "Отмена"))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)

    def _find_window(self):
        for window in self.server.root.query_tree().children:
            if window.get_wm_name() == TITLE and window.get_attributes().map_state == X.IsViewable:
                pid = window.get_full_property(self.server.x.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
                if pid and pid.value[0] == self.process.pid:
                    return window
        return None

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

    def settled_text(self, quiet=0.06):
        """The display's text once it has stopped changing."""
        previous = self.text()
        while True:
            time.sleep(quiet)
            current = self.text()
            if current == previous:
                return current
            previous = current

    @staticmethod
    def rect(node):
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x, extents.y, extents.width, extents.height

    @staticmethod
    def centre(node):
        x, y, width, height = Stopwatch.rect(node)
        return x + width // 2, y + height // 2

    @staticmethod
    def focused(node):
        return node.getState().contains(pyatspi.STATE_FOCUSED)

    def click(self, node, button=1):
        return self.server.click(self.centre(node), button)

    def geometry(self):
        geometry = self.window.get_geometry()
        return geometry.x, geometry.y, geometry.width, geometry.height

    def resize(self, width, height):
        self.window.configure(width=width, height=height)
        self.server.x.sync()

    def request_close(self):
        """Asks the window to close, as a window manager's close button does."""
        x = self.server.x
        protocols = x.intern_atom("WM_PROTOCOLS")
        delete = x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        x.sync()

    def display_picture(self):
        return self.server.screenshot(self.rect(self.display))

    def window_picture(self):
        return self.server.screenshot(self.geometry())
