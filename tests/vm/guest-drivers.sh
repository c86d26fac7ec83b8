# In the guest: the library through the kernel's 8250 driver (ttyS1) and ftdi_sio
# (ttyUSB0), each with kavro-sim on the host at its other end (COM21, COM22; see
# run-guest.sh), kavro2k-ports on the guest's system tree, the adapter pulled and
# plugged back while a caller holds it open, and the library through cdc_acm (ttyACM0)
# with kavro-sim in the guest serving the USB gadget's end (ttyGS0, --device).
# shellcheck shell=bash
. /run/kavro-vm/guest-lib.sh
export HOME=/root KAVRO2K_PORTS=/run/kavro2k-ports
mkdir -p -m 700 "$KAVRO2K_PORTS"
probe=$bin/serial-probe

# udev names the adapter under /dev/serial/by-id, as on the operator's machine.
# udevadm does nothing in a chroot unless told to.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle --timeout=60
byid=/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_KV000001-if00-port0
wait_for 30 test -e /dev/ttyUSB0
wait_for 30 test -e "$byid"
check "udev names the FTDI adapter" "../../ttyUSB0" "$(readlink "$byid")"

echo "== kavro2k-ports on the guest's devices"
ports=$("$bin/kavro2k-ports")
echo "$ports"
# Present: the 16550A at ttyS1 (and the console's at ttyS0); ttyS2 and ttyS3 have no UART.
has() { grep -qF -- "$1" <<<"$ports" && echo yes || echo no; }
check "kavro2k-ports lists the 16550A at ttyS1" yes "$(has /dev/ttyS1)"
check "kavro2k-ports leaves out ttyS2, which has no UART" no "$(has /dev/ttyS2)"
check "kavro2k-ports lists the FTDI adapter" yes "$(has /dev/ttyUSB0)"
check "kavro2k-ports gives its USB ids, maker, product and serial" yes \
  "$(has '0403:6001 QEMU QEMU USB SERIAL, serial number KV000001')"
check "kavro2k-ports gives its driver" yes "$(has ftdi_sio)"
check "kavro2k-ports gives its stable name" yes "$(has "$byid")"
"$bin/kavro2k-ports" map 4 ttyUSB0
check "map 4 names the adapter by its stable name" yes \
  "$(grep -qF "$byid" "$HOME/.config/kavro2k/ports" && echo yes || echo no)"

# COM2 is /dev/ttyS1 (no link, no mapping); COM4 the adapter through its mapping.
# RTS as the driver reports it through the client's own descriptor.
rts() { "$probe" "$1" modem "$CLIENT_PID" | cut -d' ' -f1-2; }

declare -A device=([2]=/dev/ttyS1 [4]=/dev/ttyUSB0)
declare -A sim=([2]=21 [4]=22)
# The emulated 16550A has the setting, never on; ftdi_sio has none.
declare -A rs485=([2]="rs485 off" [4]="rs485 none")

# The library's calls at four speeds through COMn, device DEV, with simulator SIM at its
# other end.
calls_at_speeds() {  # com dev sim
  local com=$1 dev=$2 s=$3 speed at
  client_start "$bin/kavro2k-client-native"
  for speed in 1200 9600 14400 115200; do
    at="$dev at $speed"
    check "$at: opens" 1 "$(call "open $com $speed")"
    check "$at: the driver's speed" "$speed" "$("$probe" "$dev" speed "$CLIENT_PID")"
    check "$at: a beep is accepted" 31 "$(call "send 1 8")"
    check "$at: an unknown code is refused" 32 "$(call "send 1 55 1 2 3")"
    check "$at: nobody answers at terminal 2" 21 "$(call "send 2 8")"
    check "$at: no event" "41$no_record" "$(call "poll 1 207 22")"
    check_card_event "$at" "$s" "$speed"
    check "$at: a timed message" 31 "$(call "$message")"
    check "$at: closes" 1 "$(call close)"
  done
  sim_expect "$s" 'T1 message "AAAAAAAAAAAAAAAA" "AAAAAAAAAAAAAAAA" 2s'
  sim_expect "$s" "T1 refused 55 len=3"
  client_stop
}

