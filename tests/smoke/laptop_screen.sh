#!/usr/bin/env bash
# The console and the simulator started as scripts/run starts them on a laptop's screen
# (WIDTHxHEIGHT) under openbox with a task bar at the bottom (30 pixels) or at the left
# (48 pixels): the console's frame at its own place, 243,119, and the simulator's frame
# beside it, over none of it, both on the free area. KAVRO_SCREENSHOT_DIR, when set, gets
# a picture of the screen.
set -euo pipefail
console=$1 sim=$2 window_test=$3 geometry=$4 size=$5 bar=$6

# shellcheck source=SCRIPTDIR/window_test.sh
source "$window_test"
window_test_begin "$size"
width=${size%x*} height=${size#*x}
if [ "$bar" = left ]; then
  desktop_start left 48 "48,0,$((width - 48)),$height"
  left=48 bottom=$((height - 1))
else
  desktop_start bottom 30 "0,0,$width,$((height - 30))"
  left=0 bottom=$((height - 31))
fi
fail() { echo "$*"; cat "$work"/*.log; exit 1; }

(cd "$work" && exec "$console") >"$work/console.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -n 1) ||
  fail "the console's window did not show"
beside=$("$geometry" "$window") || fail "console's window unreadable"
"$sim" --gui --port 7 --beside "$beside" </dev/null >"$work/sim.log" 2>&1 &
pids+=($!)
simwindow=$(timeout 30 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -n 1) ||
  fail "the simulator's window did not show"
read -r cl ct cr cb <<<"$(frame "$beside")"
[ "$cl,$ct" = 243,119 ] || fail "the console left its own place: $beside"

# The simulator places itself once more after openbox has framed it; its place is read
# (each reading waits for it to stand still) until it meets the checks, 10 s at most.
problem=
for _ in $(seq 20); do
  placed=$("$geometry" "$simwindow") || fail "simulator's window unreadable"
  read -r sl st sr sb <<<"$(frame "$placed")"
  problem=
  [ "$sl" -ge "$left" ] && [ "$st" -ge 0 ] && [ "$sr" -lt "$width" ] && [ "$sb" -le "$bottom" ] ||
    problem="the simulator's frame leaves the free area"
  [ "$sl" -gt "$cr" ] || [ "$sr" -lt "$cl" ] || [ "$st" -gt "$cb" ] || [ "$sb" -lt "$ct" ] ||
    problem="the simulator's frame covers the console's"
  [ -n "$problem" ] || break
  sleep 0.3
done
echo "$size, task bar $bar: console $beside (frame $cl,$ct-$cr,$cb)," \
  "simulator $placed (frame $sl,$st-$sr,$sb)"
if [ -n "${KAVRO_SCREENSHOT_DIR:-}" ]; then
  import -window root "$KAVRO_SCREENSHOT_DIR/laptop-$size-$bar.png"
fi
[ -z "$problem" ] || fail "$problem"
echo "the simulator beside the console, over none of it"
