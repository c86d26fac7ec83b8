# In the guest: the 32-bit KAVRO2K.DLL under Wine's 32-bit loader (the guest's kernel runs
# 32-bit programs), called by a 32-bit program that loads it and finds its calls by name
# (kavro2k-client-by-name.exe, which checks the stack pointer after every call). The
# prefix's COM2 is the guest's ttyS1 (8250), with kavro-sim on the host at its other end
# (COM21; see run-guest.sh). Wine's serial layer does not open ftdi_sio's ttyUSB0 here
# (InicializaCom answers 0), so the adapter is left to the native library's test.
# shellcheck shell=bash
. /run/kavro-vm/guest-lib.sh
windows=$KAVRO_BUILD/windows-i686/bin
export WINEPREFIX=/tmp/wine32 WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINELOADER=/usr/lib/wine/wine
unset DISPLAY WAYLAND_DISPLAY

echo "== making a 32-bit Wine prefix"
start=$SECONDS
"$WINELOADER" wineboot --init >/tmp/wineboot.log 2>&1
/usr/lib/wine/wineserver -w
check "Wine makes a 32-bit prefix ($((SECONDS - start)) s)" yes \
  "$([ -f "$WINEPREFIX/system.reg" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ] && echo yes || echo no)"
[ -f "$WINEPREFIX/system.reg" ] || cat /tmp/wineboot.log
ln -sfn /dev/ttyS1 "$WINEPREFIX/dosdevices/com2"

CLIENT_START_SECONDS=120 client_start "$WINELOADER" "$windows/kavro2k-client-by-name.exe"
check "the program is 32-bit" yes "$(file -L "$windows/kavro2k-client-by-name.exe" | grep -q 'PE32 executable' && echo yes || echo no)"
com=2 s=21
at="COM$com under Wine 32-bit"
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
echo "@host expect $s T1 inputs 5 1 7 6 17"
echo "@host expect $s T1 release entry"
echo "@host expect $s T1 refused 8 len=1"
check "$at: closes" 1 "$(call close)"
check "$at: a call after closing" 1 "$(call "send 1 8")"
check "a port that is not there" 0 "$(call "open 99 9600")"
client_stop
/usr/lib/wine/wineserver -k

echo "== $failures failed"
[ "$failures" = 0 ]
