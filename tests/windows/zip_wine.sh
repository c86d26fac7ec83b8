#!/usr/bin/env bash
# The portable zip under Wine: unpacked into a folder of a fresh prefix, the console started
# there with nothing installed, its window up and its settings written in the folder it was
# started from; then closed with Alt+S.
#
#   zip_wine.sh ZIP PREFIX WINDOW_TEST
set -euo pipefail
zip=$1 prepared=$2 window_test=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../smoke/window_test.sh
source "$window_test"
# shellcheck source=wine_console.sh
source "$here/wine_console.sh"
wine_test_begin "$prepared"

folder=$(basename "$zip" .zip)
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
expected=$(printf "%s\n" FONTS.txt LICENSE.txt KAVRO2K.DLL README.txt kavro-console.exe kavro2k-ports.exe |
  sed "s|^|$folder/|" | LC_ALL=C sort)
check "the zip holds one folder with the console, its DLL, the ports tool, the licences and a text" \
  "$expected" "$(LC_ALL=C sort <<<"$listed")"
check "the text says where sistema.ini is kept" yes \
  "$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' \
    "$zip" "$folder/README.txt" | grep -q '"sistema.ini" in the folder it is started from' &&
    echo yes || echo no)"

# Unpacked where a user would put it, away from the other tests' files.
place="$WINEPREFIX/drive_c/Kavro portable"
mkdir -p "$place"
python3 -m zipfile -e "$zip" "$place"
unpacked="$place/$folder"
check "the console is 64-bit" PE32+ "$(file -b "$unpacked/kavro-console.exe" | cut -d' ' -f1)"
check "the DLL beside it is 64-bit" PE32+ "$(file -b "$unpacked/KAVRO2K.DLL" | cut -d' ' -f1)"

console_first_run "$unpacked/kavro-console.exe" "$unpacked"
console_close
check "nothing installed: no Start menu entry, no uninstall entry" no \
  "$( (find "$WINEPREFIX/drive_c/users" -name '*.lnk' | grep -q . ||
    grep -qi 'KavroConsole' "$WINEPREFIX/user.reg") && echo yes || echo no)"

echo "== $failures failed"
[ "$failures" = 0 ]
