#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# NEWS, where the release notes are written, debian/changelog's newest
# entry and the project's version name the same release, of the same day.
#
#   test_release_notes.sh SOURCE VERSION
set -euo pipefail
source=$1
version=$2

news_version=$(sed -n 's/^Version: //p' "$source/NEWS" | head -n1)
news_date=$(sed -n 's/^Date: //p' "$source/NEWS" | head -n1)
changelog_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Date)" +%F)

status=0
disagree() {
    echo "release notes: $*" >&2
    status=1
}
[ "$news_version" = "$version" ] || disagree "NEWS's newest release is '$news_version', the project's version $version"
# The upstream part, without a Debian revision.
[ "${changelog_version%-*}" = "$version" ] \
    || disagree "debian/changelog's newest entry is '$changelog_version', the project's version $version"
[ "$changelog_date" = "$news_date" ] \
    || disagree "debian/changelog's newest entry is of $changelog_date, NEWS's newest release of '$news_date'"
[ "$status" = 0 ] && echo "NEWS, debian/changelog and the project agree: $version of $news_date"
exit "$status"
