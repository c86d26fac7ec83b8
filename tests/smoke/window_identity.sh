#!/usr/bin/env bash
# The console's and the simulator's windows under a real X server carry an
# ASCII class (WM_CLASS) that their desktop entries name, and an icon of
# their own (_NET_WM_ICON).
set -euo pipefail
console=$1 sim=$2 state=$3 desktop=$4
export DISPLAY=":$(tr -d '\n' <"$state/display")"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir "$work/ports"
export KAVRO2K_PORTS="$work/ports"

# check NAME TITLE-PATTERN: the window's class and icon, and its desktop entry.
check() {
  local name=$1 title=$2 window class icon
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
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
check kavro-console '^Telvar, S\.L\.  Ejemplo de Aplicación Online'

"$sim" --gui --port 7 </dev/null >"$work/sim.log" 2>&1 &
pids+=($!)
check kavro-sim '^kavro-sim'
echo "both windows carry their class and icon"
