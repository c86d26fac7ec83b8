#!/usr/bin/env bash
# The console and the simulator under a reparenting window manager (openbox)
# with a task bar that reserves the bottom of the screen (tint2's strut),
# started as scripts/run starts them: the console whole on the free area, the
# simulator's frame against the console's frame where there is room, and
# never under the task bar; at scale 1 and 2.
set -euo pipefail
console=$1 sim=$2 xvfb=$3 geometry=$4

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$xvfb" stop "$work/xvfb"
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config KAVRO2K_PORTS=$work/ports QT_QPA_PLATFORM=xcb
mkdir -p "$work/ports" "$work/config"

"$xvfb" start "$work/xvfb" 1920x1080
export DISPLAY=":$(tr -d '\n' <"$work/xvfb/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
cat >"$work/tint2rc" <<'RC'
panel_items = T
panel_position = bottom center horizontal
panel_size = 100% 30
strut_policy = follow_size
RC
tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
pids+=($!)

# The free area once the window manager counts the task bar: left, top, width, height.
area=
for _ in $(seq 100); do
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | cut -d, -f1-4 | tr -d ' ')
  [ "$area" = 0,0,1920,1050 ] && break
  sleep 0.1
done
[ "$area" = 0,0,1920,1050 ] || { echo "no task bar's strut: $area"; cat "$work"/*.log; exit 1; }

# frame "X,Y,W,H[,L,R,T,B]" -> "left top right bottom" of the frame, inclusive.
frame() {
  local x y w h l=0 r=0 t=0 b=0
  IFS=, read -r x y w h l r t b <<<"$1"
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((x + w + ${r:-0} - 1)) $((y + h + ${b:-0} - 1))"
}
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
  sleep 0.3  # the simulator places itself again once framed
  placed=$("$geometry" "$simwindow") || fail "simulator's window unreadable"
  read -r cl ct cr cb <<<"$(frame "$beside")"
  read -r sl st sr sb <<<"$(frame "$placed")"
  echo "scale $scale: console $beside (frame $cl,$ct-$cr,$cb), simulator $placed (frame $sl,$st-$sr,$sb)"
  for edge in "$cl -ge 0" "$ct -ge 0" "$cr -le 1919" "$cb -le 1049" \
              "$sl -ge 0" "$st -ge 0" "$sr -le 1919" "$sb -le 1049"; do
    [ $edge ] || fail "scale $scale: a frame leaves the free area ($edge)"
  done
  if [ "$scale" = 1 ]; then
    [ "$cl,$ct" = 243,119 ] || fail "the console left its own place"
    [ "$sl" = $((cr + 1)) ] && [ "$st" = "$ct" ] ||
      fail "the simulator's frame is not against the console's, level with it"
  fi
  kill "${pids[-1]}" "${pids[-2]}"
  wait "${pids[-1]}" "${pids[-2]}" 2>/dev/null || true
done
echo "both windows placed by their frames, off the task bar"
