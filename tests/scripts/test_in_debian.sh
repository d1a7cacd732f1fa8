#!/usr/bin/env bash
# Copyright (C) 2027 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# scripts/in-debian on a root of the test's own making (this machine's
# shell and a few of its programs, with their libraries): the command sees
# the copy of the checkout, or with --here the folder itself, which keeps
# what it writes; the root keeps nothing; and however the command ends, no
# process it started and no mount of the run is left. Needs root and a git
# checkout; skipped (exit 77) without them.
#
#   test_in_debian.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mounts and namespaces need root"
    exit 77
fi
if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "skipped: the copy is made of what git lists"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/checks.sh
source "$source/tests/package/checks.sh"

root=$work/cache/root
mkdir -p "$root"/{proc,sys,dev,tmp,etc}
for program in bash env sleep cat; do
    for file in $(command -v "$program") $(ldd "$(command -v "$program")" | grep -oE '/[^ ]+'); do
        mkdir -p "$root$(dirname "$file")"
        cp -L "$file" "$root$file"
    done
done
echo "as made" >"$root/etc/kept"
export KAVRELOTIN_DEBIAN_ROOT=$root
# A program that outlives the command, by a name no other has.
straggler="sleep 4242.$$"

sees_the_copy() {
    [ "$(cd "$source" && bash scripts/in-debian sid 'cat README.md')" = "$(cat "$source/README.md")" ]
}
keeps_what_it_writes_here() {
    local status=0
    mkdir "$work/here"
    (cd "$work/here" && bash "$source/scripts/in-debian" --here sid \
        "echo written >out; echo changed >/etc/kept; $straggler >/dev/null 2>&1 & exit 3") || status=$?
    [ "$status" -eq 3 ] && [ "$(cat "$work/here/out")" = written ]
}
passes_a_releases_settings() {
    [ "$(SOURCE_DATE_EPOCH=1700000000 KAVRELOTIN_CODESIGN_CERT=/keys/cert.pem HOME=/home/nobody \
         bash "$source/scripts/in-debian" sid 'echo "$SOURCE_DATE_EPOCH $KAVRELOTIN_CODESIGN_CERT $HOME"')" \
      = "1700000000 /keys/cert.pem /root" ]
}
check "the copy holds the checkout's files" sees_the_copy
check "a release's time and signing settings reach the command, not the caller's home" passes_a_releases_settings
check "--here runs in the folder, which keeps what it writes, and the command's exit status is the run's" \
    keeps_what_it_writes_here
check "the root keeps nothing" test "$(cat "$root/etc/kept")" = "as made"
check "no process is left" bash -c "! pgrep -f '^$straggler' >/dev/null"
check "no mount is left" bash -c "! findmnt -rn -o TARGET | grep -qF '$work'"
check "nothing is left beside the root" test "$(ls "$work/cache")" = root

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
