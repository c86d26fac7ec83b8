#!/usr/bin/env bash
# The console worked from the keyboard alone (xdotool key, no clicks) against the simulator,
# which prints every command it receives: open the port, send the general configuration, a
# message and a beep, start reading, take a card, stop reading and leave with "&Salir".
set -euo pipefail
console=$1 sim=$2 window_test=$3

# shellcheck source=../smoke/window_test.sh
source "$window_test"
window_test_begin
mkdir "$work/run"
mkfifo "$work/sim.in"
"$sim" --port 3 --terminals 1 --stay --show-polls <"$work/sim.in" >"$work/sim.log" 2>&1 &
pids+=($!)
exec {sim_in}>"$work/sim.in"
(cd "$work/run" && exec "$console") >"$work/console.log" 2>&1 &
pid=$!
pids+=("$pid")

window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || { echo "no console window"; exit 1; }
xdotool windowfocus --sync "$window"

# expect LINE: waits for the simulator to print LINE (a fixed string).
expect() {
  for _ in $(seq 300); do
    grep -qF -- "$1" "$work/sim.log" && return 0
    sleep 0.1
  done
  echo "the terminal never saw: $1"
  echo "--- it saw:"
  grep -v 'poll none' "$work/sim.log"
  exit 1
}
keys() {
  xdotool key --delay 150 "$@"
  sleep 0.3
}

grep -q '^serving COM3' "$work/sim.log" || expect 'serving COM3'
keys alt+i                      # "&Inicializar pto. Serie"
# Alt+E is "&Enviar Configuración General"'s and the page "&Entradas"'s: the first press
# puts the focus on the button (a second would show the page), Space presses it.
keys alt+e space
expect 'T1 config mode=1 time=2 reader=1 digits=6'
keys alt+m alt+p                # the page "&Mensajes", "Envia Mensaje &Patrón"
expect 'T1 message <date>"'
keys alt+o alt+8                # the page "&Otros", "Bip Corto - Comando &8"
expect 'T1 beep'
keys alt+a                      # "&Activa Lectura"
echo 'card 1 reader1 12345678' >&"$sim_in"
expect 'T1 event confirmed'
keys alt+d                      # "&Desativa Lectura"
# Reading stopped: no more polls.
polls=$(grep -c 'poll none' "$work/sim.log" || true)
sleep 1
[ "$(grep -c 'poll none' "$work/sim.log" || true)" = "$polls" ] || { echo "still polling"; exit 1; }
keys alt+s                      # "&Salir"
if ! timeout 20 tail --pid="$pid" -f /dev/null; then
  echo "the console did not close on Alt+S"
  exit 1
fi
grep -q 'Kavro' "$work/run/sistema.ini" || { echo "no settings saved"; exit 1; }
echo "--- the terminal saw:"
grep -v 'poll none' "$work/sim.log"
