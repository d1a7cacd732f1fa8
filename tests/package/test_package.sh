#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# Builds the Debian package twice, from two copies of the source with
# different folder names, at different times, the way scripts/package does
# (dpkg-buildpackage; the first with its source package, on an upstream
# tarball made from the copy), and checks: that both give the same bytes;
# lintian on the source package, the package and its -dbgsym; the package's
# own smoke suite (debian/tests) under autopkgtest; the hardening of the
# installed program; and, unpacked into a temporary root, what the package
# installs: the files, its relations, the desktop entry and the AppStream
# metadata (with their validators), the icons, the command line without a
# display, that the installed program starts, and that every Qt plugin it
# loads on X11 and on Wayland comes from a package it depends on or
# recommends.
# Usage: test_package.sh SOURCE_DIR BUILD_DIR VERSION  (with tests/e2e on PYTHONPATH)
set -euo pipefail
source=$(realpath "$1")
build=$(realpath "$2")
version=$3
# The Debian revision after the upstream version.
debian_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"

# A copy of what a clone holds (the working tree's files, changed or new,
# not what git ignores).
copy_source() {
    mkdir -p "$1"
    git -C "$source" ls-files -z --cached --others --exclude-standard \
        | (cd "$source" && xargs -0 cp --parents -t "$1")
}
# Builds in folder $1 with dpkg-buildpackage's options after it; prints how
# long it took.
package() {
    local folder=$1 started
    shift
    started=$(date +%s)
    if ! (cd "$folder" && dpkg-buildpackage "$@") >"$folder.log" 2>&1; then
        tail -n 40 "$folder.log"
        echo "FAILED: dpkg-buildpackage $* in $folder"
        exit 1
    fi
    echo "built in $(basename "$folder"): $(($(date +%s) - started)) s"
}

# The first with its source package, the second on its own (a different
# name, another time zone, later).
first=$work/a/kavrelotin-$version
second=$work/b/another-clone
copy_source "$first"
copy_source "$second"
# The upstream tarball from the copy, as scripts/package makes it.
cmake -DSOURCE="$first" -DNAME="kavrelotin-$version" -DOUTPUT="$work/a/kavrelotin_$version.orig.tar.xz" \
      -P "$source/cmake/SourceArchive.cmake"
package "$first" -us -uc
TZ=Asia/Tokyo package "$second" -us -uc -b
for name in "kavrelotin_${debian_version}_amd64.deb" "kavrelotin-dbgsym_${debian_version}_amd64.deb"; do
    if check "$name: the same bytes from both builds" cmp -s "$work/a/$name" "$work/b/$name"; then
        continue
    fi
    # Which members differ.
    dpkg-deb -R "$work/a/$name" "$work/first-unpacked"
    dpkg-deb -R "$work/b/$name" "$work/second-unpacked"
    diff -rq "$work/first-unpacked" "$work/second-unpacked" | sed 's/^/  /' || true
    rm -rf "$work/first-unpacked" "$work/second-unpacked"
done
deb=$work/a/kavrelotin_${debian_version}_amd64.deb
echo "package: $(basename "$deb")"
dpkg-deb -I "$deb" control | sed 's/^/  /'

# lintian on the source package, the package and its debug symbols.
check "lintian: no errors and no warnings" lintian_clean "$work/a/kavrelotin_${debian_version}_amd64.changes"

# The package's own smoke suite, as Debian's CI runs it. autopkgtest's null
# runner installs the package, and what its tests need, on this machine:
# so it runs only as root and where no kavrelotin is installed, and the
# package is removed again afterwards.
run_autopkgtest() {
    local status=0
    autopkgtest "$deb" "$first" -- null >"$work/autopkgtest.txt" 2>&1 || status=$?
    apt-get purge -y -qq kavrelotin >/dev/null 2>&1 || true
    # The summary: each test and how it ended.
    sed -n '/@@@@ summary/,/resetting testbed/{/^autopkgtest \[/d;s/^/  /;p}' "$work/autopkgtest.txt"
    [ "$status" -eq 0 ] || tail -n 30 "$work/autopkgtest.txt" | sed 's/^/  /'
    return $status
}
if [ "$(id -u)" -ne 0 ]; then
    echo "autopkgtest left out: it installs the package, which needs root"
elif dpkg-query -W -f='${Status}' kavrelotin 2>/dev/null | grep -q 'install ok installed'; then
    echo "autopkgtest left out: a kavrelotin package is installed on this machine"
