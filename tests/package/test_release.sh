#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# Makes the release set of the checkout's last commit twice, as a maintainer
# would (scripts/release), from two clones in differently named folders, in
# two time zones, with a throwaway OpenPGP key and a throwaway self-signed
# code-signing certificate; then once more from the first clone without any
# key. Checks: the files of the set; SHA256SUMS over every other file, and
# sha256sum --check --strict; the signatures, with only the public key; the
# two signed sets the same bytes; the Windows program, setup and installed
# uninstaller signed and verified; the unsigned set saying so, its Windows
# files the signed ones' without their signatures; the Debian source package
# unpacking to the tarball's files and debian/; lintian on the .dsc; and
# reuse lint on the tarball's tree.
#
#   test_release.sh SOURCE VERSION WINE_RUN WINE_PREFIX
# (WINE_RUN is the Windows build's wrapper, WINE_PREFIX the prefix it uses
# unless WINEPREFIX says another.)
# Uncommitted changes in SOURCE are not part of what is tested: a release is
# made of a commit.
set -euo pipefail
source=$(realpath "$1")
version=$2
wine_run=$3
wine_prefix=${WINEPREFIX:-$4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"
debian_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
name=kavrelotin-$version

# The throwaway keys: an OpenPGP key without a passphrase in a keyring of its
# own, and a self-signed certificate for code signing.
export GNUPGHOME=$work/maintainer-gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Kavrelotin release test <release-test@kavrelotin.invalid>' \
    rsa3072 sign 1d 2>/dev/null
fingerprint=$(gpg --batch --quiet --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Kavrelotin release test" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/codesign-key.pem" -out "$work/codesign-cert.pem" 2>/dev/null

# release CLONE OUT [ENV...]: scripts/release of CLONE into OUT, with what
# it printed in OUT.log.
release() {
    local clone=$1 out=$2 started
    shift 2
    started=$(date +%s)
    if ! (cd "$clone" && env "$@" bash scripts/release "$out") >"$out.log" 2>&1; then
        tail -n 40 "$out.log"
        echo "FAILED: scripts/release in $clone"
        exit 1
    fi
    echo "released from $(basename "$clone"): $(($(date +%s) - started)) s"
}
first=$work/one/kavrelotin
second="$work/two/another clone"
git clone -q "$source" "$first"
git clone -q "$source" "$second"
signing=(KAVRELOTIN_GPG_KEY="$fingerprint" KAVRELOTIN_CODESIGN_CERT="$work/codesign-cert.pem"
         KAVRELOTIN_CODESIGN_KEY="$work/codesign-key.pem")
release "$first" "$work/signed" TZ=UTC "${signing[@]}"
release "$second" "$work/again" TZ=Asia/Tokyo "${signing[@]}"
release "$first" "$work/unsigned" -u KAVRELOTIN_GPG_KEY -u KAVRELOTIN_CODESIGN_CERT -u KAVRELOTIN_CODESIGN_KEY \
    TZ=America/New_York
set_dir=$work/signed

windows=$name-windows-x64
expected=(
    SHA256SUMS SHA256SUMS.asc "$name.tar.xz" "$name.tar.xz.asc" "$name.spdx"
    "kavrelotin_$version.orig.tar.xz" "kavrelotin_$debian_version.debian.tar.xz" "kavrelotin_$debian_version.dsc"
    "kavrelotin_${debian_version}_amd64.deb" "kavrelotin-dbgsym_${debian_version}_amd64.deb"
    "$windows.zip" "$windows.exe"
)
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
check "the set holds exactly the expected files" \
    test "$(listing "$set_dir")" = "$(printf '%s\n' "${expected[@]}" | sort)"
listing "$set_dir" | sed 's/^/  /'

# Every file but the checksums and the signatures is in SHA256SUMS, once.
check "SHA256SUMS names every other file, once" test \
    "$(awk '{ print $2 }' "$set_dir/SHA256SUMS" | sort)" = "$(listing "$set_dir" | grep -v -e '^SHA256SUMS' -e '\.asc$')"
check "sha256sum --check --strict SHA256SUMS" bash -c "cd '$set_dir' && sha256sum --check --strict --quiet SHA256SUMS"

# A user has the public key only.
export GNUPGHOME=$work/user-gnupg
mkdir -m 700 "$GNUPGHOME"
GNUPGHOME=$work/maintainer-gnupg gpg --batch --export "$fingerprint" | gpg --batch --quiet --import 2>/dev/null
for signed in SHA256SUMS "$name.tar.xz"; do
    check "gpg --verify $signed.asc $signed: a good signature by the release key" bash -c \
        "gpg --batch --status-fd 1 --verify '$set_dir/$signed.asc' '$set_dir/$signed' 2>/dev/null | grep -q '^\[GNUPG:\] VALIDSIG $fingerprint '"
done
check "a changed SHA256SUMS fails gpg --verify" bash -c \
    "sed 's/^./0/' '$set_dir/SHA256SUMS' >'$work/changed' && ! gpg --batch --verify '$set_dir/SHA256SUMS.asc' '$work/changed' 2>/dev/null"

# Made again elsewhere, later, in another time zone: the same bytes, the
# signatures apart (they carry the time they were made).
for file in $(listing "$set_dir" | grep -v '\.asc$'); do
    check "made again: $file the same bytes" cmp -s "$set_dir/$file" "$work/again/$file"
done

# The Windows files, signed with SHA-256 and verified against the certificate.
verified() {
    osslsigncode verify -CAfile "$work/codesign-cert.pem" -in "$1" >"$work/verify.txt" 2>&1 \
        && grep -q 'Message digest algorithm *: SHA256' "$work/verify.txt" \
        || { sed 's/^/  /' "$work/verify.txt"; return 1; }
}
mkdir "$work/zip"
python3 -m zipfile -e "$set_dir/$windows.zip" "$work/zip"
check "the setup is signed" verified "$set_dir/$windows.exe"
check "kavrelotin.exe in the zip is signed" verified "$work/zip/$windows/kavrelotin.exe"
# Installed silently, into a folder of its own, for the user alone.
folder='C:\kavrelotin-release-test'
installed=$wine_prefix/drive_c/kavrelotin-release-test
rm -rf "$installed"
if WINEPATH='' xvfb-run -a "$wine_run" "$set_dir/$windows.exe" /S /CurrentUser "/D=$folder" >"$work/install.log" 2>&1; then
    check "the installed uninstaller is signed" verified "$installed/Uninstall.exe"
    check "the installed program is signed" verified "$installed/kavrelotin.exe"
    WINEPATH='' xvfb-run -a "$wine_run" "$installed/Uninstall.exe" /S /CurrentUser >/dev/null 2>&1 || true
    "$wine_run" --idle
    check "uninstalled, nothing left" test ! -e "$installed"
else
    check "the setup installs silently" false
    sed 's/^/  /' "$work/install.log"
fi

# Without keys: the set is made, unsigned, and the command says so.
check "unsigned: one line says so" bash -c "test \"\$(grep -c '^release: UNSIGNED: ' '$work/unsigned.log')\" -eq 1"
grep '^release: UNSIGNED: ' "$work/unsigned.log" | sed 's/^/  /'
check "unsigned: no signature files" test -z "$(cd "$work/unsigned" && ls -- *.asc 2>/dev/null)"
check "unsigned: the setup carries no signature" bash -c "! osslsigncode verify -in '$work/unsigned/$windows.exe' >/dev/null 2>&1"
mkdir "$work/unsigned-zip"
python3 -m zipfile -e "$work/unsigned/$windows.zip" "$work/unsigned-zip"
# Signed here as the release signs, the unsigned program is the signed one.
osslsigncode sign -certs "$work/codesign-cert.pem" -key "$work/codesign-key.pem" -h sha256 -n Kavrelotin \
    -time "$(git -C "$source" log -1 --format=%ct)" -in "$work/unsigned-zip/$windows/kavrelotin.exe" \
    -out "$work/signed-here.exe" >/dev/null
check "unsigned: kavrelotin.exe differs from the signed one by the signature alone" \
    cmp -s "$work/signed-here.exe" "$work/zip/$windows/kavrelotin.exe"
for file in $(listing "$set_dir" | grep -v -e '^SHA256SUMS' -e '\.asc$' -e "^$windows\."); do
    check "unsigned: $file the same bytes as signed" cmp -s "$set_dir/$file" "$work/unsigned/$file"
done

# The source: exactly the commit's files; the orig tarball the same bytes;
# Debian's source package unpacks to them with debian/.
check "the orig tarball is the release tarball" cmp -s "$set_dir/$name.tar.xz" "$set_dir/kavrelotin_$version.orig.tar.xz"
mkdir "$work/tree"
tar -xf "$set_dir/$name.tar.xz" -C "$work/tree"
check "the tarball holds exactly the commit's files, in $name/" test \
    "$(cd "$work/tree/$name" && find . -type f | sed 's|^\./||' | sort)" = "$(git -C "$source" ls-tree -r --name-only HEAD | sort)"
check "dpkg-source unpacks the source package to the same tree" bash -c \
    "cd '$work' && dpkg-source --no-check -x '$set_dir/kavrelotin_$debian_version.dsc' unpacked >/dev/null 2>&1 \
     && diff -r --exclude=.pc '$work/tree/$name' '$work/unpacked' >/dev/null"
check "the source package is 3.0 (quilt), version $debian_version" bash -c \
    "grep -qx 'Format: 3.0 (quilt)' '$set_dir/kavrelotin_$debian_version.dsc' \
     && grep -qx 'Version: $debian_version' '$set_dir/kavrelotin_$debian_version.dsc'"
check "lintian on the .dsc: no errors and no warnings" lintian_clean "$set_dir/kavrelotin_$debian_version.dsc"
reuse_lint() {
    reuse --root "$work/tree/$name" lint >"$work/reuse.txt" 2>&1 || { sed 's/^/  /' "$work/reuse.txt"; return 1; }
}
check "reuse lint on the tarball's tree" reuse_lint
# ... but for the licence texts and .reuse/dep5, which it draws on.
check "the SPDX document names every file of the tarball" test \
    "$(sed -n 's|^FileName: \./||p' "$set_dir/$name.spdx" | sort)" \
    = "$(cd "$work/tree/$name" && find . -type f | sed 's|^\./||' | grep -v -e '^LICENSE' -e '^\.reuse/' | sort)"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
