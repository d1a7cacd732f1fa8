#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Renders the real window to PNG files for the README.

Usage: dbus-run-session -- python3 screenshots.py --program PATH --out DIR
"""

import argparse
import os
import time

from PIL import Image, ImageDraw, ImageFont

from checks import pictures_after_releases
from realwindow import LEFT, RIGHT, AccessibilityBus, ProgramWindow, XServer

FRAME_STYLES = ["bsEmbossed (at start)", "bsNone", "bsSingle", "bsDouble", "bsRaisedPanel",
                "bsSunkenPanel", "bsRaised3d", "bsSunken3d", "bsEtched"]
SEGMENT_STYLES = ["ssFilled (at start)", "ssFlat", "ssOutline"]


def labelled_column(pictures, labels):
    """Stacks pictures with their names beside them, on the window colour."""
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)
    label_width = 170
    width = label_width + max(p.width for p in pictures)
    height = sum(p.height + 6 for p in pictures) + 6
    sheet = Image.new("RGB", (width + 6, height), (239, 239, 239))
    draw = ImageDraw.Draw(sheet)
    y = 6
    for picture, label in zip(pictures, labels):
        draw.text((6, y + picture.height // 2 - 8), label, fill=(0, 0, 0), font=font)
        sheet.paste(picture, (label_width, y))
        y += picture.height + 6
    return sheet


def cycle(app, button, count):
    return pictures_after_releases(lambda: app.click(app.display, button), app.display_picture, count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    with AccessibilityBus(), XServer() as server:
        with ProgramWindow(server, os.path.abspath(args.program), env={"LC_ALL": "C.UTF-8"}) as app:
            time.sleep(0.3)
            app.window_picture().save(os.path.join(args.out, "window.png"))
            app.click(app.start)
            time.sleep(1.7)
            app.window_picture().save(os.path.join(args.out, "window-counting.png"))
            app.click(app.stop)
            app.settled_text()
            app.window_picture().save(os.path.join(args.out, "window-stopped.png"))

            frames = cycle(app, LEFT, 8)
            app.click(app.display, LEFT)
            labelled_column(frames, FRAME_STYLES).save(os.path.join(args.out, "frame-styles.png"))
            segments = cycle(app, RIGHT, 2)
            labelled_column(segments, SEGMENT_STYLES).save(os.path.join(args.out, "segment-styles.png"))

        # The same window at twice the pixel density.
        with XServer(width=2560, height=1600) as server, \
                ProgramWindow(server, os.path.abspath(args.program),
                          env={"LC_ALL": "C.UTF-8", "QT_SCALE_FACTOR": "2"}) as app:
            time.sleep(0.3)
            app.window_picture().save(os.path.join(args.out, "window-hidpi.png"))


if __name__ == "__main__":
    main()
