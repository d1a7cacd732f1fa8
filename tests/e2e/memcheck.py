#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""The real program under valgrind's memcheck: start it, count, stop, close
the window. Fails on a non-zero exit code, or on any memory error or
definite leak that comes from the project's own code: where the first frame
of its stack (past valgrind's own allocator) is in the project's sources.

Usage: dbus-run-session -- python3 memcheck.py --program PATH --sources DIR
"""

import argparse
import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from realwindow import AccessibilityBus, ProgramWindow, XServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sources", required=True, help="the project's source folder")
    args = parser.parse_args()
    sources = os.path.abspath(args.sources)

    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "memcheck.xml")
        wrapper = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite", "--num-callers=40", "--xml=yes",
                   f"--xml-file={report}"]
        with AccessibilityBus(), XServer() as server:
            app = ProgramWindow(server, os.path.abspath(args.program), env={"LC_ALL": "C.UTF-8"},
                            wrapper=wrapper, timeout=120)
            app.click(app.start)
            time.sleep(2)
            app.click(app.stop)
            app.settled_text(0.3)
            app.click(app.display, 1)
            app.click(app.display, 3)
            app.request_close()
            exit_code = app.process.wait(timeout=120)

        errors = ElementTree.parse(report).getroot().findall("error")

    def ours(error):
        stack = error.find("stack")
        frames = [frame for frame in stack.iter("frame") if "vgpreload" not in (frame.findtext("obj") or "")]
        return bool(frames) and (frames[0].findtext("dir") or "").startswith(sources)

    own = [error for error in errors if ours(error)]
    print(f"exit code {exit_code}; memcheck errors: {len(errors)} in all, {len(own)} from the project's code")
    for error in errors:
        print("  seen:", error.findtext("kind"), "-", error.findtext("what") or error.findtext("xwhat/text"))
    for error in own:
        print(" ", error.findtext("kind"), "-", error.findtext("what") or error.findtext("xwhat/text"))
        for frame in error.iter("frame"):
            print("     ", frame.findtext("fn"), frame.findtext("file"), frame.findtext("line"))
    return 0 if exit_code == 0 and not own else 1


if __name__ == "__main__":
    sys.exit(main())
