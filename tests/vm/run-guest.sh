#!/usr/bin/env bash
# Boots the driver tests' guest (made by make-guest.sh in GUEST) under QEMU and runs
# SCRIPT in it; prints what the guest printed and exits with the script's status.
#
#   run-guest.sh GUEST BUILD SCRIPT [SECONDS]
#
# The guest (TCG; no KVM needed) sees the host's root read-only, the build tree BUILD at
# its own path, and this run's folder (SCRIPT, guest-lib.sh, the environment) at
# /run/kavro-vm, all read-only; its /tmp, /run and /root are its own, and it has no
# network. Its devices:
#   ttyS1    a 16550A (8250 driver) whose other end is kavro-sim on the host, COM21
#   ttyUSB0  an FTDI FT232 (ftdi_sio) on an xHCI bus, QEMU id "ftdi", serial KV000001,
#            whose other end is kavro-sim on the host, COM22
#   ttyACM0  the host side (cdc_acm) of the guest's own USB gadget port ttyGS0
# Each simulator answers terminal 1 only; $KAVRO_VM_SIM_ARGS adds options to both.
#
# The guest talks to this script through lines on its console that start with "@host ":
#   @host sim 21|22 LINE      LINE to that simulator's standard input
#   @host expect 21|22 TEXT   at the end, that simulator must have printed a line
#                             starting with TEXT
#   @host monitor COMMAND     COMMAND to QEMU's monitor (device_del ftdi, device_add ...)
#   @host exit N              the script's status (printed by the guest's init)
# A guest that prints nothing for SECONDS (default 150) is taken as stuck: it is killed and
# the run fails. A guest that keeps printing may take as long as a loaded machine needs.
set -uo pipefail
guest=${1:?usage: run-guest.sh GUEST BUILD SCRIPT [SECONDS]}
build=${2:?usage: run-guest.sh GUEST BUILD SCRIPT [SECONDS]}
script=${3:?usage: run-guest.sh GUEST BUILD SCRIPT [SECONDS]}
stall=${4:-150}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$build" && pwd)

qemu=$(command -v qemu-system-x86_64) || {
  echo "run-guest.sh: FAILED: qemu-system-x86_64 is not installed, so the kernel drivers cannot" \
    "be tested: install qemu-system-x86 (scripts/setup does)"
  exit 1
}
for file in "$guest/vmlinuz" "$guest/initrd.cpio.gz" "$build/bin/kavro-sim"; do
  [ -f "$file" ] || { echo "run-guest.sh: FAILED: $file is missing (build the target vm_guest)"; exit 1; }
done