for com in 2 4; do
  dev=${device[$com]} s=${sim[$com]}
  echo "== the library on $dev (COM$com)"
  calls_at_speeds "$com" "$dev" "$s"

  # Direction control: neither driver has the kernel's RS-485 mode, so the library raises
  # RTS around its writes; between requests RTS is off (receiving).
  echo "== direction control on $dev"
  check "$dev: the kernel's RS-485 mode" "${rs485[$com]}" "$("$probe" "$dev" rs485)"
  client_start env KAVRO2K_DIRECTION=rts "$bin/kavro2k-client-native"
  check "$dev rts: opens" 1 "$(call "open $com 9600")"
  check "$dev rts: RTS off before a request" "RTS off" "$(rts "$dev")"
  check "$dev rts: a beep is accepted" 31 "$(call "send 1 8")"
  check "$dev rts: RTS off after it" "RTS off" "$(rts "$dev")"
  check "$dev rts: an event poll" "41$no_record" "$(call "poll 1 207 22")"
  check "$dev rts: the kernel's RS-485 mode" "${rs485[$com]}" "$("$probe" "$dev" rs485 "$CLIENT_PID")"
  check "$dev rts: closes" 1 "$(call close)"
  client_stop
  client_start "$bin/kavro2k-client-native"
  check "$dev: opens without direction control" 1 "$(call "open $com 9600")"
  check "$dev: RTS on without direction control" "RTS on" "$(rts "$dev")"
  check "$dev: closes" 1 "$(call close)"
  client_stop
done

echo "== the adapter pulled and plugged back while COM4 is open"
client_start "$bin/kavro2k-client-native"
check "COM4 opens" 1 "$(call "open 4 9600")"
check "COM4: a beep" 31 "$(call "send 1 8")"
# Holding the old node keeps its number taken: the adapter comes back as ttyUSB1.
coproc HOLD { "$probe" /dev/ttyUSB0 hold; }
read -t 10 -r held <&"${HOLD[0]}"
check "the test holds ttyUSB0" "holding /dev/ttyUSB0" "$held"
echo "@host monitor device_del ftdi"
wait_for 30 test ! -e /sys/class/tty/ttyUSB0/device
check "the adapter is gone" yes "$(test -e /sys/class/tty/ttyUSB0/device && echo no || echo yes)"
for attempt in 1 2 3; do
  start=$EPOCHREALTIME
  result=$(call "send 1 8")
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
  check "gone, call $attempt: 33" 33 "$result"
  check "gone, call $attempt: returns at once (${took} ms)" yes "$([ "$took" -lt 1000 ] && echo yes || echo no)"
done
check "gone: an event poll" "33$no_record" "$(call "poll 1 207 22")"
echo "@host monitor device_add usb-serial,id=ftdi,bus=xhci.0,serial=KV000001,chardev=com22"
wait_for 30 test -e /dev/ttyUSB1
udevadm settle --timeout=30
wait_for 30 test -e "$byid"
check "the adapter is back as ttyUSB1" "../../ttyUSB1" "$(readlink "$byid")"
check "back: a beep without a new InicializaCom" 31 "$(call "send 1 8")"
check "back: the driver's speed" 9600 "$("$probe" /dev/ttyUSB1 speed)"
check "back: no event" "41$no_record" "$(call "poll 1 207 22")"
check "back: closes" 1 "$(call close)"
client_stop
echo >&"${HOLD[1]}"
exec {HOLD[1]}>&-

echo "== the library on the gadget's host side ttyACM0 (cdc_acm), kavro-sim in the guest on ttyGS0"
wait_for 30 test -e /dev/ttyACM0
wait_for 30 test -e /dev/ttyGS0
ports=$("$bin/kavro2k-ports")
check "kavro2k-ports lists the gadget's ttyACM0" yes "$(has /dev/ttyACM0)"
check "kavro2k-ports gives its driver" yes "$(has cdc_acm)"
mkfifo /tmp/sim-acm.in
exec {acm_in}<>/tmp/sim-acm.in
"$bin/kavro-sim" --device /dev/ttyGS0 </tmp/sim-acm.in >/tmp/sim-acm.out 2>&1 &
acm_sim=$!
guest_sim_in[acm]=$acm_in guest_sim_out[acm]=/tmp/sim-acm.out
wait_for 10 grep -q "^serving" /tmp/sim-acm.out
check "kavro-sim serves the gadget's port" "serving /dev/ttyGS0 speed 9600 terminals 1" \
  "$(head -n 1 /tmp/sim-acm.out)"
"$bin/kavro2k-ports" map 6 ttyACM0 >/dev/null
calls_at_speeds 6 /dev/ttyACM0 acm
sim_line acm quit
wait "$acm_sim"
check "kavro-sim on ttyGS0 ends" "closed /dev/ttyGS0" "$(tail -n 1 /tmp/sim-acm.out)"

echo "== $failures failed"
[ "$failures" = 0 ]
