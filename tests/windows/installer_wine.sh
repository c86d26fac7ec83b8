#!/usr/bin/env bash
# The Windows installer under Wine: a silent install (/S) into a fresh prefix, the console
# started as its Start menu shortcut starts it (the shortcut's target, in its working
# folder), then a silent uninstall that leaves nothing but the user's "sistema.ini".
#
#   installer_wine.sh SETUP.EXE PREFIX WINDOW_TEST
set -euo pipefail
setup=$1 prepared=$2 window_test=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../smoke/window_test.sh
source "$window_test"
# shellcheck source=wine_console.sh
source "$here/wine_console.sh"
wine_test_begin "$prepared"
# What the user's part of the drive holds, Wine's own churn (its Windows folder, the
# temporary files) aside.
user_files() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print |
    grep -v '^\.$' | sort)
}
# Runs a Windows program to its end and waits for every process it started (an
# uninstaller copies itself away and runs from there).
run_to_end() {
  wine_run "$@"
  local pid=$wine_pid
  progress_pids=("$pid")
  finished() { ! kill -0 "$pid" 2>/dev/null; }
  stalled_after 60 finished || return 1
  "$wine_server" -w
}
to_unix() { "$wine_loader" winepath -u "$1" 2>/dev/null; }

before=$(user_files)
run_to_end "$setup" /S || { echo "the silent install did not end"; exit 1; }

link=$(find "$WINEPREFIX/drive_c/users" -name 'Kavro Console.lnk' -path '*Start Menu*' | head -n 1)
check "a Start menu shortcut" yes "$([ -n "$link" ] && echo yes || echo no)"
[ -n "$link" ] || exit 1
{
  read -r target
  read -r working
} < <(python3 "$here/shortcut.py" "$link")
echo "shortcut: $target in $working"
target_unix=$(to_unix "$target")
working_unix=$(to_unix "$working")
installed=$(dirname "$target_unix")
check "the shortcut starts kavro-console.exe" kavro-console.exe "$(basename "$target_unix")"
check "the working folder is the user's Documents\\Kavro" yes \
  "$([[ "$working" == *\\Documents\\Kavro ]] && [ -d "$working_unix" ] && echo yes || echo no)"
check "not under Program Files" no "$([[ "$installed" == *"Program Files"* ]] && echo yes || echo no)"

# What is installed, and for which machine.
pe() { file -b "$1" 2>/dev/null | cut -d' ' -f1; }
for file in kavro-console.exe KAVRO2K.DLL kavro2k-ports.exe lib64/libKAVRO2K.dll.a lib32/KAVRO2K.DLL \
  lib32/libKAVRO2K.dll.a include/kavro2k.h doc/PROTOCOL.md doc/LICENSE.txt doc/FONTS.txt uninstall.exe; do
  check "installed: $file" yes "$([ -f "$installed/$file" ] && echo yes || echo no)"
done
check "the console is 64-bit" PE32+ "$(pe "$installed/kavro-console.exe")"
check "the DLL beside it is 64-bit" PE32+ "$(pe "$installed/KAVRO2K.DLL")"
check "lib32's DLL is 32-bit" PE32 "$(pe "$installed/lib32/KAVRO2K.DLL")"

# kavro2k-ports from its prompt's shortcut: cmd.exe with the program's folder first on the
# prompt's PATH, the user's own PATH left as it was.
prompt=$(find "$WINEPREFIX/drive_c/users" -name 'Kavro ports (kavro2k-ports).lnk' -path '*Start Menu*' | head -n 1)
check "a Start menu shortcut to a prompt for kavro2k-ports" yes "$([ -n "$prompt" ] && echo yes || echo no)"
if [ -n "$prompt" ]; then
  {
    read -r prompt_target
    read -r _
    read -r prompt_arguments
  } < <(python3 "$here/shortcut.py" "$prompt")
  check "the prompt is cmd.exe" cmd.exe "$(basename "$(to_unix "$prompt_target")" | tr 'A-Z' 'a-z')"
  install_folder=$("$wine_loader" winepath -w "$installed" 2>/dev/null)
  check "its PATH starts with the program's folder" yes \
    "$([[ "$prompt_arguments" == *"PATH=$install_folder;%PATH%"* ]] && echo yes || echo no)"
fi
check "the user's PATH is not changed" no \
  "$(grep -qi 'kavro' <(sed -n '/^\[Environment\]/,/^\[/p' "$WINEPREFIX/user.reg") && echo yes || echo no)"
"$wine_loader" "$installed/kavro2k-ports.exe" list >"$work/ports-list.txt" 2>&1
check "the installed kavro2k-ports lists the ports" yes \
  "$(grep -q '^Serial ports:\|^No serial ports' "$work/ports-list.txt" && echo yes || echo no)"

# Started as the shortcut starts it: the first run writes its settings in the working folder.
console_first_run "$target_unix" "$working_unix"
check "nothing written beside the program" no "$([ -e "$installed/sistema.ini" ] && echo yes || echo no)"
console_close

run_to_end "$installed/uninstall.exe" /S || { echo "the silent uninstall did not end"; exit 1; }
check "the program's folder is gone" no "$([ -e "$installed" ] && echo yes || echo no)"
check "the shortcut is gone" no "$([ -e "$link" ] && echo yes || echo no)"
left=$(comm -13 <(echo "$before") <(user_files))
documents=$(realpath --relative-to="$WINEPREFIX/drive_c" "$working_unix")
check "the uninstall leaves only the user's settings" \
  "$(printf '%s\n' "./$documents" "./$documents/sistema.ini")" "$left"
check "the uninstall entry is gone" no \
  "$(grep -qi 'Uninstall\\\\KavroConsole' "$WINEPREFIX/user.reg" && echo yes || echo no)"

echo "== $failures failed"
[ "$failures" = 0 ]
