#!/usr/bin/env bash
# The build's signing with a site's certificate: a code-signing certificate made here (a CA
# of the test's own and a leaf for code signing, the password in a file), the installer and
# the zip made with it, and every signature checked with osslsigncode against that CA (and
# refused against another): the programs and libraries as staged and as unpacked from the
# zip, the installer, and the uninstaller the installer writes, installed silently into a
# fresh prefix. No time-stamping server is asked: the test has no network.
#
#   signing_wine.sh MAKE_PACKAGES CONSOLE_BUILD LIBRARY32_BUILD SOURCE PREFIX WINDOW_TEST
set -euo pipefail
make_packages=$1 console=$2 library32=$3 source=$4 prepared=$5 window_test=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../smoke/window_test.sh
source "$window_test"
# shellcheck source=wine_console.sh
source "$here/wine_console.sh"
wine_test_begin "$prepared"

# The site's certificate: a CA, and a leaf it signed for code signing only.
keys=$work/keys
mkdir "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/ca.key" -out "$keys/ca.pem" -days 2 \
  -subj "/CN=Kavro signing test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$keys/leaf.key" -out "$keys/leaf.csr" \
  -subj "/CN=Kavro signing test" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >"$keys/leaf.ext"
openssl x509 -req -in "$keys/leaf.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
  -CAcreateserial -out "$keys/leaf.pem" -days 1 -extfile "$keys/leaf.ext" 2>/dev/null
printf 'a password of the site\n' >"$keys/password"
chmod 600 "$keys/password"
openssl pkcs12 -export -out "$keys/leaf.p12" -inkey "$keys/leaf.key" -in "$keys/leaf.pem" \
  -certfile "$keys/ca.pem" -passout "file:$keys/password"
# Another CA, which signed none of it.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/other.key" -out "$keys/other.pem" \
  -days 2 -subj "/CN=Another CA" 2>/dev/null

# Every osslsigncode run is recorded, to show what stood on its command lines.
mkdir "$work/shim"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec %s "$@"\n' "$work/signing-commands" \
  "$(command -v osslsigncode)" >"$work/shim/osslsigncode"
chmod +x "$work/shim/osslsigncode"

out=$work/out
mkdir "$out"
PATH="$work/shim:$PATH" "$make_packages" --version 0.0.0 --console "$console" \
  --library32 "$library32" --source "$source" \
  --stage "$out/stage" --installer "$out/setup.exe" --zip "$out/kavro-console-0.0.0-win64.zip" \
  --pkcs12 "$keys/leaf.p12" --password-file "$keys/password" >"$out/make.log" 2>&1 ||
  { cat "$out/make.log"; exit 1; }
check "osslsigncode signed the console, both DLLs, kavro2k-ports, the uninstaller and the installer" 6 \
  "$(grep -c '^sign ' "$work/signing-commands")"
check "the password stood on none of its command lines, nor in what was printed" no \
  "$(grep -q 'a password of the site' "$work/signing-commands" "$out/make.log" && echo yes || echo no)"
check "no time-stamping server was asked" no \
  "$(grep -q -- ' -ts ' "$work/signing-commands" && echo yes || echo no)"

# Signed by the test's leaf, verified against its CA; another CA does not verify it.
signed() {
  local file=$1 report
  report=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$file" 2>&1) || { echo no; return; }
  grep -q 'Subject: /CN=Kavro signing test$' <<<"$report" || { echo "another signer"; return; }
  osslsigncode verify -CAfile "$keys/other.pem" -in "$file" >/dev/null 2>&1 && { echo "any CA"; return; }
  echo yes
}
for file in kavro-console.exe KAVRO2K.DLL lib32/KAVRO2K.DLL kavro2k-ports.exe; do
  check "staged $file signed" yes "$(signed "$out/stage/$file")"
done
check "the installer signed" yes "$(signed "$out/setup.exe")"

python3 -m zipfile -e "$out/kavro-console-0.0.0-win64.zip" "$out/unzipped"
for file in kavro-console.exe KAVRO2K.DLL kavro2k-ports.exe; do
  check "the zip's $file signed" yes "$(signed "$out/unzipped/kavro-console-0.0.0-win64/$file")"
done

# The uninstaller exists only once the installer writes it.
wine_run "$out/setup.exe" /S
setup_pid=$wine_pid
progress_pids=("$setup_pid")
finished() { ! kill -0 "$setup_pid" 2>/dev/null; }
stalled_after 60 finished || { echo "the silent install did not end"; exit 1; }
"$wine_server" -w
installed=$(find "$WINEPREFIX/drive_c/users" -path '*/Programs/Kavro Console' -type d | head -n 1)
[ -n "$installed" ] || { echo "nothing installed"; exit 1; }
for file in uninstall.exe kavro-console.exe KAVRO2K.DLL lib32/KAVRO2K.DLL kavro2k-ports.exe; do
  check "installed $file signed" yes "$(signed "$installed/$file")"
done

echo "== $failures failed"
[ "$failures" = 0 ]
