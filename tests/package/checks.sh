# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
# What the package and release tests share, sourced by both.
#
#   check WHAT COMMAND...   runs COMMAND, says "ok: WHAT" or "FAILED: WHAT",
#                           and counts the failures in $failures
#   lintian_clean FILE...   Debian's checker, with the policy its version
#                           knows, on FILE (a .changes, a .dsc): shows every
#                           tag it has, and fails on an error or a warning
#   xvfb_run COMMAND...     xvfb-run within KAVRELOTIN_X_DISPLAYS
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

lintian_clean() {
    local output status=0
    output=$(lintian --pedantic --display-info --fail-on error,warning "$@" 2>&1) || status=$?
    grep -v 'running with root privileges' <<<"$output" | sed 's/^/  /' || true
    return $status
}

# xvfb_run COMMAND...: xvfb-run on a display number in KAVRELOTIN_X_DISPLAYS
# (FIRST-LAST, on a machine others share) that no server holds, else on any
# free one.
xvfb_run() {
    local range=${KAVRELOTIN_X_DISPLAYS:-} number
    if [ -z "$range" ]; then
        xvfb-run -a "$@"
        return
    fi
    for number in $(seq "${range%-*}" "${range#*-}"); do
        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
            xvfb-run -n "$number" "$@"
            return
        fi
    done
    echo "no free X display in KAVRELOTIN_X_DISPLAYS=$range" >&2
    return 1
}
