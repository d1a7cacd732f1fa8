# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""A real Wayland session for the stopwatch: a headless sway that the test
starts itself, real pointer and keyboard input through the compositor's
virtual-input protocols, screenshots through grim and window control through
sway's IPC.

The two input protocols (zwlr_virtual_pointer_v1, zwp_virtual_keyboard_v1)
are spoken here directly over the Wayland socket: a handful of requests.
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
from io import BytesIO

from PIL import Image

from realwindow import Session, session_environment

# Linux input event codes, which Wayland passes as they are.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # X11 numbering: left, middle, right
KEYS = {"space": 57, "Tab": 15, "Return": 28, "Escape": 1, "Shift_L": 42, "Control_L": 29}
# The compositor takes a virtual keyboard's modifier state as the client
# says it, not from its keys: the XKB masks of the modifier keys above.
MODIFIER_MASKS = {"Shift_L": 0x1, "Control_L": 0x4}

KEYMAP = b"""xkb_keymap {
    xkb_keycodes { include "evdev+aliases(qwerty)" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""


class WaylandClient:
    """Just enough of the Wayland wire protocol to bind globals, send
    requests (with file descriptors) and wait for a round trip."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        # Every read waits at most this long for the compositor.
        self.socket.settimeout(10)
        self.socket.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""
        self.globals = {}
        registry = self.new_id()
        self.send(1, 1, self.uint(registry))  # wl_display.get_registry
        self.registry = registry
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def uint(value):
        return struct.pack("<I", value)

    @staticmethod
    def int(value):
        return struct.pack("<i", value)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, sender, opcode, arguments=b"", fds=()):
        message = struct.pack("<II", sender, (8 + len(arguments)) << 16 | opcode) + arguments
        if fds:
            socket.send_fds(self.socket, [message], list(fds))
        else:
            self.socket.sendall(message)

    def roundtrip(self):
        """Returns once the compositor has handled every request sent so far."""
        callback = self.new_id()
        self.send(1, 0, self.uint(callback))  # wl_display.sync
        while True:
            sender, opcode, body = self.read_event()
            if sender == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body, 0)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                self.globals[interface] = (name, version)
            elif sender == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError(f"Wayland protocol error: {body!r}")
            elif sender == callback and opcode == 0:
                return

    def read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
            chunk = self.socket.recv(4096)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += chunk
        sender, word = struct.unpack_from("<II", self.buffer, 0)
        size = word >> 16
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        return sender, word & 0xFFFF, body

    def bind(self, interface, version):
        name, offered = self.globals[interface]
        new = self.new_id()
        self.send(self.registry, 0, self.uint(name) + self.string(interface)
                  + self.uint(min(version, offered)) + self.uint(new))
        return new


class VirtualInput:
    """A virtual pointer and keyboard on the compositor's seat."""

    def __init__(self, socket_path, width, height):
        self.client = WaylandClient(socket_path)
        self.extent = (width, height)
        seat = self.client.bind("wl_seat", 1)
        pointers = self.client.bind("zwlr_virtual_pointer_manager_v1", 1)
        keyboards = self.client.bind("zwp_virtual_keyboard_manager_v1", 1)
        self.modifiers = 0
        self.pointer = self.client.new_id()
        self.client.send(pointers, 0, self.client.uint(seat) + self.client.uint(self.pointer))
        self.keyboard = self.client.new_id()
        self.client.send(keyboards, 0, self.client.uint(seat) + self.client.uint(self.keyboard))
        with tempfile.TemporaryFile() as keymap:
            keymap.write(KEYMAP)
            keymap.flush()
            self.client.send(self.keyboard, 0, self.client.uint(1) + self.client.uint(len(KEYMAP)),
                             fds=[keymap.fileno()])
            self.client.roundtrip()

    @staticmethod
    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        c = self.client
        c.send(self.pointer, 1, c.uint(self.now()) + c.uint(int(x)) + c.uint(int(y))
               + c.uint(self.extent[0]) + c.uint(self.extent[1]))
        c.send(self.pointer, 4)  # frame
        c.roundtrip()

    def button(self, button, pressed, wait=True):
        """wait=False sends the event without waiting for the compositor;
        sync() then waits for everything sent."""
        c = self.client
        c.send(self.pointer, 2, c.uint(self.now()) + c.uint(BUTTONS[button]) + c.uint(1 if pressed else 0))
        c.send(self.pointer, 4)
        if wait:
            c.roundtrip()

    def sync(self):
        self.client.roundtrip()

    def key(self, name, pressed):
        c = self.client
        c.send(self.keyboard, 1, c.uint(self.now()) + c.uint(KEYS[name]) + c.uint(1 if pressed else 0))
        if name in MODIFIER_MASKS:
            if pressed:
                self.modifiers |= MODIFIER_MASKS[name]
            else:
                self.modifiers &= ~MODIFIER_MASKS[name]
            c.send(self.keyboard, 2, c.uint(self.modifiers) + c.uint(0) + c.uint(0) + c.uint(0))
        c.roundtrip()