else
    check "autopkgtest: the package's smoke suite passes" run_autopkgtest
fi

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = kavrelotin
check "version $debian_version" test "$(field Version)" = "$debian_version"
check "a maintainer with a real address" bash -c "field() { dpkg-deb -f '$deb' \"\$1\"; }; field Maintainer | grep -Eq '<[^@ ]+@[a-z0-9-]+(\.[a-z0-9-]+)+>$'"
check "a -dbgsym package beside it" test -f "$work/a/kavrelotin-dbgsym_${debian_version}_amd64.deb"
# The package names of a relation field, without versions.
relation() { field "$1" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u; }
depends=$(relation Depends)
recommends=$(relation Recommends)
# The packages of the Qt libraries it links, whatever they are called here
# (libqt6core6 on Debian 12, libqt6core6t64 on 13), and the Qt ABI their
# core library provides, with its version.
library_package() {
    dpkg-query -S "$(readlink -f "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$1")" | cut -d: -f1
}
for library in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6; do
    dependency=$(library_package "$library")
    check "depends on $dependency ($library)" grep -qx "$dependency" <<<"$depends"
done
abi=$(dpkg-query -W -f='${Provides}' "$(library_package libQt6Core.so.6)" | tr ',' '\n' | sed 's/^ *//' \
      | grep -E '^qt6-base-(private-)?abi ' | sort -r | head -n1)
check "pinned to Qt's ABI: ${abi:-none provided}" \
    bash -c "[ -n '$abi' ] && dpkg-deb -f '$deb' Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF '$abi'"
for recommended in qt6-wayland qt6-translations-l10n; do
    check "recommends $recommended" grep -qx "$recommended" <<<"$recommends"
done
root="$work/root"
dpkg-deb -x "$deb" "$root"
hardening=$(hardening-check "$root/usr/bin/kavrelotin" || true)
echo "$hardening" | sed 's/^/  /'
for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                  "Read-only relocations" "Immediate binding"; do
    check "hardened: $protection" grep -q "^ $protection: yes" <<<"$hardening"
done
id=org.kavrelotin.kavrelotin
expected=(
    usr/bin/kavrelotin
    usr/share/applications/$id.desktop
    usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg
    usr/share/man/man1/kavrelotin.1.gz
    usr/share/doc/kavrelotin/copyright
    usr/share/lintian/overrides/kavrelotin
    usr/share/doc/kavrelotin/changelog.Debian.gz
    usr/share/doc/kavrelotin/changelog.gz
)
for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
check "exactly the expected files" test "$installed" = "$(printf '%s\n' "${expected[@]}" | sort)"
echo "$installed" | sed 's/^/  /'

check "program is an executable ELF file" bash -c "file -b '$root/usr/bin/kavrelotin' | grep -q '^ELF .* executable'"
check "desktop entry validates" desktop-file-validate "$root/usr/share/applications/$id.desktop"
check "desktop entry runs kavrelotin with its icon" bash -c \
    "grep -qx 'Exec=kavrelotin' '$root/usr/share/applications/$id.desktop' && grep -qx 'Icon=$id' '$root/usr/share/applications/$id.desktop'"
# Read in the validator's YAML, whose keys no locale translates: every
# finding, pedantic ones included, is an entry "- tag: ...".
check "metainfo validates with no note, pedantic ones included" bash -c \
    "findings=\$(appstreamcli validate --pedantic --no-net --format yaml '$root/usr/share/metainfo/$id.metainfo.xml') && ! grep -q '^- tag:' <<<\"\$findings\""
check "the licence is what the program holds" grep -qF '<project_license>MIT AND LGPL-3.0-only</project_license>' \
    "$root/usr/share/metainfo/$id.metainfo.xml"
for key in Name GenericName Comment Keywords; do
    check "desktop entry: $key in Russian" grep -q "^$key\[ru\]=" "$root/usr/share/applications/$id.desktop"
done
for element in name summary keyword; do
    check "metainfo: a $element in Russian" grep -q "<$element xml:lang=\"ru\">" "$root/usr/share/metainfo/$id.metainfo.xml"
done
news_date=$(sed -n 's/^Date: //p' "$source/NEWS" | head -n1)
check "metainfo names release $version of $news_date, with its notes from NEWS" bash -c \
    "tr -d '\n' < '$root/usr/share/metainfo/$id.metainfo.xml' | grep -q 'version=\"$version\" date=\"${news_date}T00:00:00Z\"> *<description> *<ul> *<li>'"
