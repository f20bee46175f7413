#!/usr/bin/env bash
# Whole sign-ins of the Windows build under Wine: vt-credprov-sim.exe -> vt_cef.exe (stand-in,
# scripted engine) -> a real named pipe -> vt-pipe-relay.exe -> loopback TCP -> vt-sysd-dev (the
# native Linux build). Each case checks the exact bytes the simulator read from the result pipe,
# its exit code and the host's.
#
# The host connects to the default pipe name: Wine resolves the configuration path
# /etc/vantorine/config.json as a Unix path (Windows would read \etc\vantorine\config.json on the
# current drive), so no private configuration can be given to it. A Wine prefix of our own
# (created here, its wineserver ended at the end) keeps that pipe name and the host's state
# directories private to this run.
#
#   sign_in_wine_e2e.sh VT_CEF_EXE VT_CREDPROV_SIM_EXE VT_PIPE_RELAY_EXE NATIVE_VT_SYSD_DEV
set -uo pipefail
host="$1" sim="$2" relay="$3" daemon="$4"

if [[ -e /etc/vantorine/config.json ]]; then
  echo "skipped: the host under Wine would read this machine's /etc/vantorine/config.json" >&2
  exit 77
fi
if [[ ! -x "$daemon" ]]; then
  echo "no native vt-sysd-dev at $daemon: build the dev preset first, or configure the" \
    "windows build with -DVT_NATIVE_SYSD_DEV=PATH" >&2
  exit 1
fi

root=$(mktemp -d /tmp/vt-wine-e2e-XXXXXX)
export WINEPREFIX="$root/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
relay_pid="" daemon_pid=""
stop_case_processes() {
  if [[ -n "$relay_pid" ]]; then kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null; fi
  if [[ -n "$daemon_pid" ]]; then kill "$daemon_pid" 2>/dev/null; wait "$daemon_pid" 2>/dev/null; fi
  relay_pid="" daemon_pid=""
}
cleanup() {
  stop_case_processes
  wineserver -k 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# Prefix and wineserver up before anything waits on them, with nothing attached to our output.
wineboot -i </dev/null >"$root/wineboot.log" 2>&1 || { cat "$root/wineboot.log" >&2; exit 1; }
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

# A Unix path as Wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The frame of an outcome with a text shorter than 126 bytes: length, key, text length, text.
frame_hex() {
  local key="$1" text="$2" body
  body=$(printf '%s' "$text" | od -An -tx1 -v | tr -d ' \n')
  local length=$((${#body} / 2))
  printf '%02x000000%s%02x%s' $((length + 2)) "$key" "$length" "$body"
}

pipe_name='\\.\pipe\vantorine\sysd'

passed=0 failed=0 cases=0
run_case() {
  local name="$1" daemon_args="$2" script="$3" sim_args="$4" want_bytes="$5" want_code="$6"
  local log="$root/case-$cases" port output code
  cases=$((cases + 1))
  mkdir -p "$log"
  # shellcheck disable=SC2086
  "$daemon" --listen-tcp 127.0.0.1:0 $daemon_args >"$log/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 100); do grep -qs '^vt-sysd-dev: sign-in page' "$log/daemon.log" && break; sleep 0.05; done
  port=$(sed -n 's/^vt-sysd-dev: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log/daemon.log")

  wine "$relay" "$pipe_name" "127.0.0.1:$port" </dev/null >"$log/relay.log" 2>&1 &
  relay_pid=$!
  for _ in $(seq 200); do grep -qs '^vt-pipe-relay: serving' "$log/relay.log" && break; sleep 0.05; done

  # shellcheck disable=SC2086
  output=$(VT_STANDIN_SCRIPT="$script" VT_STANDIN_LEAK_EXIT=97 \
    wine "$sim" --host "$(windows_path "$host")" --timeout 60 --print-bytes $sim_args \
    </dev/null 2>"$log/sim.err" | tr -d '\r')  # the C runtime ends text lines with CR LF
  code=$?  # the simulator's, through pipefail
  stop_case_processes

  if grep -qxF -- "bytes: $want_bytes" <<<"$output" && [[ $code -eq $want_code ]] &&
     grep -qxF 'host: exit code 0' <<<"$output"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit $code (want $want_code), want bytes: $want_bytes, output:"
    sed 's/^/     /' <<<"$output"
    sed 's/^/     sim: /' "$log/sim.err"
    sed 's/^/     relay: /' "$log/relay.log"
    sed 's/^/     daemon: /' "$log/daemon.log"
    failed=$((failed + 1))
  fi
}

run_case "approved sign-in gives the user name" \
  "--approve alice" "fetch" "--login-hint alice@example.com" "$(frame_hex 0a alice)" 0
run_case "a rejected token gives an error" \
  "--approve alice --reject" "fetch" "" "$(frame_hex 1a 'token validation failed')" 2
run_case "an unavailable daemon gives its status as the error" \
  "--status 14 --status-message down" "" "" \
  "$(frame_hex 1a "code: 'The service is currently unavailable', message: \"down\"")" 2
# The framework reads the process command line itself here: a hint that it would take for a
# switch never reaches it.
run_case "a login hint that would pass for a browser switch is refused" \
  "--approve alice" "fetch" "--login-hint --type=renderer" \
  "$(frame_hex 1a '--login-hint value refused: the browser would take it for a switch')" 2
run_case "cancelling through the control pipe" \
  "" "" "--cancel-after 1" "020000001001" 1

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
