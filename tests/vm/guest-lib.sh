# Helpers of the guest's test scripts (bash, in the guest): checks that count failures, and
# the kavro2k line client as a coprocess.
# shellcheck shell=bash
. /run/kavro-vm/env.sh
bin=$KAVRO_BUILD/bin
failures=0

check() {  # what expected actual
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  fi
}

# Starts a line client (the command after any VAR=VALUE words) as the coprocess CLIENT and
# waits for its start line. Its standard error joins its output unless $CLIENT_STDERR names
# a file.
client_start() {
  coproc CLIENT { exec env "$@" 2>"${CLIENT_STDERR:-/dev/stdout}"; }
  local line=
  read -t "${CLIENT_START_SECONDS:-30}" -r line <&"${CLIENT[0]}"
  line=${line%$'\r'}
  check "the client starts ($*)" "kavro2k client ready" "$line"
}
client_stop() {
  echo quit >&"${CLIENT[1]}"
  wait "$CLIENT_PID" 2>/dev/null
}
# One client line; prints its answer ("(no answer)" after 30 s).
call() {
  echo "$1" >&"${CLIENT[1]}"
  local answer
  read -t 30 -r answer <&"${CLIENT[0]}" || answer="(no answer)"
  echo "${answer%$'\r'}"
}

# Waits up to $2 seconds for a test to hold.
wait_for() {  # seconds command...
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

# The 22-byte record of a card at reader 1 with digits 12345678, and none.
bytes() { local i; for ((i = 0; i < $1; ++i)); do printf ' %s' "$2"; done; }
no_record=$(bytes 22 0)
message="send 1 104$(bytes 32 65) 2"

# The simulators: 21 and 22 run on the host (see run-guest.sh); a simulator in the guest is
# named by a word, its input the descriptor guest_sim_in[NAME], its output guest_sim_out[NAME].
declare -A guest_sim_in guest_sim_out
sim_line() {  # sim line...
  local sim=$1
  shift
  if [ -n "${guest_sim_in[$sim]:-}" ]; then echo "$*" >&"${guest_sim_in[$sim]}"; else echo "@host sim $sim $*"; fi
}
# That simulator has printed a line starting with TEXT (the host's are checked at the end).
sim_expect() {  # sim text
  if [ -n "${guest_sim_out[$1]:-}" ]; then
    check "kavro-sim $1 printed $2" yes \
      "$(cut -c1-${#2} "${guest_sim_out[$1]}" | grep -qxF -- "$2" && echo yes || echo no)"
  else
    echo "@host expect $1 $2"
  fi
}

# A card at reader 1 of terminal 1 with DIGITS, fed to simulator SIM, then the event
# checked by polling until it comes, and no event after it.
check_card_event() {  # what sim digits
  sim_line "$2" card 1 reader1 "$3"
  local record got=
  record=$(printf ' %s' 2 0 $(sed 's/./& /g' <<<"$3") $(bytes $((20 - ${#3})) 255))
  for _ in $(seq 1 50); do
    got=$(call "poll 1 207 22")
    [ "${got%% *}" = 41 ] || break
  done
  check "$1: the card's event and its record" "40$record" "$got"
  check "$1: no event after it" "41$no_record" "$(call "poll 1 207 22")"
}