class SwayWindow:
    """A window of the session, by its client's process id."""

    def __init__(self, session, pid):
        self.session = session
        self.pid = pid

    def geometry(self):
        node = self.session.window_node(self.pid)
        rect = node["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def title(self):
        return self.session.window_node(self.pid)["name"]

    def resize(self, width, height):
        self.session.command(f"[pid={self.pid}] resize set width {width} px height {height} px")

    def request_close(self):
        self.session.command(f"[pid={self.pid}] kill")


class WaylandSession(Session):
    """A headless sway, started as an unprivileged user (it refuses root),
    with one output of the given size, refresh rate and scale."""

    platform = "wayland"
    # A client does not know where its window is: AT-SPI gives the
    # components' places within the window.
    accessible_extents_in_window = True

    def __init__(self, width=1280, height=800, refresh=60, scale=1):
        self.size = (width, height)
        self.folder = tempfile.mkdtemp(prefix="kavrelotin-sway-")
        self.runtime = os.path.join(self.folder, "compositor")
        self.client_runtime = os.path.join(self.folder, "client")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.client_runtime, 0o700)
        user = "nobody" if os.getuid() == 0 else None
        if user:
            shutil.chown(self.runtime, user, "nogroup")
        config = os.path.join(self.folder, "config")
        with open(config, "w") as file:
            file.write(f"output HEADLESS-1 mode --custom {width}x{height}@{refresh}Hz position 0 0 scale {scale}\n"
                       "for_window [app_id=\".*\"] floating enable\n"
                       "default_border none\n"
                       "focus_follows_mouse no\n")
        os.chmod(self.folder, 0o755)
        os.chmod(config, 0o644)
        environment = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
                       "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        command = ["sway", "--config", config]
        if user:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command]
        self.log = open(os.path.join(self.folder, "sway.log"), "w")
        self.sway = subprocess.Popen(command, env=environment, stdout=self.log, stderr=subprocess.STDOUT)
        self.server_pid = self.sway.pid  # setpriv runs sway in its own place
        self.input = None
        try:
            deadline = time.monotonic() + 10
            while not (self._socket("wayland-1") and self._socket("sway-ipc.")):
                if self.sway.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("sway did not start; see " + self.log.name)
                time.sleep(0.02)
            self.wayland_socket = self._socket("wayland-1")
            self.ipc_socket = self._socket("sway-ipc.")
            self.input = VirtualInput(self.wayland_socket, width, height)
        except BaseException:
            self.close()
            raise
        self.pointer = (0, 0)

    def _socket(self, prefix):
        for name in os.listdir(self.runtime):
            if name.startswith(prefix) and not name.endswith(".lock"):
                return os.path.join(self.runtime, name)
        return None

    def close(self):
        if self.input:
            self.input.client.socket.close()
        if self.sway.poll() is None:
            self.sway.terminate()
        self.sway.wait(timeout=10)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def environment(self):
        """What a client of this session needs: its own runtime folder and
        the compositor's socket by its full path."""
        return {"WAYLAND_DISPLAY": self.wayland_socket, "XDG_RUNTIME_DIR": self.client_runtime,
                "QT_QPA_PLATFORM": "wayland"}

    # Sway's IPC.

    def message(self, kind, payload=""):
        result = subprocess.run(["swaymsg", "--socket", self.ipc_socket, "--raw", "--type", kind, payload],
                                check=True, capture_output=True, text=True, timeout=10)
        return json.loads(result.stdout)

    def command(self, text):
        replies = self.message("command", text)
        if not all(reply.get("success") for reply in replies):
            raise RuntimeError(f"sway refused {text!r}: {replies}")

    def window_node(self, pid):
        def walk(node):
            if node.get("pid") == pid:
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.message("get_tree"))

    def find_window(self, pid, title):
        node = self.window_node(pid)
        if node and node.get("name") == title and node["rect"]["width"] > 0:
            return SwayWindow(self, pid)
        return None

    def set_refresh_rate(self, hertz):
        width, height = self.size
        self.command(f"output HEADLESS-1 mode --custom {width}x{height}@{hertz}Hz")

    # Input through the virtual devices.

    def move(self, point):
        self.input.move(*point)
        self.pointer = point

    def press(self, button):
        self.input.button(button, True)

    def release(self, button):
        before = time.monotonic()
        self.input.button(button, False)
        return before, time.monotonic()

    def double_click(self, point, button=1):
        """Two clicks sent in one go, so the window reads them in one pass."""
        self.move(point)
        before = time.monotonic()
        for _ in range(2):
            self.input.button(button, True, wait=False)
            self.input.button(button, False, wait=False)
        self.input.sync()
        return before, time.monotonic()

    def key_down(self, name):
        self.input.key(name, True)

    def key_up(self, name):
        before = time.monotonic()
        self.input.key(name, False)
        return before, time.monotonic()

    def screenshot(self, rect):
        """The pixels of a rectangle of the screen. The compositor draws the
        pointer into them, so a pointer inside is moved away meanwhile."""
        x, y, width, height = rect
        parked = None
        if x <= self.pointer[0] < x + width and y <= self.pointer[1] < y + height:
            parked = self.pointer
            self.move((self.size[0] - 1, self.size[1] - 1))
        environment = session_environment(self)
        result = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", "-"], check=True,
                                capture_output=True, env=environment, timeout=10)
        if parked:
            self.move(parked)
        return Image.open(BytesIO(result.stdout)).convert("RGB")


