# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""An X display that passes everything on to another one, except that it
tells its clients some extensions are not there: the kind of server a
forwarded or embedded X session can be.

A client asks for an extension by name (QueryExtension); the proxy changes
the name on its way to the server into one no server knows, so the server's
own answer says "not present". Everything else goes through untouched. The
key presses and releases it hands on to its clients are listed in
key_events, in order, as KEY_PRESS and KEY_RELEASE.
"""

import os
import socket
import struct
import threading

QUERY_EXTENSION = 98
KEY_PRESS, KEY_RELEASE = 2, 3
REPLY, GENERIC_EVENT = 1, 35
SOCKET_FOLDER = "/tmp/.X11-unix"


def _read_exactly(connection, count):
    data = bytearray()
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return bytes(data)


def _padded(length):
    return (length + 3) & ~3


def display_numbers(default):
    """The X display numbers the tests may take: KAVRELOTIN_X_DISPLAYS, as
    FIRST-LAST, where it is set (on a machine others share), else default
    (None: any free one)."""
    chosen = os.environ.get("KAVRELOTIN_X_DISPLAYS")
    if not chosen:
        return default
    first, _, last = chosen.partition("-")
    return range(int(first), int(last or first) + 1)


class ExtensionHidingProxy:
    """Display number `number` of this machine, forwarding to the X server
    listening at server_socket, with the extensions in `hidden` (names as
    bytes) taken out."""

    def __init__(self, server_socket, hidden):
        self.server_socket = server_socket
        self.hidden = set(hidden)
        os.makedirs(SOCKET_FOLDER, exist_ok=True)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        # A display number no server holds: its lock file keeps Xvfb's
        # -displayfd away from it too.
        numbers = display_numbers(range(600, 700))
        for number in numbers:
            lock = f"/tmp/.X{number}-lock"
            try:
                descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(descriptor, f"{os.getpid():10d}\n".encode())
            os.close(descriptor)
            path = f"{SOCKET_FOLDER}/X{number}"
            try:
                self.listener.bind(path)
            except OSError:
                os.unlink(lock)
                continue
            self.number, self.lock, self.path = number, lock, path
            break
        else:
            raise RuntimeError(f"no free display number for the proxy in {numbers[0]}-{numbers[-1]}")
        self.listener.listen(8)
        self.connections = []
        self.key_events = []
        self.accepting = threading.Thread(target=self._accept, daemon=True)
        self.accepting.start()

    @property
    def name(self):
        return f":{self.number}"

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.accepting.join(timeout=5)
        for connection in self.connections:
            connection.close()
        os.unlink(self.path)
        os.unlink(self.lock)

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.server_socket)
            self.connections += [client, server]
            threading.Thread(target=self._requests, args=(client, server), daemon=True).start()

    def _replies(self, server, client, order):
        """The server's side, message by message: 32 bytes each, and a
        reply's or a generic event's length more."""
        try:
            head = _read_exactly(server, 8)
            (more,) = struct.unpack(order + "H", head[6:8])
            client.sendall(head + _read_exactly(server, more * 4))
            while True:
                message = _read_exactly(server, 32)
                code = message[0] & 0x7F
                if message[0] == REPLY or code == GENERIC_EVENT:
                    (more,) = struct.unpack(order + "I", message[4:8])
                    message += _read_exactly(server, more * 4)
                elif code in (KEY_PRESS, KEY_RELEASE):
                    self.key_events.append(code)
                client.sendall(message)
        except OSError:
            pass
        finally:
            client.close()

    def _requests(self, client, server):
        try:
            setup = _read_exactly(client, 12)
            order = "<" if setup[0:1] == b"l" else ">"
            name_length, data_length = struct.unpack(order + "HH", setup[6:10])
            server.sendall(setup + _read_exactly(client, _padded(name_length) + _padded(data_length)))
            # The server answers in the byte order the client chose.
            threading.Thread(target=self._replies, args=(server, client, order), daemon=True).start()
            while True:
                header = _read_exactly(client, 4)
                (length,) = struct.unpack(order + "H", header[2:4])
                if length == 0:  # BIG-REQUESTS: the length follows
                    extended = _read_exactly(client, 4)
                    header += extended
                    (length,) = struct.unpack(order + "I", extended)
                body = _read_exactly(client, length * 4 - len(header))
                if header[0] == QUERY_EXTENSION:
                    (size,) = struct.unpack(order + "H", body[0:2])
                    if body[4:4 + size] in self.hidden:
                        body = body[:4] + b"?" * size + body[4 + size:]
                server.sendall(header + body)
        except OSError:
            pass
        finally:
            server.close()
