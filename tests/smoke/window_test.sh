#!/usr/bin/env bash
# xvfb.sh start|stop STATE_DIR [WIDTHxHEIGHT]: a private X server for the window tests.
set -euo pipefail
state=$2
size=${3:-1280x1024}
case $1 in
start)
  mkdir -p "$state"
  rm -f "$state/display" "$state/pid"
  # -displayfd picks a free display and writes its number once it is ready.
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp \
    3>"$state/display" >"$state/xvfb.log" 2>&1 </dev/null &
  echo $! >"$state/pid"
  for _ in $(seq 100); do
    [ -s "$state/display" ] && exit 0
    sleep 0.1
  done
  echo "Xvfb did not start:" >&2
  cat "$state/xvfb.log" >&2
  exit 1
  ;;
stop)
  [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
  ;;
esac
