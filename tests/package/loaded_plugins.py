#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Prints the Qt plugins a program loads once its window is up, one path a
line, on a real X11 (Xvfb) or Wayland (headless sway) session.

Usage: python3 loaded_plugins.py PROGRAM x11|wayland
"""

import os
import subprocess
import sys

from realwindow import TITLE, XServer, wait_until
from wayland import WaylandSession


def main():
    program, platform = sys.argv[1], sys.argv[2]
    session_type = {"x11": XServer, "wayland": WaylandSession}[platform]
    with session_type() as session:
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        environment.update(session.environment())
        process = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL)
        try:
            wait_until(lambda: session.find_window(process.pid, TITLE), what="the window")
            with open(f"/proc/{process.pid}/maps") as maps:
                paths = {line.split()[-1] for line in maps if "/qt6/plugins/" in line}
        finally:
            process.kill()
            process.wait()
    for path in sorted(paths):
        print(path)


if __name__ == "__main__":
    main()
