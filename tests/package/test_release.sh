#!/usr/bin/env bash
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
#
# Makes the release set of the checkout's last commit as a maintainer would
# (scripts/release), with a throwaway OpenPGP key, a throwaway self-signed
# code-signing certificate and a time-stamping authority of the test's own
# on 127.0.0.1: from two clones in differently named folders and time
# zones, signed; once more from the first without any key; and once from
# the second, signed and time-stamped, started from another folder with OUT
# and the PEM files named from there, while a second run into the same OUT
# is refused. Before that, keys it cannot use and versions that disagree
# must be refused before anything is built, and a run stopped half-way must
# leave nothing.
# Checks: the files of the set; SHA256SUMS over every other file, and
# sha256sum --check --strict; the signatures, with only the public key; the
# two signed sets the same bytes, and the time-stamped one too, but for its
# Windows files; the Windows program, setup and installed uninstaller signed
# and time-stamped; the unsigned set saying so, its Windows files the signed
# ones' without their signatures; the bill of materials of the Windows
# files; the Debian source package unpacking to the tarball's files and
# debian/; lintian on the .dsc; and reuse lint on the tarball's tree.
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
authority=
cleanup() {
    [ -z "$authority" ] || kill "$authority" 2>/dev/null || true
    for home in "$work/maintainer-gnupg" "$work/user-gnupg"; do
        [ ! -d "$home" ] || gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"
debian_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
name=kavrelotin-$version

# The throwaway keys: an OpenPGP key without a passphrase in a keyring of
# its own, and a self-signed certificate for code signing; beside them keys
# a release cannot use: one with a passphrase, which no one is there to
# type, one that has expired, and a certificate with another one's key.
export GNUPGHOME=$work/maintainer-gnupg
mkdir -m 700 "$GNUPGHOME"
# new_key USER PASSPHRASE [GPG OPTION...]
new_key() {
    gpg --batch --quiet --pinentry-mode loopback --passphrase "$2" "${@:3}" --quick-gen-key "$1" ed25519 sign 1d 2>/dev/null
}
key_of() { gpg --batch --quiet --with-colons --list-keys "$1" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'; }
new_key 'Kavrelotin release test <release-test@kavrelotin.invalid>' ''
new_key 'Locked <locked@kavrelotin.invalid>' 'a passphrase'
new_key 'Expired <expired@kavrelotin.invalid>' '' --faked-system-time '20200101T000000!'
fingerprint=$(key_of release-test@kavrelotin.invalid)
locked=$(key_of locked@kavrelotin.invalid)
expired=$(key_of expired@kavrelotin.invalid)
# The agent forgets the passphrase it was given.
gpgconf --kill gpg-agent
# new_certificate SUBJECT EXTENDED_KEY_USAGE FILES: FILES-cert.pem, FILES-key.pem
new_certificate() {
    openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=$1" -addext "keyUsage=critical,digitalSignature" \
        -addext "extendedKeyUsage=$2" -keyout "$3-key.pem" -out "$3-cert.pem" 2>/dev/null
}
new_certificate "Kavrelotin release test" codeSigning "$work/codesign"
new_certificate "Another signer" codeSigning "$work/other"

# The time-stamping authority, answering as openssl ts -reply does.
authority_dir=$work/authority
mkdir "$authority_dir"
new_certificate "Kavrelotin release test time-stamping authority" critical,timeStamping "$authority_dir/tsa"
echo 01 >"$authority_dir/serial"
cat >"$authority_dir/tsa.cnf" <<END
[tsa]
default_tsa = authority
[authority]
serial = $authority_dir/serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
END
python3 "$(dirname "$(realpath "$0")")/timestamp_server.py" "$authority_dir" 2>"$authority_dir/log" &
authority=$!
for _ in $(seq 100); do [ -s "$authority_dir/url" ] && break; sleep 0.1; done
[ -s "$authority_dir/url" ] || { cat "$authority_dir/log"; echo "FAILED: the time-stamping authority did not start"; exit 1; }
timestamp_url=$(cat "$authority_dir/url")

# run_release FOLDER SCRIPT OUT LOG [ENV...]: SCRIPT started in FOLDER
# with ENV, in a session of its own with no terminal, as on a build server.
run_release() {
    local folder=$1 script=$2 out=$3 log=$4
    shift 4
    (cd "$folder" && env -u DISPLAY -u GPG_TTY "$@" setsid bash "$script" "$out" </dev/null) >"$log" 2>&1
}
# release CLONE OUT [ENV...]: scripts/release of CLONE into OUT, with what
# it printed in OUT.log; the test ends where it fails.
release() {
    local clone=$1 out=$2 started
    shift 2
    started=$(date +%s)
    if ! run_release "$clone" scripts/release "$out" "$out.log" "$@"; then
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

# Refused before anything is built, with one line naming the reason, and no
# OUT left: keys it cannot sign with, a time stamp it cannot get, versions
# that disagree.
# refused REASON [ENV...]: scripts/release of the first clone fails so.
refused() {
    local out=$work/refused status=0
    rm -rf "$out" "$out.log"
    run_release "$first" scripts/release "$out" "$out.log" "${@:2}" || status=$?
    grep '^release: ' "$out.log" | sed 's/^/  /'
    [ "$status" -ne 0 ] && [ "$(grep -c "^release: .*$1" "$out.log")" -eq 1 ] \
        && ! grep -q -e '^release: building' -e '^release: .*: Failed$' "$out.log" && [ ! -e "$out" ]
}
check "refused: a key with a passphrase no one can type" \
    refused "'$locked' cannot sign: " "${signing[@]}" KAVRELOTIN_GPG_KEY="$locked"
check "refused: an expired key" refused "'$expired' cannot sign: " "${signing[@]}" KAVRELOTIN_GPG_KEY="$expired"
check "refused: a certificate with another's key" \
    refused "_CERT and _KEY cannot sign: " "${signing[@]}" KAVRELOTIN_CODESIGN_KEY="$work/other-key.pem"
check "refused: a time-stamping authority that does not answer" \
    refused "cannot sign with a time stamp from http://127.0.0.1:9/: " "${signing[@]}" \
    KAVRELOTIN_TIMESTAMP_URL=http://127.0.0.1:9/
check "refused: a time-stamping authority without a certificate" \
    refused "no certificate whose signatures it would stamp" KAVRELOTIN_TIMESTAMP_URL="$timestamp_url"
git -C "$first" checkout -q -b stale-version
sed -i '0,/^Version: .*/s//Version: 99.0.0.0/' "$first/NEWS"
git -C "$first" -c user.name=test -c user.email=test@kavrelotin.invalid commit -q -am "NEWS alone"
check "refused: a commit whose NEWS names another version" refused "the versions disagree"
git -C "$first" checkout -q -
git -C "$first" branch -q -D stale-version

# Stopped half-way, while it builds: nothing is left in OUT.
stopped=$work/stopped
(cd "$first" && exec env -u DISPLAY -u GPG_TTY "${signing[@]}" setsid bash scripts/release "$stopped" \
    </dev/null >"$stopped.log" 2>&1) &
run=$!
for _ in $(seq 600); do grep -q '^release: building' "$stopped.log" && break; sleep 0.5; done
# The whole session, as a terminal's hangup or a build server's stop ends it.
kill -TERM -- "-$run" 2>/dev/null || true
wait "$run" || true
for _ in $(seq 120); do kill -0 -- "-$run" 2>/dev/null || break; sleep 0.5; done
check "stopped half-way: it had started building" grep -q '^release: building' "$stopped.log"
check "stopped half-way: nothing is left in OUT" test -z "$(find "$stopped" -mindepth 1 2>/dev/null)"

release "$first" "$work/signed" TZ=UTC "${signing[@]}"
release "$second" "$work/again" TZ=Asia/Tokyo "${signing[@]}"
release "$first" "$work/unsigned" -u KAVRELOTIN_GPG_KEY -u KAVRELOTIN_CODESIGN_CERT -u KAVRELOTIN_CODESIGN_KEY \
    TZ=America/New_York
# Time-stamped, started from another folder that OUT and the PEM files are
# named from; a second run into the same OUT meanwhile is refused.
elsewhere=$work/elsewhere
mkdir "$elsewhere"
cp "$work/codesign-cert.pem" "$work/codesign-key.pem" "$elsewhere/"
started=$(date +%s)
run_release "$elsewhere" "$second/scripts/release" stamped "$work/stamped.log" TZ=UTC \
    KAVRELOTIN_GPG_KEY="$fingerprint" KAVRELOTIN_CODESIGN_CERT=codesign-cert.pem \
    KAVRELOTIN_CODESIGN_KEY=codesign-key.pem KAVRELOTIN_TIMESTAMP_URL="$timestamp_url" &
run=$!
for _ in $(seq 600); do compgen -G "$elsewhere/stamped/.incomplete-*" >/dev/null && break; sleep 0.5; done
status=0
run_release "$elsewhere" "$first/scripts/release" stamped "$work/second-run.log" || status=$?
sed 's/^/  /' "$work/second-run.log"
check "a second run into the same OUT is refused while the first runs" bash -c \
    "[ $status -ne 0 ] && grep -qxF 'release: another release is being made into $elsewhere/stamped' '$work/second-run.log'"
if ! wait "$run"; then
    tail -n 40 "$work/stamped.log"
    echo "FAILED: the time-stamped release"
    exit 1
fi
echo "released from $(basename "$second"), time-stamped: $(($(date +%s) - started)) s"
stamped=$elsewhere/stamped
check "a relative OUT is made in the folder the release was started in" test -f "$stamped/SHA256SUMS"
check "... and not in the checkout" test ! -e "$second/stamped"
set_dir=$work/signed

windows=$name-windows-x64
expected=(
    SHA256SUMS SHA256SUMS.asc "$name.tar.xz" "$name.tar.xz.asc" "$name.spdx"
    "kavrelotin_$version.orig.tar.xz" "kavrelotin_$debian_version.debian.tar.xz" "kavrelotin_$debian_version.dsc"
    "kavrelotin_${debian_version}_amd64.deb" "kavrelotin-dbgsym_${debian_version}_amd64.deb"
    "$windows.zip" "$windows.exe" "$windows.spdx"
)
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
for set in "$set_dir" "$stamped"; do
    check "the set $(basename "$set") holds exactly the expected files, no others" \
        test "$(cd "$set" && find . -mindepth 1 | sed 's|^\./||' | sort)" = "$(printf '%s\n' "${expected[@]}" | sort)"
done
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
# signatures apart (they carry the time they were made), and the time
# stamps: the time-stamped set's Windows files carry them.
for file in $(listing "$set_dir" | grep -v '\.asc$'); do
    check "made again: $file the same bytes" cmp -s "$set_dir/$file" "$work/again/$file"
done
for file in $(listing "$set_dir" | grep -v -e '\.asc$' -e '^SHA256SUMS$' -e "^$windows\."); do
    check "time-stamped: $file the same bytes" cmp -s "$set_dir/$file" "$stamped/$file"
done

# The Windows files, signed with SHA-256 and verified against the
# certificate; time-stamped in the stamped set, verified against the
# authority's certificate.
verified() {
    osslsigncode verify -CAfile "$work/codesign-cert.pem" -TSA-CAfile "$authority_dir/tsa-cert.pem" -in "$1" \
        >"$work/verify.txt" 2>&1 \
        && grep -q 'Message digest algorithm *: SHA256' "$work/verify.txt" \
        || { sed 's/^/  /' "$work/verify.txt"; return 1; }
}
time_stamped() {
    verified "$1" && grep -q '^Timestamp Server Signature verification: ok' "$work/verify.txt" \
        || { sed 's/^/  /' "$work/verify.txt"; return 1; }
}
mkdir "$work/zip" "$work/stamped-zip"
python3 -m zipfile -e "$set_dir/$windows.zip" "$work/zip"
python3 -m zipfile -e "$stamped/$windows.zip" "$work/stamped-zip"
check "the setup is signed" verified "$set_dir/$windows.exe"
check "... without a time stamp where none was asked for" bash -c "! grep -q '^Timestamp Server' '$work/verify.txt'"
check "kavrelotin.exe in the zip is signed" verified "$work/zip/$windows/kavrelotin.exe"
check "time-stamped: the setup" time_stamped "$stamped/$windows.exe"
check "time-stamped: kavrelotin.exe in the zip" time_stamped "$work/stamped-zip/$windows/kavrelotin.exe"
check "the authority was asked for each signature and the trial one" \
    test "$(wc -l <"$authority_dir/answered")" -ge 4
check "not time-stamped: one line says so" \
    test "$(grep -c '^release: NOT TIME-STAMPED: ' "$work/signed.log")" -eq 1
check "time-stamped: no such line" bash -c "! grep -q 'NOT TIME-STAMPED' '$work/stamped.log'"
# The time-stamped setup installed silently, into a folder of its own, for
# the user alone.
folder='C:\kavrelotin-release-test'
installed=$wine_prefix/drive_c/kavrelotin-release-test
rm -rf "$installed"
desktop=${XDG_DATA_HOME:-$HOME/.local/share}
touch "$work/before-install"
if WINEPATH='' xvfb_run "$wine_run" "$stamped/$windows.exe" /S /CurrentUser "/D=$folder" >"$work/install.log" 2>&1; then
    check "the installed uninstaller is signed and time-stamped" time_stamped "$installed/Uninstall.exe"
    check "the installed program is signed and time-stamped" time_stamped "$installed/kavrelotin.exe"
    WINEPATH='' xvfb_run "$wine_run" "$installed/Uninstall.exe" /S /CurrentUser >/dev/null 2>&1 || true
    "$wine_run" --idle
    check "uninstalled, nothing left" test ! -e "$installed"
    check "no desktop entry or icon written into $desktop" test -z \
        "$(find "$desktop/applications" "$desktop/icons" "$desktop/desktop-directories" -newer "$work/before-install" \
           -iname '*kavrelotin*' 2>/dev/null)"
else
    check "the setup installs silently" false
    sed 's/^/  /' "$work/install.log"
fi

# The bill of materials: every file of the zip, which the setup installs,
# with its checksum, its component and a licence SPDX knows; the components'
# versions those of the Debian packages they came from.
bill_of_materials() {
    /usr/bin/python3 - "$1/$windows.spdx" "$2/$windows" \
        "qt6-base $(dpkg-query -W -f='${Version}' qt6-base-dev)" \
        "$(dpkg-query -W -f='${source:Package} ${Version}' qt6-translations-l10n)" \
        "$(dpkg-query -W -f='${source:Package} ${Version}' "$(dpkg-query -S "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")" | cut -d: -f1)")" \
        "$(dpkg-query -W -f='${source:Package} ${Version}' "$(dpkg-query -S "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")" | cut -d: -f1)")" <<'END'
import hashlib, pathlib, sys
from license_expression import get_spdx_licensing
document, folder, *sources = sys.argv[1:]
text = pathlib.Path(document).read_text(encoding="utf-8")
faults = []
files, licences, block = {}, [], {}
for line in text.splitlines() + [""]:
    if not line:
        if "FileName" in block:
            files[block["FileName"][2:]] = block
        block = {}
        continue
    key, _, value = line.partition(": ")
    if key == "FileChecksum" and value.startswith("SHA256: "):
        block["SHA256"] = value[8:]
    block.setdefault(key, value)
    if key in ("LicenseConcluded", "PackageLicenseConcluded", "PackageLicenseDeclared") and value != "NOASSERTION":
        licences.append(value)
shipped = {p.relative_to(folder).as_posix(): p for p in pathlib.Path(folder).rglob("*") if p.is_file()}
if sorted(files) != sorted(shipped):
    faults.append(f"lists {sorted(set(files) ^ set(shipped))} unlike the zip")
for name, path in shipped.items():
    if name in files and files[name].get("SHA256") != hashlib.sha256(path.read_bytes()).hexdigest():
        faults.append(f"{name}: another checksum")
licensing = get_spdx_licensing()
for licence in set(licences):
    errors = licensing.validate(licence).errors
    if errors:
        faults.append(f"{licence}: {errors}")
for source in sources:
    package, version = source.split(" ", 1)
    if f"source package {package} {version}" not in text and f"from the source package {package}" not in text:
        faults.append(f"names no source package {package} {version}")
    if version not in text:
        faults.append(f"names no version {version} of {package}")
if "Relationship: SPDXRef-DOCUMENT DESCRIBES SPDXRef-Package-downloads" not in text:
    faults.append("describes no download")
for fault in faults:
    print(f"  bill of materials: {fault}")
sys.exit(1 if faults else 0)
END
}
check "the bill of materials lists what the zip holds, and where it came from" bill_of_materials "$set_dir" "$work/zip"
check "... in the time-stamped set too, with its program" bill_of_materials "$stamped" "$work/stamped-zip"

# Without keys: the set is made, unsigned, and the command says so.
check "unsigned: one line says so" bash -c "test \"\$(grep -c '^release: UNSIGNED: ' '$work/unsigned.log')\" -eq 1"
grep '^release: UNSIGNED: ' "$work/unsigned.log" | sed 's/^/  /'
check "unsigned: no signature files" test -z "$(cd "$work/unsigned" && ls -- *.asc 2>/dev/null)"
check "unsigned: the setup carries no signature" bash -c "! osslsigncode verify -in '$work/unsigned/$windows.exe' >/dev/null 2>&1"
mkdir "$work/unsigned-zip"
python3 -m zipfile -e "$work/unsigned/$windows.zip" "$work/unsigned-zip"
# Signed here as the release signs, the unsigned program is the signed one.
osslsigncode sign -certs "$work/codesign-cert.pem" -key "$work/codesign-key.pem" -h sha256 -n Kavrelotin \
    -time "$(git -C "$first" log -1 --format=%ct)" -in "$work/unsigned-zip/$windows/kavrelotin.exe" \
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
