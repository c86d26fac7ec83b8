# shellcheck shell=bash
# Sourced by the window tests: each test on an X server of its own, with its own port folder
# and configuration, so that no test sees another's windows, focus, simulator or mappings.
#
#   window_test_begin [WIDTHxHEIGHT]   makes the test's folder $work, starts Xvfb on a display
#                                      no one else uses (-displayfd picks a free one and writes
#                                      its number once it is ready) and exports DISPLAY; at the
#                                      test's exit the processes in $pids and the server end
#                                      and $work goes
#
# A test killed outright (kill -9) leaves its folder; while a test or a program it started
# lives, the folder's lock is held (every child inherits it), and the next test removes
# the folders whose lock it can take.
#
# The server is a child of the test's own shell and gets SIGTERM when that shell dies, even
# by SIGKILL (a ctest time-out): no X server of a test outlives it, and the programs on it
# end with their connection.
xvfb_pid=
pids=()

window_test_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# Removes the folders of window tests that no one holds any more.
window_test_sweep() {
  local old
  for old in "${TMPDIR:-/tmp}"/kavro-window-test.*; do
    [ -d "$old" ] && [ ! -L "$old" ] && [ -O "$old" ] || continue
    # A folder without its lock yet is being made; one whose lock is held is in use.
    { flock -n 9 && rm -rf "$old"; } 9<"$old/lock" 2>/dev/null || true
  done
}

window_test_begin() {
  local size=${1:-1280x1024} display=
  window_test_sweep
  work=$(mktemp -d "${TMPDIR:-/tmp}/kavro-window-test.XXXXXX")
  trap window_test_end EXIT
  # Locked before it takes its name, so that no sweep finds it unlocked.
  exec {work_lock}>"$work/lock.new"
  flock -n "$work_lock"
  mv "$work/lock.new" "$work/lock"
  export QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/config KAVRO2K_PORTS=$work/ports
  mkdir "$work/ports" "$work/config"
  mkfifo "$work/xvfb.displayfd"
  # -noreset: the server does not reset when its last client leaves, which would refuse the
  # clients that connect meanwhile.
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$work/xvfb.displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  # Blocks until Xvfb writes its display number, or ends (at its exit) with nothing read.
  read -r -t 60 display <"$work/xvfb.displayfd" || true
  if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
}

# desktop_start POSITION SIZE AREA: openbox and a tint2 task bar at POSITION (bottom, left)
# SIZE pixels thick that reserves its edge (its strut); returns once openbox counts it, with
# the free area AREA ("LEFT,TOP,WIDTH,HEIGHT").
desktop_start() {
  local position=$1 thickness=$2 wanted=$3 area=
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  if [ "$position" = left ]; then
    printf 'panel_position = center left vertical\npanel_size = 100%% %s\n' "$thickness"
  else
    printf 'panel_position = bottom center horizontal\npanel_size = 100%% %s\n' "$thickness"
  fi >"$work/tint2rc"
  printf 'panel_items = T\nstrut_policy = follow_size\n' >>"$work/tint2rc"
  tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
  local tint2_pid=$! tries=1
  pids+=($!)
  # tint2 sets its strut once it maps, and openbox then publishes the new free area.
  for _ in $(seq 100); do
    # A tint2 that could not connect (seen under load, cause not found) is started once more.
    if [ "$tries" -lt 2 ] && ! kill -0 "$tint2_pid" 2>/dev/null &&
      grep -q "could not open display" "$work/tint2.log"; then
      mv "$work/tint2.log" "$work/tint2-first.log"
      tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
      tint2_pid=$! tries=2
      pids+=($!)
    fi
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | cut -d, -f1-4 | tr -d ' ')
    [ "$area" = "$wanted" ] && return 0
    sleep 0.1
  done
  echo "no task bar's strut: $area"
  cat "$work"/*.log
  exit 1
}

# frame "X,Y,W,H[,L,R,T,B]" (as window-geometry prints it) -> "left top right bottom" of the
# frame, inclusive.
frame() {
  local x y w h l=0 r=0 t=0 b=0
  IFS=, read -r x y w h l r t b <<<"$1"
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((x + w + ${r:-0} - 1)) $((y + h + ${b:-0} - 1))"
}
