# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""A Wayland socket in front of a compositor that offers no xdg-decoration
(weston): it adds zxdg_decoration_manager_v1 and answers every window's
decoration as its `answer` says: "client side" by default, as a compositor
whose default is the client's own decorations does; as_asked, "server side"
to a window that asks for it and "client side" to one that leaves it to the
compositor, as a compositor that decorates only when asked does;
unknown_mode, a mode the protocol does not have, to the first window. Told
to, it never answers a connection's first window at all, as a compositor
that stalls: no event reaches that window's surface, toplevel or
decoration. Asked to, it closes every window, as a compositor's close button
does, and from then on passes no event on, as a compositor that stalls while
the program exits. Everything else passes through, file descriptors
included.

The compositor never learns of the added objects. So that object ids stay
the same on both sides, each one the client makes is made on the compositor
as a wl_subcompositor, which has no events and whose destroy, like the added
objects', is request 0 without arguments.
"""

import os
import socket
import struct
import threading

ADDED_NAME = 0xFFF0  # the added global's name, far above the compositor's
MANAGER = "zxdg_decoration_manager_v1"
CLIENT_SIDE, SERVER_SIDE = 1, 2
SET_MODE, UNSET_MODE = 1, 2


def client_side(request, mode, first_window):
    return CLIENT_SIDE


def as_asked(request, mode, first_window):
    return mode if request == SET_MODE else CLIENT_SIDE


def unknown_mode(request, mode, first_window):
    # The program's own question comes with the first window; Qt's windows
    # are told "client side", for what Qt makes of an odd answer is Qt's
    # (6.4 keeps its title bar, 6.8 drops it).
    return 3 if first_window else CLIENT_SIDE


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(body, offset):
    length = struct.unpack_from("<I", body, offset)[0]
    text = body[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def message(sender, opcode, body=b""):
    return struct.pack("<II", sender, (8 + len(body)) << 16 | opcode) + body


class MessageStream:
    """Whole messages, with the file descriptors received so far, off one
    socket."""

    def __init__(self, connection):
        self.connection = connection
        self.buffer = b""

    def read(self):
        data, fds, _, _ = socket.recv_fds(self.connection, 65536, 64)
        if not data:
            return None, fds
        self.buffer += data
        messages = []
        while len(self.buffer) >= 8:
            sender, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            if len(self.buffer) < size:
                break
            messages.append((sender, word & 0xFFFF, self.buffer[8:size]))
            self.buffer = self.buffer[size:]
        return messages, fds


class Connection:
    """One client, and its own connection to the compositor."""

    def __init__(self, proxy, client, upstream_path):
        self.proxy = proxy
        self.client = client
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.connect(upstream_path)
        self.client_lock = threading.Lock()
        self.registries = set()
        self.stand_in_name = None
        self.shm = set()
        self.pools = set()
        self.managers = {}  # added manager id -> its registry
        self.decorations = set()
        self.stand_ins = set()  # ids the compositor knows as wl_subcompositors
        self.shells = set()  # xdg_wm_base
        self.surfaces = set()  # xdg_surface
        self.toplevels = set()  # xdg_toplevel
        self.silent = False
        self.windows_made = 0  # xdg_surfaces asked for, deleted ones too
        self.unanswered = set()  # the first window's objects, when it is never answered
        self.first_window = set()  # the first window's surface, toplevel and decoration
        for source, rewrite, send in ((self.client, self.request, self.send_server),
                                      (self.server, self.event, self.send_client)):
            threading.Thread(target=self.pump, args=(source, rewrite, send), daemon=True).start()

    def send_client(self, data, fds=()):
        with self.client_lock:
            socket.send_fds(self.client, [data], list(fds)) if fds else self.client.sendall(data)

    def stand_in(self, registry, new_id):
        self.stand_ins.add(new_id)
        return message(registry, 0, struct.pack("<I", self.stand_in_name) + string("wl_subcompositor")
                       + struct.pack("<II", 1, new_id))

    def send_server(self, data, fds=()):
        socket.send_fds(self.server, [data], list(fds)) if fds else self.server.sendall(data)

    def pump(self, source, rewrite, send):
        """Passes whole messages from one end to the other, each as rewrite
        has it, with the file descriptors that came along."""
        stream = MessageStream(source)
        try:
            while True:
                messages, fds = stream.read()
                if messages is None:
                    break
                out = b"".join(rewrite(sender, opcode, body) for sender, opcode, body in messages)
                if out or fds:
                    send(out, fds)
                for fd in fds:
                    os.close(fd)
        except OSError:
            pass
        self.close()

    def request(self, sender, opcode, body):
        """What goes on to the compositor for one request of the client."""
        original = message(sender, opcode, body)
        if sender == 1 and opcode == 1:  # wl_display.get_registry
            registry = struct.unpack_from("<I", body)[0]
            self.registries.add(registry)
            self.send_client(message(registry, 0, struct.pack("<I", ADDED_NAME) + string(MANAGER)
                                     + struct.pack("<I", 1)))
        elif sender in self.registries and opcode == 0:  # wl_registry.bind
            name = struct.unpack_from("<I", body)[0]
            interface, offset = read_string(body, 4)
            _, new_id = struct.unpack_from("<II", body, offset)
            if name == ADDED_NAME:
                self.managers[new_id] = sender
                return self.stand_in(sender, new_id)
            if interface == "wl_shm":
                self.shm.add(new_id)
            elif interface == "xdg_wm_base":
                self.shells.add(new_id)
        elif sender in self.shells and opcode == 2:  # xdg_wm_base.get_xdg_surface
            new_id = struct.unpack_from("<I", body)[0]
            # The first one ever: ids are used again once deleted, and a
            # later window may come when the first one has gone.
            if self.windows_made == 0:
                self.first_window.add(new_id)
                if self.proxy.stalls_first_window:
                    self.unanswered.add(new_id)
            self.windows_made += 1
            self.surfaces.add(new_id)
        elif sender in self.surfaces and opcode == 1:  # xdg_surface.get_toplevel
            toplevel = struct.unpack_from("<I", body)[0]
            self.toplevels.add(toplevel)
            if sender in self.unanswered:
                self.unanswered.add(toplevel)
            if sender in self.first_window:
                self.first_window.add(toplevel)
        elif sender in self.managers and opcode == 1:  # get_toplevel_decoration
            new_id, toplevel = struct.unpack_from("<II", body)
            self.decorations.add(new_id)
            if toplevel in self.unanswered:
                self.unanswered.add(new_id)
            if toplevel in self.first_window:
                self.first_window.add(new_id)
            return self.stand_in(self.managers[sender], new_id)
        elif sender in self.decorations and opcode in (SET_MODE, UNSET_MODE):
            if sender not in self.unanswered:
                asked = struct.unpack_from("<I", body)[0] if opcode == SET_MODE else None
                answer = self.proxy.answer(opcode, asked, sender in self.first_window)
                self.send_client(message(sender, 0, struct.pack("<I", answer)))  # configure
            return b""
        elif sender in self.shm and opcode == 0:  # wl_shm.create_pool
            self.pools.add(struct.unpack_from("<I", body)[0])
        elif sender in self.pools and opcode == 0:  # wl_shm_pool.create_buffer
            width, height = struct.unpack_from("<ii", body, 8)
            self.proxy.buffer_sizes.append((width, height))
        return original

    def event(self, sender, opcode, body):
        """What goes on to the client for one event of the compositor."""
        if self.silent or sender in self.unanswered:
            return b""
        if sender in self.registries and opcode == 0:  # wl_registry.global
            name = struct.unpack_from("<I", body)[0]
            interface, _ = read_string(body, 4)
            if interface == "wl_subcompositor" and self.stand_in_name is None:
                self.stand_in_name = name
        elif sender == 1 and opcode == 1:  # wl_display.delete_id
            deleted = struct.unpack_from("<I", body)[0]
            for ids in (self.stand_ins, self.decorations, self.shm, self.pools, self.registries, self.shells,
                        self.surfaces, self.toplevels, self.unanswered, self.first_window):
                ids.discard(deleted)
            self.managers.pop(deleted, None)
        return message(sender, opcode, body)

    def close_and_fall_silent(self):
        with self.client_lock:
            self.silent = True
        for toplevel in list(self.toplevels):
            self.send_client(message(toplevel, 1))  # xdg_toplevel.close

    def close(self):
        for end in (self.client, self.server):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class DecorationProxy:
    """Listens at path, in front of the compositor's socket at upstream;
    answer(request, mode asked or None, whether it is the first window's):
    the mode a decoration is told;
    stalls_first_window: never answer a connection's first window."""

    def close_windows_and_fall_silent(self):
        for connection in self.connections:
            connection.close_and_fall_silent()

    def __init__(self, upstream, path, stalls_first_window=False, answer=client_side):
        self.path = path
        self.stalls_first_window = stalls_first_window
        self.answer = answer
        self.buffer_sizes = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen()
        self.connections = []
        threading.Thread(target=self.accept, args=(upstream,), daemon=True).start()

    def accept(self, upstream):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(Connection(self, client, upstream))

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()
        os.unlink(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
