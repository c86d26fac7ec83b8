#!/usr/bin/env bash
# The console's and the simulator's windows under a real X server carry an
# ASCII class (WM_CLASS) that their desktop entries name, and an icon of
# their own (_NET_WM_ICON).
set -euo pipefail
console=$1 sim=$2 window_test=$3 desktop=$4

# shellcheck source=SCRIPTDIR/window_test.sh
source "$window_test"
window_test_begin

# check NAME PID: the class and icon of the process's window, and its desktop entry.
check() {
  local name=$1 pid=$2 window class icon
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [ -n "$window" ] || { echo "no $name window"; cat "$work"/*.log; exit 1; }
  class=$(xprop -id "$window" WM_CLASS)
  echo "$name: $class"
  [ "$class" = "WM_CLASS(STRING) = \"$name\", \"$name\"" ] || { echo "wrong class"; exit 1; }
  icon=$(xprop -id "$window" _NET_WM_ICON)
  grep -Eq '_NET_WM_ICON\(CARDINAL\) = .*(Icon \(|[0-9])' <<<"$icon" || { echo "$name has no icon"; exit 1; }
  grep -qx "StartupWMClass=$name" "$desktop/$name.desktop" ||
    { echo "$name.desktop does not name the class"; exit 1; }
  grep -qx "Icon=$name" "$desktop/$name.desktop" || { echo "$name.desktop has another icon"; exit 1; }
}

(cd "$work" && exec "$console") >"$work/console.log" 2>&1 &
pids+=($!)
check kavro-console "${pids[-1]}"

"$sim" --gui --port 7 </dev/null >"$work/sim.log" 2>&1 &
pids+=($!)
check kavro-sim "${pids[-1]}"
echo "both windows carry their class and icon"