# AppStream 1.0 writes the developer with its id; 0.16 knows only the name.
check "metainfo names its developer" bash -c "tr -d '\n' < '$root/usr/share/metainfo/$id.metainfo.xml' | grep -Eq \
    '<developer id=\"org.kavrelotin\"> *<name>The Kavrelotin developers</name>|<developer_name>The Kavrelotin developers</developer_name>'"
check "the changelog's last entry is this version" bash -c "zcat '$root/usr/share/doc/kavrelotin/changelog.Debian.gz' | head -n1 | grep -qF 'kavrelotin ($debian_version)'"
check "the upstream changelog is NEWS" bash -c "zcat '$root/usr/share/doc/kavrelotin/changelog.gz' | cmp -s - '$source/NEWS'"
check "the manual page reads" bash -c "man -l '$root/usr/share/man/man1/kavrelotin.1.gz' 2>&1 | grep -q 'kavrelotin - a stopwatch'"

# The command line without any display: --version and --help answer with 0;
# a mistake, and the missing display, are said in one line on stderr, with 1.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE)
command_line() {
    local arguments=$1 code=$2 stream=$3 pattern=$4 out err status=0
    out=$(mktemp) err=$(mktemp)
    # shellcheck disable=SC2086 # the arguments are words
    "${no_display[@]}" "$root/usr/bin/kavrelotin" $arguments >"$out" 2>"$err" || status=$?
    local shown=$out silent=$err
    if [ "$stream" = stderr ]; then shown=$err silent=$out; fi
    local result=0
    test "$status" -eq "$code" && grep -Eq -- "$pattern" "$shown" && test ! -s "$silent" || result=1
    if [ "$code" -ne 0 ]; then test "$(wc -l <"$shown")" -eq 1 || result=1; fi
    if [ $result -ne 0 ]; then echo "  exit $status; stdout: $(cat "$out"); stderr: $(cat "$err")"; fi
    rm -f "$out" "$err"
    return $result
}
while IFS='|' read -r arguments code stream pattern; do
    check "without a display, '$arguments': exit $code, $stream" command_line "$arguments" "$code" "$stream" "$pattern"
done <<EOF
--version|0|stdout|^Kavrelotin $version\$
-platform xcb --version|0|stdout|^Kavrelotin $version\$
--help|0|stdout|^Usage: .*kavrelotin \[options\]
--verison|1|stderr|^kavrelotin: Unknown option 'verison'\. Try 'kavrelotin --help'\.\$
extra|1|stderr|^kavrelotin: Unexpected argument 'extra'\.
--display=:1|1|stderr|^kavrelotin: Qt reads '-display :1', not '--display=:1'\.
-platform|1|stderr|^kavrelotin: Missing value after '-platform'\.
|1|stderr|^kavrelotin: cannot open a window: no display \(DISPLAY is not set\)\$
-platform wayland|1|stderr|no display \(WAYLAND_DISPLAY is not set\)\$
-platform XCB|1|stderr|^kavrelotin: cannot open a window: no display \(DISPLAY is not set\)\$
-platform=Wayland|1|stderr|^kavrelotin: Qt reads '-platform Wayland', not '-platform=Wayland'\.
-style Fusion -session 1_2|1|stderr|^kavrelotin: cannot open a window: no display
EOF
for size in 16 32 48 64 128 256; do
    check "icon ${size}x${size}" bash -c \
        "file -b '$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png' | grep -q 'PNG image data, $size x $size'"
done

# The installed program starts and keeps running until it is closed.
QT_QPA_PLATFORM=offscreen "$root/usr/bin/kavrelotin" >/dev/null 2>&1 &
program=$!
sleep 1
check "installed program starts" kill -0 "$program"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true

# The platform plugins are loaded by name at run time, so nothing links to
# them: each one the program loads must come from a package named in
# Depends or Recommends.
here=$(dirname "$(realpath "$0")")
for platform in x11 wayland; do
    plugins=$(/usr/bin/python3 "$here/loaded_plugins.py" "$build/source/kavrelotin" "$platform")
    check "loads a platform plugin on $platform" grep -q '/platforms/' <<<"$plugins"
    for plugin in $plugins; do
        owner=$(dpkg -S "$plugin" | cut -d: -f1)
        check "$platform: $(basename "$plugin") comes from $owner, a dependency" \
            grep -qx "$owner" <<<"$depends"$'\n'"$recommends"
    done
done

echo "$failures failed"
test "$failures" -eq 0
