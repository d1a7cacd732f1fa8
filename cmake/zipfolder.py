#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Packs FOLDER into the zip OUTPUT, under the folder's own name, so that the
same files give the same bytes: names sorted, each entry's time its file's
in UTC, and no owners or Unix modes, as a zip made on Windows has them.

    zipfolder.py FOLDER OUTPUT
"""
import os
import sys
import time
import zipfile

DIRECTORY = 0x10  # the MS-DOS attribute of a folder


def entry(name, path):
    info = zipfile.ZipInfo(name, time.gmtime(os.stat(path).st_mtime)[:6])
    info.create_system = 0
    if os.path.isdir(path):
        info.external_attr = DIRECTORY
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(folder, output):
    folder = os.path.abspath(folder)
    top = os.path.basename(folder)
    paths = []
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            paths.append(os.path.join(root, name))
    with zipfile.ZipFile(output + ".part", "w") as archive:
        for path in sorted(paths, key=lambda p: os.path.relpath(p, folder)):
            name = f"{top}/{os.path.relpath(path, folder)}"
            if os.path.isdir(path):
                archive.writestr(entry(name + "/", path), b"")
            else:
                with open(path, "rb") as file:
                    archive.writestr(entry(name, path), file.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
