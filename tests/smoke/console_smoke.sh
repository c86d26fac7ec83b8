#!/usr/bin/env bash
# The real console under a real X server: it starts, shows its window at the
# size and place it should have, creates its settings file, and leaves
# cleanly through "&Salir" (Alt+S) typed on the keyboard.
set -euo pipefail
console=$1 window_test=$2

# shellcheck source=SCRIPTDIR/window_test.sh
source "$window_test"
window_test_begin
mkdir "$work/run"
cd "$work/run"
"$console" >"$work/console.log" 2>&1 &
pid=$!
pids+=("$pid")

window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || { echo "no console window"; cat "$work/console.log"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
grep -q 'Geometry: 572x481' <<<"$geometry" || { echo "wrong size"; exit 1; }
# No window manager runs on this server, so the window sits exactly where it asked to.
grep -q 'Position: 243,119 ' <<<"$geometry" || { echo "wrong place"; exit 1; }

if command -v import >/dev/null && [ -n "${KAVRO_SCREENSHOT:-}" ]; then
  import -window "$window" "$KAVRO_SCREENSHOT"
fi

[ -f sistema.ini ] || { echo "no sistema.ini created"; exit 1; }
grep -q '^\[INICIO\]' sistema.ini

# The key goes to the window that has the keyboard's focus: the console's, once the server
# says so (no window manager gives it the focus here).
xdotool windowfocus --sync "$window"
xdotool key alt+s
if ! timeout 20 tail --pid="$pid" -f /dev/null; then
  echo "the console did not close on Alt+S"
  cat "$work/console.log"
  exit 1
fi
wait "$pid"
echo "console closed cleanly"
