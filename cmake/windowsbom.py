# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Writes the bill of materials of the Windows downloads, as SPDX 2.3.

    windowsbom.py STAGE OUTPUT VERSION QT_VERSION QT_DEBIAN_VERSION RUNTIME_DIR...

STAGE is the staged install that the zip holds and the setup installs.
Every file in it belongs to one component: Kavrelotin itself, the Qt
libraries and plugins (built from Debian's qt6-base source package of
QT_DEBIAN_VERSION), Qt's translations, or the MinGW-w64 run-time libraries
(the compiler's, found in RUNTIME_DIR..., whose Debian packages dpkg names).
A file that belongs to none stops it, so that nothing is shipped unlisted.
The document is dated by the stage's time, the release's, and named by its
contents: the same stage gives the same bytes.
"""

import hashlib
import os
import pathlib
import subprocess
import sys
import time
import uuid

stage, output, version, qt_version, qt_debian_version = sys.argv[1:6]
runtime_dirs = [pathlib.Path(d) for d in sys.argv[6:]]
stage = pathlib.Path(stage)
name = f"kavrelotin-{version}-windows-x64"


def dpkg_query(fields, package):
    return subprocess.run(["dpkg-query", "-W", "-f", fields, package], check=True,
                          capture_output=True, text=True).stdout.split("\t")


def installed_package(path):
    """The binary package of a file, its version, its source package and that one's version."""
    owner = subprocess.run(["dpkg-query", "-S", str(path)], check=True,
                           capture_output=True, text=True).stdout
    package = owner.split(":", 1)[0]
    package_version, source, source_version = dpkg_query("${Version}\t${source:Package}\t${source:Version}", package)
    return package, package_version, source, source_version


def runtime_library(library):
    for folder in runtime_dirs:
        if (folder / library).exists():
            return installed_package((folder / library).resolve())
    sys.exit(f"windowsbom: {library} is in none of {', '.join(map(str, runtime_dirs))}")


def debian_purl(source, source_version):
    return f"pkg:deb/debian/{source}@{source_version.replace('+', '%2B')}?arch=source"


translations_version, translations_source, translations_source_version = dpkg_query(
    "${Version}\t${source:Package}\t${source:Version}", "qt6-translations-l10n")
gcc_package, gcc_version, gcc_source, gcc_source_version = runtime_library("libstdc++-6.dll")
pthread_package, pthread_version, pthread_source, pthread_source_version = runtime_library("libwinpthread-1.dll")

def from_debian(identifier, package, version, source, source_version, licence, copyright, files, patterns=None,
                note=""):
    """A component shipped as one of Debian's packages installs it."""
    return {
        "id": identifier, "name": source, "version": version, "supplier": "Organization: Debian",
        "licence": licence, "copyright": copyright,
        "source": f"Debian's package {package} {version}, from the source package {source} {source_version}{note}.",
        "purl": debian_purl(source, source_version), "files": files, "patterns": patterns or {},
    }


# Each component: its package fields, and the files of the stage it owns
# with their licence.
components = [
    {
        "id": "kavrelotin", "name": "kavrelotin", "version": version,
        "supplier": "Organization: The Kavrelotin developers (developers@kavrelotin.org)",
        "licence": "MIT AND LGPL-3.0-only",
        "copyright": "Copyright (C) 2026 The Kavrelotin developers",
        "source": f"Built from the release's source, kavrelotin-{version}.tar.xz, also in source/ here.",
        "files": {
            "kavrelotin.exe": "MIT AND LGPL-3.0-only",
            f"source/kavrelotin-{version}.tar.gz": "MIT AND LGPL-3.0-only AND CC0-1.0",
            "qt.conf": "MIT", "LICENSE.txt": "MIT", "THIRD-PARTY-NOTICES.txt": "MIT",
            "LICENSES/LGPL-3.0-only.txt": "NOASSERTION",
        },
    },
    {
        "id": "qt6-base", "name": "qt6-base", "version": qt_version,
        "supplier": "Organization: The Qt Company",
        "licence": "LGPL-3.0-only",
        "copyright": "Copyright (C) The Qt Company Ltd. and other contributors",
        "source": f"Built unchanged with MinGW-w64 from Debian's source package qt6-base {qt_debian_version}.",
        "purl": debian_purl("qt6-base", qt_debian_version),
        "comment": "Bundles FreeType, libpng, zlib, PCRE2, HarfBuzz and double-conversion, among others, "
                   "under their own licences, which LICENSES/qt6-base-copyright.txt names file by file.",
        "patterns": {"Qt6*.dll": "LGPL-3.0-only", "platforms/*.dll": "LGPL-3.0-only",
                     "styles/*.dll": "LGPL-3.0-only", "imageformats/*.dll": "LGPL-3.0-only"},
        "files": {"LICENSES/qt6-base-copyright.txt": "NOASSERTION"},
    },
    from_debian("qt6-translations", "qt6-translations-l10n", translations_version, translations_source,
                translations_source_version, "GPL-3.0-only WITH Qt-GPL-exception-1.0",
                "Copyright (C) The Qt Company Ltd.", {"LICENSES/qt6-translations-copyright.txt": "NOASSERTION"},
                patterns={"translations/qtbase_*.qm": "GPL-3.0-only WITH Qt-GPL-exception-1.0"}),
    from_debian("gcc-runtime", gcc_package, gcc_version, gcc_source, gcc_source_version,
                "GPL-3.0-or-later WITH GCC-exception-3.1", "Copyright (C) Free Software Foundation, Inc.",
                {"libgcc_s_seh-1.dll": "GPL-3.0-or-later WITH GCC-exception-3.1",
                 "libstdc++-6.dll": "GPL-3.0-or-later WITH GCC-exception-3.1",
                 "LICENSES/gcc-runtime-copyright.txt": "NOASSERTION"},
                note="; shipped without its debugging information"),
    from_debian("winpthreads", pthread_package, pthread_version, pthread_source, pthread_source_version,
                "MIT AND BSD-3-Clause", "Copyright (C) 2011-2016 mingw-w64 project; Copyright (C) 2010 Lockless Inc.",
                {"libwinpthread-1.dll": "MIT AND BSD-3-Clause", "LICENSES/mingw-w64-copyright.txt": "NOASSERTION"},
                note="; winpthreads, shipped without its debugging information"),
]


def owner_of(relative):
    for component in components:
        if relative in component["files"]:
            return component, component["files"][relative]
        for pattern, licence in component.get("patterns", {}).items():
            if pathlib.PurePosixPath(relative).match(pattern) and relative.count("/") == pattern.count("/"):
                return component, licence
    sys.exit(f"windowsbom: {relative} belongs to no component of the bill of materials")


files = []
for path in sorted(p for p in stage.rglob("*") if p.is_file()):
    relative = path.relative_to(stage).as_posix()
    component, licence = owner_of(relative)
    data = path.read_bytes()
    files.append((relative, component, licence, hashlib.sha1(data).hexdigest(), hashlib.sha256(data).hexdigest()))
for component in components:
    for relative in component["files"]:
        if not any(f[0] == relative for f in files):
            sys.exit(f"windowsbom: {relative} is missing from {stage}")

contents = hashlib.sha256("".join(f"{f[4]}  {f[0]}\n" for f in files).encode()).hexdigest()
created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(os.stat(stage).st_mtime))
lines = [
    "SPDXVersion: SPDX-2.3",
    "DataLicense: CC0-1.0",
    "SPDXID: SPDXRef-DOCUMENT",
    f"DocumentName: {name}",
    f"DocumentNamespace: http://spdx.org/spdxdocs/{name}-{uuid.UUID(contents[:32])}",
    "Creator: Organization: The Kavrelotin developers (developers@kavrelotin.org)",
    "Creator: Tool: kavrelotin-windowsbom",
    f"Created: {created}",
    "DocumentComment: <text>What the Windows downloads bundle: the folder of "
    f"{name}.zip, which the setup {name}.exe installs beside its uninstaller.</text>",
    "",
    f"PackageName: {name}",
    "SPDXID: SPDXRef-Package-downloads",
    f"PackageVersion: {version}",
    f"PackageFileName: {name}.zip",
    "PackageSupplier: Organization: The Kavrelotin developers (developers@kavrelotin.org)",
    "PackageDownloadLocation: NOASSERTION",
    "FilesAnalyzed: false",
    "PackageLicenseConcluded: NOASSERTION",
    "PackageLicenseDeclared: NOASSERTION",
    "PackageCopyrightText: NOASSERTION",
    "PrimaryPackagePurpose: APPLICATION",
    "",
    "Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-downloads",
]
for component in components:
    lines += [
        "",
        f"PackageName: {component['name']}",
        f"SPDXID: SPDXRef-Package-{component['id']}",
        f"PackageVersion: {component['version']}",
        f"PackageSupplier: {component['supplier']}",
        "PackageDownloadLocation: NOASSERTION",
        f"PackageSourceInfo: <text>{component['source']}</text>",
        "FilesAnalyzed: false",
        f"PackageLicenseConcluded: {component['licence']}",
        f"PackageLicenseDeclared: {component['licence']}",
        f"PackageCopyrightText: <text>{component['copyright']}</text>",
    ]
    if "comment" in component:
        lines.append(f"PackageComment: <text>{component['comment']}</text>")
    if "purl" in component:
        lines.append(f"ExternalRef: PACKAGE-MANAGER purl {component['purl']}")
    lines.append(f"Relationship: SPDXRef-Package-downloads CONTAINS SPDXRef-Package-{component['id']}")
for number, (relative, component, licence, sha1, sha256) in enumerate(files, 1):
    lines += [
        "",
        f"FileName: ./{relative}",
        f"SPDXID: SPDXRef-File-{number}",
        f"FileChecksum: SHA1: {sha1}",
        f"FileChecksum: SHA256: {sha256}",
        f"LicenseConcluded: {licence}",
        "LicenseInfoInFile: NOASSERTION",
        "FileCopyrightText: NOASSERTION",
        f"Relationship: SPDXRef-Package-{component['id']} CONTAINS SPDXRef-File-{number}",
    ]
pathlib.Path(output).write_text("\n".join(lines) + "\n", encoding="utf-8")