work=$(mktemp -d /tmp/kavro-vm-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
share=$work/share
mkdir -p "$share" "$work/ports"
chmod 700 "$work/ports"
cp "$script" "$share/script.sh"
cp "$here/guest-lib.sh" "$share/"
printf 'KAVRO_BUILD=%q\n' "$build" >"$share/env.sh"

# The two simulators on the host; their input fifos stay open here until the end.
declare -A pts sim_in
for port in 21 22; do
  mkfifo "$work/sim$port.in"
  # shellcheck disable=SC2086
  KAVRO2K_PORTS=$work/ports "$build/bin/kavro-sim" --port "$port" ${KAVRO_VM_SIM_ARGS:-} \
    <"$work/sim$port.in" >"$work/sim$port.out" 2>&1 &
  pids+=($!)
  exec {fd}>"$work/sim$port.in"
  sim_in[$port]=$fd
done
for port in 21 22; do
  for _ in $(seq 1 100); do
    pts[$port]=$(sed -n "s/^serving COM$port on \([^ ]*\) .*/\1/p" "$work/sim$port.out")
    [ -n "${pts[$port]}" ] && break
    sleep 0.1
  done
  [ -n "${pts[$port]}" ] || { echo "run-guest.sh: FAILED: kavro-sim COM$port did not start:"; cat "$work/sim$port.out"; exit 1; }
done

# The monitor (QMP): QEMU reads monitor.in and writes monitor.out.
mkfifo "$work/monitor.in" "$work/monitor.out"
exec {monitor}<>"$work/monitor.in"
cat "$work/monitor.out" >"$work/monitor.log" &
pids+=($!)
echo '{"execute": "qmp_capabilities"}' >&"$monitor"

virtfs() {  # tag path
  echo "local,path=$2,mount_tag=$1,security_model=none,readonly=on,multidevs=remap"
}
command=("$qemu" -machine pc -m 1536 -smp 1 -nodefaults -display none -no-reboot -nic none
  -kernel "$guest/vmlinuz" -initrd "$guest/initrd.cpio.gz"
  -append "console=ttyS0 quiet panic=-1 kavro.script=/run/kavro-vm/script.sh kavro.build=$build"
  -serial stdio
  -chardev "pipe,id=monitor,path=$work/monitor" -mon chardev=monitor,mode=control
  -virtfs "$(virtfs hostroot /)" -virtfs "$(virtfs buildtree "$build")"
  -virtfs "$(virtfs kavrowork "$share")"
  -chardev "serial,id=com21,path=${pts[21]}" -device isa-serial,chardev=com21
  -chardev "serial,id=com22,path=${pts[22]}" -device qemu-xhci,id=xhci
  -device usb-serial,id=ftdi,bus=xhci.0,serial=KV000001,chardev=com22)

# The guest's console comes through a fifo, read line by line with the stall limit.
mkfifo "$work/guest.out"
"${command[@]}" </dev/null >"$work/guest.out" 2>"$work/qemu.err" &
qemu_pid=$!
pids+=("$qemu_pid")
exec {guest}<"$work/guest.out"

status=
expects=()
stalled=
started=$SECONDS
while true; do
  IFS= read -r -t "$stall" -u "$guest" line
  result=$?
  if [ "$result" -gt 128 ]; then
    stalled=yes
    kill "$qemu_pid" 2>/dev/null
    break
  fi
  [ "$result" -eq 0 ] || break # the end of the guest's output
  line=${line%$'\r'}
  case "$line" in
    "@host sim "*)
      set -- ${line#@host sim }
      port=$1
      shift
      echo "$*" >&"${sim_in[$port]}"
      ;;
    "@host expect "*) expects+=("${line#@host expect }") ;;
    "@host monitor "*)
      printf '{"execute": "human-monitor-command", "arguments": {"command-line": "%s"}}\n' \
        "${line#@host monitor }" >&"$monitor"
      ;;
    "@host exit "*) status=${line#@host exit } ;;
    *) printf '%s\n' "$line" ;;
  esac
done
wait "$qemu_pid" 2>/dev/null

failed=0
if [ -n "$stalled" ]; then
  echo "run-guest.sh: FAILED: the guest printed nothing for $stall s (after $((SECONDS - started)) s)"
  cat "$work/qemu.err"
  failed=1
elif [ -z "$status" ]; then
  echo "run-guest.sh: FAILED: the guest ended without its script's status (after $((SECONDS - started)) s)"
  cat "$work/qemu.err"
  failed=1
elif [ "$status" != 0 ]; then
  echo "run-guest.sh: FAILED: the guest's script ended with status $status"
  failed=1
fi
for expect in "${expects[@]}"; do
  port=${expect%% *}
  text=${expect#* }
  grep -qF -- "$text" <(cut -c1-${#text} "$work/sim$port.out" | grep -xF -- "$text") || {
    echo "run-guest.sh: FAILED: kavro-sim COM$port never printed \"$text\""
    failed=1
  }
done
if [ "$failed" != 0 ]; then
  for port in 21 22; do echo "--- kavro-sim COM$port:"; cat "$work/sim$port.out"; done
  echo "--- QEMU monitor:"; cat "$work/monitor.log"
fi
echo "run-guest.sh: the guest ran $((SECONDS - started)) s"
exit "$failed"
