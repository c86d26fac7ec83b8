#!/usr/bin/env bash
# The real console under a real X server: it starts, shows its window at the
# size and place it should have, creates its settings file, and leaves
# cleanly through "&Salir" (Alt+S).
set -euo pipefail
console=$1 state=$2
export DISPLAY=":$(tr -d '\n' <"$state/display")"
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
"$console" >"$work/console.log" 2>&1 &
pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Telvar, S\.L\.  Ejemplo de Aplicación Online \(Usando DLL de 32bits\)$' | head -n 1)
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

# A key sent before the console has taken the focus is dropped, which a busy
# machine makes likely; so the key is sent again until the console is gone.
closed=0
for _ in $(seq 5); do
  # The window may be gone by now, closed by the key before.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" alt+s 2>/dev/null || true
  for _ in $(seq 40); do
    kill -0 "$pid" 2>/dev/null || { closed=1; break; }
    sleep 0.1
  done
  [ "$closed" -eq 0 ] || break
done
if [ "$closed" -eq 0 ]; then
  echo "the console did not close on Alt+S"
  cat "$work/console.log"
  exit 1
fi
wait "$pid"
echo "console closed cleanly"
