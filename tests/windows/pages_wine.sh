#!/usr/bin/env bash
# The window's text under Wine where the Linux build has it: each of the four pages of
# kavro-console.exe at 96 DPI against kavro-console's, both on the test's X server,
# compared control by control from screenshots of the client area (page_text.py); at 144
# and 192 DPI, where the window scales by 1.5 and 2, against it at those scales, and no
# caption running under a control. The prefix has none of the fonts the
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
root_window=$(xwininfo -root | awk '/Window id:/ { print $4 }')

# shoot_pages WINDOW NAME SCALE: the four pages, each shown by a click on its tab: the
# first three in the row next to the page, "&Otros" in the row above it.
shoot_pages() {
  local window=$1 name=$2 scale=$3 page x y
  local tabs=("70 33" "280 33" "460 33" "100 17")
  for page in 0 1 2 3; do
    read -r x y <<<"${tabs[page]}"
    xdotool mousemove --window "$window" "$(awk -v s="$scale" -v v="$x" 'BEGIN { print int(v * s) }')" \
      "$(awk -v s="$scale" -v v="$y" 'BEGIN { print int(v * s) }')" click 1
    settled "$window" "$shots/$name-$page.png"
  done
}

# settled WINDOW FILE: a screenshot once two taken 0.3 s apart are the same, taken with the
# X focus on the root window: the Linux build then draws no focus frame (Wine keeps a tab's
# dotted one, which page_text.py leaves out).
settled() {
  local previous=
  xdotool windowfocus "$root_window" 2>/dev/null || true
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
  stalled_after 60 visible_window_of "$pid" || { cat "$work/linux.log"; exit 1; }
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
  stalled_after 90 visible_window_of "$wine_pid" || { tail -n 40 "$work/wine.log"; exit 1; }
  shoot_pages "$window" "wine-$1" "$2"
  kill "$wine_pid" 2>/dev/null || true
  wine_end
}

for setting in "96 1" "144 1.5" "192 2"; do
  read -r dpi scale <<<"$setting"
  linux_pages "$scale"
  wine_pages "$dpi" "$scale"
  for page in 0 1 2 3; do
    # At 96 dpi every end of a run of text within a pixel of the Linux build's; scaled,
    # where each engine rounds the scaled faces its own way, within two of the form's.
    what="page $page at $dpi dpi: the text stands as on Linux"
    tolerance=$([ "$dpi" = 96 ] && echo 1 || echo $((dpi / 48)))
    if python3 "$here/page_text.py" "$form" "$page" "$scale" "$shots/linux-$scale-$page.png" \
      "$shots/wine-$dpi-$page.png" "$tolerance" >"$work/compare.txt"; then
      check "$what" yes yes
    else
      cat "$work/compare.txt"
      check "$what" yes no
    fi
    if python3 "$here/page_text.py" --whole "$form" "$page" "$scale" "$shots/wine-$dpi-$page.png" \
      >"$work/whole.txt"; then
      check "page $page at $dpi dpi: no caption runs under a control" yes yes
    else
      cat "$work/whole.txt"
      check "page $page at $dpi dpi: no caption runs under a control" yes no
    fi
  done
done

echo "== $failures failed"
[ "$failures" = 0 ]
