#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What kavrelotin.exe carries, read back from the built file: a GUI
program with the version record, the application icon and the manifest.

Usage: python3 test_resources.py PATH/kavrelotin.exe VERSION
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

PROGRAM = None
VERSION = None
ICON = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "icons", "kavrelotin.ico")


def icon_images(data):
    """The (width, height, bits per pixel, image bytes) of an .ico file."""
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon"
    images = []
    for index in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return sorted(images)


class ResourcesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)

    def resources(self, kind):
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if entry.id == kind:
                return [(name, language) for name in entry.directory.entries
                        for language in name.directory.entries]
        return []

    def test_a_program_with_a_window_and_no_console(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])

    def test_version_record(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = tuple(int(part) for part in VERSION.split("."))
        as_words = lambda high, low: (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
        self.assertEqual(as_words(fixed.FileVersionMS, fixed.FileVersionLS), numbers)
        self.assertEqual(as_words(fixed.ProductVersionMS, fixed.ProductVersionLS), numbers)
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
        self.assertEqual(strings["ProductName"], "Kavrelotin")
        self.assertEqual(strings["FileVersion"], VERSION)
        self.assertEqual(strings["ProductVersion"], VERSION)
        self.assertEqual(strings["OriginalFilename"], "kavrelotin.exe")
        self.assertEqual(strings["LegalCopyright"], "Copyright (C) 2026 The Kavrelotin developers")

    def test_application_icon_is_the_projects(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["wrestool", "--extract", "--type=group_icon", f"--output={folder}", PROGRAM],
                           check=True)
            extracted = [name for name in os.listdir(folder) if name.endswith(".ico")]
            self.assertEqual(len(extracted), 1, extracted)
            with open(os.path.join(folder, extracted[0]), "rb") as file:
                carried = icon_images(file.read())
        with open(ICON, "rb") as file:
            expected = icon_images(file.read())
        self.assertEqual([image[:3] for image in carried], [image[:3] for image in expected])
        self.assertEqual(carried, expected)

    def test_manifest(self):
        manifests = self.resources(pefile.RESOURCE_TYPE["RT_MANIFEST"])
        self.assertEqual([name.id for name, _ in manifests], [1], "one manifest, for the process")
        entry = manifests[0][1].data.struct
        manifest = self.pe.get_data(entry.OffsetToData, entry.Size)
        root = ElementTree.fromstring(manifest)
        text = ElementTree.tostring(root, encoding="unicode")
        self.assertIn("PerMonitorV2", text)
        identities = [element.get("name") for element in root.iter()
                      if element.tag.endswith("assemblyIdentity")]
        self.assertIn("Microsoft.Windows.Common-Controls", identities)
        levels = [element.get("level") for element in root.iter()
                  if element.tag.endswith("requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])


if __name__ == "__main__":
    PROGRAM, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
