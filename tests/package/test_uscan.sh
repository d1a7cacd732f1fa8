#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# debian/watch as shipped checks the release tarball's OpenPGP signature:
# a newer release, signed as scripts/release signs it, is served on
# 127.0.0.1, and uscan is run on a copy of debian/ whose watch file points
# there, with the throwaway key's public part where a maintainer puts the
# developers' key (debian/upstream/signing-key.asc). uscan must take the
# signed tarball, and refuse a changed one and one without a signature.
#
#   test_uscan.sh SOURCE
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    gpgconf --homedir "$work/gnupg" --kill gpg-agent 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Kavrelotin watch test <watch-test@kavrelotin.invalid>' \
    ed25519 sign 1d 2>/dev/null

# The release site: a version above the changelog's, as scripts/release
# names and signs it.
current=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
next=$(awk -F. '{ print $1 "." $2 + 1 ".0.0" }' <<<"${current%-*}")
site=$work/site/releases
mkdir -p "$site" "$work/release/kavrelotin-$next"
echo "the release" >"$work/release/kavrelotin-$next/README.md"
tar -C "$work/release" -cJf "$site/kavrelotin-$next.tar.xz" "kavrelotin-$next"
gpg --batch --quiet --armor --detach-sign --output "$site/kavrelotin-$next.tar.xz.asc" "$site/kavrelotin-$next.tar.xz"
python3 -c '
import http.server, pathlib, sys
handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
pathlib.Path(sys.argv[2]).write_text(str(server.server_port))
server.serve_forever()' "$work/site" "$work/port" 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/server.log"; echo "FAILED: the release site did not start"; exit 1; }

# The package's debian/, with the watch file's address, and nothing else,
# pointed at the site.
package=$work/package
mkdir -p "$package"
git -C "$source" ls-files -z debian | tar -C "$source" --null -T - -c | tar -x -C "$package"
sed -i "s|https://kavrelotin.org/releases/|http://127.0.0.1:$(cat "$work/port")/releases/|" "$package/debian/watch"
check "the watch file still names the site it was pointed at" grep -q "127.0.0.1" "$package/debian/watch"
mkdir -p "$package/debian/upstream"
gpg --batch --armor --export >"$package/debian/upstream/signing-key.asc"

# uscan_into FOLDER: uscan in the package, downloading into FOLDER; its
# output in FOLDER.log.
uscan_into() {
    mkdir -p "$1"
    # In English, as the checks read gpgv's words.
    (cd "$package" && env -u LANGUAGE LC_ALL=C.UTF-8 uscan --no-conf --verbose --destdir "$1") >"$1.log" 2>&1
}
if uscan_into "$work/signed"; then status=0; else status=$?; fi
check "uscan takes the signed release" test "$status" -eq 0
check "... having checked its signature" grep -q 'Good signature' "$work/signed.log"
check "... and downloaded it" test -f "$work/signed/kavrelotin-$next.tar.xz"
[ "$failures" -eq 0 ] || sed 's/^/  /' "$work/signed.log"

echo "changed after signing" >>"$work/release/kavrelotin-$next/README.md"
tar -C "$work/release" -cJf "$site/kavrelotin-$next.tar.xz" "kavrelotin-$next"
if uscan_into "$work/changed"; then status=0; else status=$?; fi
check "uscan refuses a tarball changed after signing" test "$status" -ne 0
grep -i -m 2 -e 'bad signature' -e 'signature' "$work/changed.log" | sed 's/^/  /' || true

rm "$site/kavrelotin-$next.tar.xz.asc"
if uscan_into "$work/no-signature"; then status=0; else status=$?; fi
check "uscan refuses a tarball without its signature" test "$status" -ne 0

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
