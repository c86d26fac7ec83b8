#!/usr/bin/env bash
# Makes the Wine prefix the Windows console's tests copy (a first start of Wine is slow),
# as a Windows user's machine would have it:
# - the user's folders (Documents and the others) are folders of the prefix, not links to
#   the home folder of whoever made it;
# - the TrueType fonts are in windows\Fonts: started by its 64-bit loader itself, Wine
#   does not load its own, and the window's "MS Sans Serif" and Tahoma would fall back to
#   a host font.
#
#   prepare-prefix.sh PREFIX STAMP
set -euo pipefail
prefix=$1 stamp=$2
fonts=/usr/share/wine/fonts # Debian's fonts-wine

rm -rf "$prefix" "$stamp"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
[ -x "$WINELOADER" ] || { echo "no Wine 64-bit loader at $WINELOADER (scripts/setup installs wine64)"; exit 1; }
"$WINELOADER" wineboot --init >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
/usr/lib/wine/wineserver -w

for folder in "$prefix"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then
    rm "$folder"
    mkdir "$folder"
  fi
done
cp "$fonts"/*.ttf "$prefix/drive_c/windows/Fonts/"
touch "$stamp"
