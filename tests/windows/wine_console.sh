# shellcheck shell=bash
# Sourced by the tests of the Windows console under Wine, after window_test.sh.
#
#   wine_test_begin PREPARED     window_test_begin (the test's own Xvfb and folder $work),
#                                then wine_prefix_copy
#   check WHAT EXPECTED ACTUAL   one check, printed; failures are counted in $failures
#   eventually WHAT SECONDS CMD  a check that CMD comes to succeed (stalled_after's bound)
#   wine_prefix_copy PREPARED    the test's own copy of the prefix the build prepared
#   wine_port N PATH             before Wine starts: the prefix's COMN is PATH
#   wine_run PROGRAM ARGS...     PROGRAM under Wine's 64-bit loader on the test's display;
#                                its process id (the windows' _NET_WM_PID) in $wine_pid
#   wine_window PID              the visible top-level window of that process
#   stalled_after SECONDS CMD... runs CMD every 0.2 s until it succeeds; fails when
#                                SECONDS pass without CMD succeeding and without progress:
#                                the files in $progress_files growing or the processes
#                                in $progress_pids using the processor
#   wine_end                     ends the prefix's programs and its server
#   console_first_run EXE FOLDER the console started in FOLDER: its window in $window, its
#                                process in $console_pid, checked that "sistema.ini" is
#                                written in FOLDER
#   console_close                Alt+S to the console's window, and its end
#
# Every wait ends on no progress, not on a total: a loaded machine is slow, not stuck.
wine_loader=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver
progress_files=()
progress_pids=()
failures=0

check() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

eventually() {
  local what=$1 limit=$2
  shift 2
  if stalled_after "$limit" "$@"; then check "$what" yes yes; else check "$what" yes no; fi
}

wine_test_begin() {
  window_test_begin 1024x768
  trap 'wine_end; window_test_end' EXIT
  wine_prefix_copy "$1"
}

wine_prefix_copy() {
  local prepared=$1
  [ -x "$wine_loader" ] || { echo "no Wine 64-bit loader at $wine_loader (scripts/setup installs wine64)"; exit 1; }
  [ -f "$prepared/system.reg" ] || { echo "the build's Wine prefix $prepared is missing"; exit 1; }
  # Wine's own files by hard links (700 MB, never written), everything else copied.
  mkdir -p "$work/prefix/drive_c"
  cp -al "$prepared/drive_c/windows" "$work/prefix/drive_c/" 2>/dev/null ||
    cp -a "$prepared/drive_c/windows" "$work/prefix/drive_c/"
  find "$work/prefix/drive_c/windows" -type f \( -iname '*.ini' -o -iname '*.log' -o -iname '*.dat' \) \
    -exec sh -c 'cp "$1" "$1.copy" && mv -f "$1.copy" "$1"' _ {} \;
  tar -C "$prepared" --exclude=./drive_c/windows -cf - . | tar -C "$work/prefix" -xf -
  export WINEPREFIX=$work/prefix WINELOADER=$wine_loader WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# wine_port N PATH, before Wine starts: the prefix's COMN is PATH. Wine numbers the
# machine's /dev/ttyS* nodes COM1, COM2... at each start and rewrites those links, but
# keeps the ports that HKLM\Software\Wine\Ports names.
wine_port() {
  printf '\n[Software\\\\Wine\\\\Ports] %s\n"COM%s"="%s"\n' "$(date +%s)" "$1" "$2" \
    >>"$WINEPREFIX/system.reg"
}

wine_end() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$wine_server" -k 2>/dev/null || true
  "$wine_server" -w 2>/dev/null || true
}

wine_run() {
  # The server is started apart, its output going nowhere: it reports every hang-up of a
  # pseudo-terminal it holds open. It exits at once when it runs already.
  "$wine_server" </dev/null >/dev/null 2>&1 || true
  "$wine_loader" "$@" >>"$work/wine.log" 2>&1 &
  wine_pid=$!
  pids+=("$wine_pid")
}

progress_state() {
  local file pid
  for file in "${progress_files[@]}"; do stat -c %s "$file" 2>/dev/null || echo 0; done
  for pid in "${progress_pids[@]}"; do
    # user and system time, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo gone
  done
}

stalled_after() {
  local limit=$1 last now since=$SECONDS
  shift
  last=$(progress_state)
  until "$@"; do
    now=$(progress_state)
    if [ "$now" != "$last" ]; then
      last=$now
      since=$SECONDS
    elif [ $((SECONDS - since)) -ge "$limit" ]; then
      echo "no progress for $limit s waiting for: $*"
      return 1
    fi
    sleep 0.2
  done
}

# The largest visible window of the process (Wine also maps a 1x1 one for its input method).
visible_window_of() {
  local id WIDTH HEIGHT area best=0
  window=
  for id in $(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    area=$((${WIDTH:-0} * ${HEIGHT:-0}))
    if [ "$area" -gt "$best" ]; then
      best=$area
      window=$id
    fi
  done
  [ "$best" -gt 1 ]
}

wine_window() {
  window=
  stalled_after 90 visible_window_of "$1" || return 1
  echo "$window"
}

console_first_run() {
  local program=$1 folder=$2
  pushd "$folder" >/dev/null
  wine_run "$program"
  popd >/dev/null
  console_pid=$wine_pid
  progress_pids=("$console_pid")
  window=$(wine_window "$console_pid") || { cat "$work/wine.log"; exit 1; }
  has_settings() { [ -s "$folder/sistema.ini" ]; }
  stalled_after 30 has_settings || true
  check "sistema.ini in the working folder" yes "$(has_settings && echo yes || echo no)"
  # An idle console still uses the processor now and then: that is no progress towards
  # closing.
  progress_pids=()
}

console_close() {
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key alt+s
  gone() { ! kill -0 "$console_pid" 2>/dev/null; }
  stalled_after 30 gone || { echo "the console did not close on Alt+S"; exit 1; }
  "$wine_server" -w
}
