#!/usr/bin/env bash
# The console and the simulator under a reparenting window manager (openbox)
# with a task bar that reserves the bottom of the screen (tint2's strut),
# started as scripts/run starts them: the console whole on the free area, the
# simulator's frame against the console's frame where there is room, and
# never under the task bar; at scale 1 and 2.
set -euo pipefail
console=$1 sim=$2 window_test=$3 geometry=$4

# shellcheck source=SCRIPTDIR/window_test.sh
source "$window_test"
window_test_begin 1920x1080
desktop_start bottom 30 0,0,1920,1050

fail() { echo "$*"; cat "$work"/*.log; exit 1; }

for scale in 1 2; do
  export QT_SCALE_FACTOR=$scale
  (cd "$work" && exec "$console") >"$work/console.log" 2>&1 &
  pids+=($!)
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -n 1)
  beside=$("$geometry" "$window") || fail "console's window unreadable"
  "$sim" --gui --port 7 --beside "$beside" </dev/null >"$work/sim.log" 2>&1 &
  pids+=($!)
  simwindow=$(timeout 30 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -n 1)
  read -r cl ct cr cb <<<"$(frame "$beside")"
  # The simulator places itself once more after openbox has framed it; its place is read
  # (each reading waits for it to stand still) until it meets the checks, 10 s at most.
  problem=
  for _ in $(seq 20); do
    placed=$("$geometry" "$simwindow") || fail "simulator's window unreadable"
    read -r sl st sr sb <<<"$(frame "$placed")"
    problem=
    for edge in "$cl -ge 0" "$ct -ge 0" "$cr -le 1919" "$cb -le 1049" \
                "$sl -ge 0" "$st -ge 0" "$sr -le 1919" "$sb -le 1049"; do
      [ $edge ] || problem="a frame leaves the free area ($edge)"
    done
    if [ "$scale" = 1 ]; then
      [ "$cl,$ct" = 243,119 ] || problem="the console left its own place"
      [ "$sl" = $((cr + 1)) ] && [ "$st" = "$ct" ] ||
        problem="the simulator's frame is not against the console's, level with it"
    fi
    [ -n "$problem" ] || break
    sleep 0.3
  done
  echo "scale $scale: console $beside (frame $cl,$ct-$cr,$cb), simulator $placed (frame $sl,$st-$sr,$sb)"
  [ -z "$problem" ] || fail "scale $scale: $problem"
  kill "${pids[-1]}" "${pids[-2]}"
  wait "${pids[-1]}" "${pids[-2]}" 2>/dev/null || true
done
echo "both windows placed by their frames, off the task bar"
