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
for program in bash env sleep cat setsid; do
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
# A run stopped from outside, as Ctrl+C or a CI's time limit stops it: its
# whole process group is sent the signal, which a program of the run with a
# session of its own (as a server started in the background may) never
# gets, and which the command itself here ignores.
stopped_leaves_nothing() {
    local other="sleep 4243.$$" run
    setsid bash "$source/scripts/in-debian" sid "setsid $other >/dev/null 2>&1 & trap '' TERM; exec $straggler" &
    run=$!
    wait_for() { local i; for i in $(seq 100); do if "$@"; then return 0; fi; sleep 0.1; done; return 1; }
    wait_for pgrep -f "^$other" >/dev/null || return 1
    kill -TERM -- "-$run"
    local left=0 pid
    wait_for bash -c "! pgrep -f '^($other|$straggler)' >/dev/null" || left=1
    # What the run left, ended so that the test itself leaves nothing.
    for pid in $(pgrep -f "^($other|$straggler)"); do kill -KILL "$pid"; done
    wait "$run" || true
    [ "$left" -eq 0 ]
}
check "the copy holds the checkout's files" sees_the_copy
check "a release's time and signing settings reach the command, not the caller's home" passes_a_releases_settings
check "--here runs in the folder, which keeps what it writes, and the command's exit status is the run's" \
    keeps_what_it_writes_here
check "the root keeps nothing" test "$(cat "$root/etc/kept")" = "as made"
check "no process is left" bash -c "! pgrep -f '^$straggler' >/dev/null"
check "a run stopped from outside leaves no process either" stopped_leaves_nothing
check "no mount is left" bash -c "! findmnt -rn -o TARGET | grep -qF '$work'"
check "nothing is left beside the root" test "$(ls "$work/cache")" = root

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
