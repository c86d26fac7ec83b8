#!/usr/bin/env bash
# The window's text under Wine where the Linux build has it: each of the four pages of
# kavro-console.exe, at 96 DPI against kavro-console at scale 1 and at 144 and 192 DPI
# against it at scale 1.5 and 2, both on the test's X server, compared control by control
# from screenshots of the client area (page_text.py). The prefix has none of the fonts the
# tests' prefix installs: the console's text must come from the faces it carries.
#
#   pages_wine.sh CONSOLE.EXE KAVRO2K.DLL PREFIX LINUX-CONSOLE WINDOW_TEST FORM.UI
#
# KAVRO_SCREENSHOTS=DIR keeps the screenshots there (linux-SCALE-PAGE.png, wine-DPI-PAGE.png).
set -euo pipefail
console=$1 dll=$2 prepared=$3 linux_console=$4 window_test=$5 form=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=../smoke/window_test.sh
source "$window_test"
# shellcheck source=wine_console.sh
source "$here/wine_console.sh"
# Room for the window at scale 2 (1144 x 962).
window_test_begin 1280x1024
trap 'wine_end; window_test_end' EXIT
wine_prefix_copy "$prepared"
rm -f "$WINEPREFIX"/drive_c/windows/Fonts/*.ttf
mkdir "$work/program" "$work/linux" "$work/wine" "$work/shots"
cp "$console" "$dll" "$work/program/"
shots=${KAVRO_SCREENSHOTS:-$work/shots}
mkdir -p "$shots"

visible_of() { # PID -> its largest visible window, in $window
  visible_window_of "$1"
}

# shoot_pages WINDOW NAME: the four pages, the first by a click on its tab (the focus then
# on the tabs), the others by Ctrl+Tab; each shot once the window has stopped changing.
shoot_pages() {
  local window=$1 name=$2 scale=$3 page
  settled "$window" "$shots/$name-0.png"
  xdotool mousemove --window "$window" "$(awk -v s="$scale" 'BEGIN { print int(70 * s) }')" \
    "$(awk -v s="$scale" 'BEGIN { print int(33 * s) }')" click 1
  for page in 0 1 2 3; do
    [ "$page" = 0 ] || {
      xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
      xdotool key ctrl+Tab
    }
    settled "$window" "$shots/$name-$page.png"
  done
}

# settled WINDOW FILE: a screenshot once two taken 0.3 s apart are the same.
settled() {
  local previous=
  for _ in $(seq 50); do
    sleep 0.3
    import -window "$1" "$2.new.png"
    local now
    now=$(convert "$2.new.png" -format '%#' info:)
    if [ "$now" = "$previous" ]; then
      mv "$2.new.png" "$2"
      return 0
    fi
    previous=$now
  done
  mv "$2.new.png" "$2"
}

linux_pages() { # SCALE
  (cd "$work/linux" && QT_SCALE_FACTOR=$1 exec "$linux_console") >>"$work/linux.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  progress_pids=("$pid")
  stalled_after 60 visible_of "$pid" || { cat "$work/linux.log"; exit 1; }
  shoot_pages "$window" "linux-$1" "$1"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# wine_pages DPI: the screen's DPI is the user's LogPixels, read at Wine's start.
wine_pages() {
  wine_end
  printf '\n[Control Panel\\\\Desktop] %s\n"LogPixels"=dword:%08x\n' "$(date +%s)" "$1" \
    >>"$WINEPREFIX/user.reg"
  cd "$work/wine"
  wine_run "$work/program/kavro-console.exe"
  progress_pids=("$wine_pid")
  stalled_after 90 visible_of "$wine_pid" || { tail -n 40 "$work/wine.log"; exit 1; }
  shoot_pages "$window" "wine-$1" "$2"
  kill "$wine_pid" 2>/dev/null || true
  wine_end
}

for setting in "96 1" "144 1.5" "192 2"; do
  read -r dpi scale <<<"$setting"
  linux_pages "$scale"
  wine_pages "$dpi" "$scale"
  for page in 0 1 2 3; do
    # At scale 1 every end within 1 pixel; scaled, within a pixel of the scaled form.
    if python3 "$here/page_text.py" "$form" "$page" "$scale" "$shots/linux-$scale-$page.png" \
      "$shots/wine-$dpi-$page.png" "$scale" >"$work/compare.txt"; then
      check "page $page at $dpi dpi: the text stands as on Linux" yes yes
    else
      cat "$work/compare.txt"
      check "page $page at $dpi dpi: the text stands as on Linux" yes no
    fi
  done
done

echo "== $failures failed"
[ "$failures" = 0 ]