class WestonSession:
    """A headless weston: a compositor that does not decorate windows (it
    offers no xdg-decoration), so a client draws its own title bar. It has
    no seat, so no input; its screenshooter gives the whole output."""

    def __init__(self, width=1024, height=768):
        self.folder = tempfile.mkdtemp(prefix="kavrelotin-weston-")
        self.runtime = os.path.join(self.folder, "compositor")
        self.client_runtime = os.path.join(self.folder, "client")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.client_runtime, 0o700)
        self.log = open(os.path.join(self.folder, "weston.log"), "w")
        # --debug lets the screenshooter in.
        self.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=wayland-weston",
             f"--width={width}", f"--height={height}", "--idle-time=0", "--debug"],
            env={"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime},
            stdout=self.log, stderr=subprocess.STDOUT)
        self.server_pid = self.weston.pid
        self.wayland_socket = os.path.join(self.runtime, "wayland-weston")
        deadline = time.monotonic() + 10
        while not os.path.exists(self.wayland_socket):
            if self.weston.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("weston did not start; see its log")
            time.sleep(0.02)

    def close(self):
        if self.weston.poll() is None:
            self.weston.terminate()
        self.weston.wait(timeout=10)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def environment(self):
        return {"WAYLAND_DISPLAY": self.wayland_socket, "XDG_RUNTIME_DIR": self.client_runtime,
                "QT_QPA_PLATFORM": "wayland"}

    def screenshot(self):
        """The whole output."""
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=10,
                           env=dict(os.environ, WAYLAND_DISPLAY=self.wayland_socket, XDG_RUNTIME_DIR=self.runtime))
            (name,) = os.listdir(folder)
            return Image.open(os.path.join(folder, name)).convert("RGB")
