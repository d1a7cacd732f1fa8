#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# The next version, made as the maintainer makes it, on a copy of the
# tree's tracked files: a new entry at the top of NEWS, then
# scripts/new-version. Checks that scripts/check-version finds each place
# that still names the old version, that new-version refuses what it must
# and then changes nothing, and that afterwards every place agrees, down to
# the built program's version and the AppStream metadata's releases.
#
#   test_new_version.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"

tree=$work/tree
mkdir "$tree"
git -C "$source" ls-files -z | tar -C "$source" --null -T - -c | tar -x -C "$tree"
old=$(sed -n 's/^project(Kavrelotin VERSION \([^ ]*\) .*/\1/p' "$tree/CMakeLists.txt")
new=$(awk -F. '{ print $1 "." $2 + 1 ".0.0" }' <<<"$old")

fingerprint() { (cd "$tree" && find . -type f -exec sha256sum {} + | sort); }
# refuses VERSION: new-version VERSION fails, says why, and leaves the tree
# as it was.
refuses() {
    local before status=0
    before=$(fingerprint)
    bash "$tree/scripts/new-version" "$1" >"$work/refusal.txt" 2>&1 || status=$?
    sed 's/^/  /' "$work/refusal.txt"
    [ "$status" -ne 0 ] && grep -q '^new-version: ' "$work/refusal.txt" && [ "$(fingerprint)" = "$before" ]
}
check "new-version refuses a version NEWS has no entry for" refuses "$new"

python3 - "$tree/NEWS" "$new" <<'EOF'
import sys
path, version = sys.argv[1:]
text = open(path, encoding="utf-8").read()
first = text.index("---")
entry = f"""---
Version: {version}
Date: 2027-02-01
Type: stable
Description:
- The first item, long enough that the changelog has to fold it onto a
  second line and then a third, as debian/changelog is kept to 78 columns.
- The second item.
"""
open(path, "w", encoding="utf-8").write(text[:first] + entry + text[first:])
EOF

# Before new-version: each place that still names the old version is named.
bash "$tree/scripts/check-version" "$tree" >"$work/stale.txt" 2>&1 && status=0 || status=$?
sed 's/^/  /' "$work/stale.txt"
check "check-version fails on NEWS alone" test "$status" -ne 0
for place in CMakeLists.txt "debian/changelog's newest entry is '$old-1'" \
             "debian/changelog's newest entry is of" resources/kavrelotin.1; do
    check "check-version names: $place" grep -qF "$place" "$work/stale.txt"
done

check "new-version refuses a version that is not four numbers" refuses "${new%.*}"
check "new-version refuses a version that is not NEWS's newest" refuses "${new%%.*}.99.0.0"
check "new-version refuses the version the project has" refuses "$old"

bash "$tree/scripts/new-version" "$new" >"$work/new-version.txt" 2>&1 && status=0 || status=$?
sed 's/^/  /' "$work/new-version.txt"
check "new-version $new succeeds" test "$status" -eq 0
check "check-version then agrees" bash "$tree/scripts/check-version" "$tree"
check "the changelog's entry is $new-1 of NEWS's day" test \
    "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version) $(dpkg-parsechangelog -l "$tree/debian/changelog" -S Timestamp)" \
    = "$new-1 $(date -u -d '2027-02-01 12:00:00' +%s)"
dpkg-parsechangelog -l "$tree/debian/changelog" -S Changes >"$work/changes.txt"
check "the changelog's entry has NEWS's items, folded to 78 columns" bash -c \
    "grep -qx '  \\* The first item, long enough that the changelog has to fold it onto a' '$work/changes.txt' \
     && grep -qx '  \\* The second item.' '$work/changes.txt' && ! grep -q '.\{79\}' '$work/changes.txt'"
check "the older entries are kept" \
    test "$(dpkg-parsechangelog -l "$tree/debian/changelog" --offset 1 --count 1 -S Version)" = "$old-1"

# What the build takes from the project: the program's version and the
# metadata's releases.
if cmake -S "$tree" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF >"$work/cmake.txt" 2>&1 \
    && cmake --build "$work/build" --target metainfo >>"$work/cmake.txt" 2>&1; then
    check "the program's version is $new" grep -qF "kavrelotinVersion[] = \"$new\"" \
        "$work/build/resources/version/version.h"
    check "the AppStream metadata's newest release is $new of 2027-02-01" bash -c \
        "grep -m1 '<release ' '$work/build/resources/org.kavrelotin.kavrelotin.metainfo.xml' \
         | grep -q 'version=\"$new\" date=\"2027-02-01T'"
else
    sed 's/^/  /' "$work/cmake.txt"
    check "the new version configures and builds its metadata" false
fi

# A page that names a release is found: the documents write VERSION.
echo "Download kavrelotin-$new-windows-x64.exe, or the older kavrelotin-$old.tar.xz." >>"$tree/docs/testing.md"
bash "$tree/scripts/check-version" "$tree" >"$work/named.txt" 2>&1 && status=0 || status=$?
sed 's/^/  /' "$work/named.txt"
check "check-version finds a document naming the new release" \
    grep -q "^check-version: docs/testing.md:[0-9]*: names the release $new " "$work/named.txt"
check "... and one naming an old release" \
    grep -q "^check-version: docs/testing.md:[0-9]*: names the release $old " "$work/named.txt"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
