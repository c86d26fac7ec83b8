#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix PREFIX, which the first start
# creates. Without a desktop, debug output or the Mono and Gecko installers.
#
#   run-wine.sh PREFIX PROGRAM [ARGUMENTS...]
#   run-wine.sh PREFIX --prepare STAMP   create the prefix (slow once), then touch STAMP;
#                                        without Wine it only warns
#   run-wine.sh PREFIX --wait            wait for the prefix's wineserver to end (it
#                                        lingers a few seconds after its last program)
#
# The loader: $WINE, else Debian's 64-bit loader itself (/usr/lib/wine/wine64), else
# wine64 or wine on the PATH. Debian's wrappers on the PATH pick the 32-bit loader once
# wine32 is installed, which a kernel without 32-bit support cannot execute; WINELOADER
# makes Wine start its own further processes with the same loader.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: run-wine.sh PREFIX PROGRAM [ARGUMENTS...]" >&2; exit 2; }
export WINEPREFIX=$1
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

loader=
for candidate in "${WINE:-}" /usr/lib/wine/wine64 wine64 wine; do
  [ -n "$candidate" ] && loader=$(command -v "$candidate") && break
done
[ -n "$loader" ] && export WINELOADER=$loader
server=$(dirname "${loader:-/usr/lib/wine/wine64}")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || true)

# Start the prefix's server here, with its output going nowhere: it dumps all its objects
# on every hang-up of a pseudo-terminal it holds open (the simulator closing its line).
# It exits at once when the server is already running.
start_server() {
  [ -n "$server" ] && "$server" </dev/null >/dev/null 2>&1
}

case "$1" in
  --prepare)
    stamp=${2:?--prepare needs a stamp file}
    start_server
    if [ -z "$loader" ] || ! "$loader" wineboot --init || ! "$server" -w; then
      echo "run-wine.sh: warning: Wine did not start in $WINEPREFIX; the Wine test will fail" >&2
      exit 0
    fi
    touch "$stamp"
    ;;
  --wait)
    [ -n "$server" ] && "$server" -w
    exit 0
    ;;
  *)
    [ -n "$loader" ] || { echo "run-wine.sh: no Wine loader found (install wine64)" >&2; exit 127; }
    start_server
    exec "$loader" "$@"
    ;;
esac
