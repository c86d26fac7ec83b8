#!/usr/bin/env bash
# Runs a test on an X server and an accessibility bus of its own, as a screen reader's
# desktop would have them: a private D-Bus session (dbus-run-session), the AT-SPI bus
# launched in it (with its registry), and Qt told to serve accessibility always.
#
#   a11y_session.sh WINDOW_TEST LAUNCHER COMMAND...
#
# WINDOW_TEST is tests/smoke/window_test.sh, LAUNCHER at-spi-bus-launcher; COMMAND gets the
# test's folder as its last argument.
set -euo pipefail
if [ -z "${KAVRO_A11Y_SESSION:-}" ]; then
  KAVRO_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
window_test=$1 launcher=$2
shift 2

# shellcheck source=../smoke/window_test.sh
source "$window_test"
window_test_begin
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done
"$@" "$work"
