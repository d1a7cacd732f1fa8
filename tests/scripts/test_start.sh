#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# The README's first command, scripts/start, where there is a display and
# where there is none: it starts the program wherever Qt would find a
# display (an X server that answers, a Wayland display named, handed on or
# at its default socket, a platform chosen), and elsewhere says in one line
# how to run it on a virtual X server. It runs as shipped, in a copy of the
# tree whose installing and building do nothing and whose program says it
# was started.
#
#   test_start.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/checks.sh
source "$source/tests/package/checks.sh"

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/source" "$work/runtime"
cp "$source/scripts/start" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps"
cp "$tree/scripts/install-deps" "$tree/scripts/build"
printf '#!/bin/sh\necho started\n' >"$tree/build/source/kavrelotin"
chmod +x "$tree/build/source/kavrelotin"
# Wayland's default socket, a socket as the compositor makes it.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/runtime/wayland-0"
mkdir "$work/empty-runtime"

# starts WHAT EXPECTED ENV...: scripts/start with only ENV set of what Qt
# reads, and EXPECTED "started" or "hint".
starts() {
    local expected=$1 out status=0
    shift
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
          XDG_RUNTIME_DIR="$work/empty-runtime" "$@" bash "$tree/scripts/start" 2>&1) || status=$?
    if [ "$expected" = started ]; then
        [ "$status" -eq 0 ] && [ "$out" = started ]
    else
        [ "$status" -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] \
            && grep -q '^kavrelotin: no display to open the window on; to run it on a virtual X server: .*xvfb-run' <<<"$out"
    fi || { echo "  exit $status: $out"; return 1; }
}
check "no display: the hint" starts hint
check "a DISPLAY no server answers: the hint" starts hint DISPLAY=:9999
check "WAYLAND_DISPLAY: started" starts started WAYLAND_DISPLAY=wayland-1
check "a launcher's WAYLAND_SOCKET: started" starts started WAYLAND_SOCKET=3
check "Wayland's default socket in the runtime folder: started" starts started XDG_RUNTIME_DIR="$work/runtime"
check "a platform chosen: started" starts started QT_QPA_PLATFORM=offscreen
check "an X server that answers: started" xvfb_run bash -c "$(declare -f starts); work='$work' tree='$tree'; starts started DISPLAY=\"\$DISPLAY\""

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
