# In the guest: the 32-bit KAVRO2K.DLL under Wine's 32-bit loader (the guest's kernel runs
# 32-bit programs), called by a 32-bit program that loads it and finds its calls by name
# (kavro2k-client-by-name.exe, which checks the stack pointer after every call). The
# prefix's COM2 is the guest's ttyS1 (8250) and COM4 its FTDI adapter ttyUSB0 (ftdi_sio),
# with kavro-sim on the host at their other ends (COM21, COM22; see run-guest.sh); the
# adapter is pulled and plugged back while COM4 is open.
# shellcheck shell=bash
. /run/kavro-vm/guest-lib.sh
windows=$KAVRO_BUILD/windows-i686/bin
export WINEPREFIX=/tmp/wine32 WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINELOADER=/usr/lib/wine/wine
unset DISPLAY WAYLAND_DISPLAY

echo "== making a 32-bit Wine prefix"
start=$SECONDS
# Wine's first start is long and says nothing: the prefix growing is printed, so that the
# host, which stops a guest that prints nothing for a while, sees it work.
(
  last=
  while sleep 10; do
    size=$(du -sk "$WINEPREFIX" 2>/dev/null | cut -f1)
    [ "$size" != "$last" ] && echo "   the prefix: ${size:-0} KB"
    last=$size
  done
) &
growth=$!
"$WINELOADER" wineboot --init >/tmp/wineboot.log 2>&1
/usr/lib/wine/wineserver -w
kill "$growth"
# Wine's mountmgr numbers every /dev/ttyS*, ttyUSB* and ttyACM* node in that order at each
# start (here COM1-COM4 the four ttyS nodes, COM5 ttyUSB0, COM6 ttyACM0) and rewrites those
# dosdevices links; a port of one's own choosing is a value in HKLM\Software\Wine\Ports,
# written here into the stopped prefix's registry (what "wine reg add" does, without
# starting Wine again).
cat >>"$WINEPREFIX/system.reg" <<EOF

[Software\\\\Wine\\\\Ports] $(date +%s)
"COM2"="/dev/ttyS1"
"COM4"="/dev/ttyUSB0"
EOF
check "Wine makes a 32-bit prefix ($((SECONDS - start)) s)" yes \
  "$([ -f "$WINEPREFIX/system.reg" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ] && echo yes || echo no)"
[ -f "$WINEPREFIX/system.reg" ] || cat /tmp/wineboot.log

# Wine's server writes to the client's standard error; the calls' answers are on its output.
CLIENT_STDERR=/tmp/wine-client.err CLIENT_START_SECONDS=120 client_start "$WINELOADER" "$windows/kavro2k-client-by-name.exe"
check "the program is 32-bit" yes "$(file -L "$windows/kavro2k-client-by-name.exe" | grep -q 'PE32 executable' && echo yes || echo no)"
for com in 2 4; do
  [ "$com" = 2 ] && s=21 dev=/dev/ttyS1 || s=22 dev=/dev/ttyUSB0
  at="COM$com under Wine 32-bit"
  check "$at: Wine's link" "$dev" "$(readlink "$WINEPREFIX/dosdevices/com$com")"
  check "$at: opens" 1 "$(call "open $com 9600")"
  for request in "send 1 1" "send 1 2" "send 1 4" "send 1 5" "send 1 6" "send 1 7" "send 1 8" \
    "send 1 9" "send 1 12" "send 1 13" "send 1 107 5 1 7 6 17" "$message"; do
    check "$at: $request" 31 "$(call "$request")"
  done
  check "$at: an unknown code is refused" 32 "$(call "send 1 55 1 2 3")"
  check "$at: a beep with data is refused" 32 "$(call "send 1 8 1")"
  check "$at: nobody answers at terminal 2" 21 "$(call "send 2 8")"
  check "$at: no event" "41$no_record" "$(call "poll 1 207 22")"
  check_card_event "$at" "$s" 12345678
  sim_expect $s "T1 inputs 5 1 7 6 17"
  sim_expect $s "T1 release entry"
  sim_expect $s "T1 refused 8 len=1"
  if [ "$com" = 4 ]; then
    echo "== the adapter pulled and plugged back while COM4 is open under Wine 32-bit"
    echo "@host monitor device_del ftdi"
    wait_for 30 test ! -e /sys/class/tty/ttyUSB0/device
    for attempt in 1 2; do
      start=$EPOCHREALTIME
      result=$(call "send 1 8")
      took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
      check "$at gone, call $attempt: 33" 33 "$result"
      check "$at gone, call $attempt: returns at once (${took} ms)" yes \
        "$([ "$took" -lt 2000 ] && echo yes || echo no)"
    done
    check "$at gone: an event poll" "33$no_record" "$(call "poll 1 207 22")"
    echo "@host monitor device_add usb-serial,id=ftdi,bus=xhci.0,serial=KV000001,chardev=com22"
    wait_for 30 test -e /dev/ttyUSB0
    check "$at back: a beep without a new InicializaCom" 31 "$(call "send 1 8")"
    check "$at back: no event" "41$no_record" "$(call "poll 1 207 22")"
  fi
  check "$at: closes" 1 "$(call close)"
  check "$at: a call after closing" 1 "$(call "send 1 8")"
done
check "a port that is not there" 0 "$(call "open 99 9600")"
client_stop
/usr/lib/wine/wineserver -k

[ "$failures" = 0 ] || { echo "--- the end of Wine's standard error:"; tail -n 20 /tmp/wine-client.err; }
echo "== $failures failed"
[ "$failures" = 0 ]
