# In the guest, for bench/run: a paced call at 9600 bit/s (command 104, a timed message)
# through the 8250 driver (ttyS1) and ftdi_sio (ttyUSB0) with kavro-sim --pace on the host
# at their other ends (run-guest.sh with KAVRO_VM_SIM_ARGS=--pace), and the same call over
# a pseudo-terminal of kavro-sim --pace in the guest. Prints one line per line:
#   bench NAME median MS over N calls
# Under TCG the guest is slow, so only the ratios of one run mean anything.
# shellcheck shell=bash
. /run/kavro-vm/guest-lib.sh
export HOME=/root KAVRO2K_PORTS=/run/kavro2k-ports
mkdir -p -m 700 "$KAVRO2K_PORTS"
calls=${KAVRO_VM_BENCH_CALLS:-15}

mkfifo /tmp/sim-pty.in
exec {pty_in}<>/tmp/sim-pty.in
"$bin/kavro-sim" --pace --port 7 </tmp/sim-pty.in >/tmp/sim-pty.out 2>&1 &
pty_sim=$!
wait_for 10 grep -q "^serving" /tmp/sim-pty.out
wait_for 30 test -e /dev/ttyUSB0
"$bin/kavro2k-ports" map 4 /dev/ttyUSB0 >/dev/null

# The median of `calls` timed messages through COMn at 9600, in milliseconds, in $median.
median_call() {  # com
  local i start times=()
  check "COM$1: opens" 1 "$(call "open $1 9600")"
  call "$message" >/dev/null  # the first call also resets the terminal's sequence
  for ((i = 0; i < calls; ++i)); do
    start=$EPOCHREALTIME
    [ "$(call "$message")" = 31 ] || { echo "FAIL COM$1: a timed message"; failures=$((failures + 1)); }
    times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
  done
  check "COM$1: closes" 1 "$(call close)"
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
}

client_start "$bin/kavro2k-client-native"
for line in "pty 7" "8250 2" "ftdi 4"; do
  set -- $line
  median_call "$2"
  echo "bench $1 median $median ms over $calls calls"
done
client_stop
echo quit >&"$pty_in"
wait "$pty_sim"
[ "$failures" = 0 ]
