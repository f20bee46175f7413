#!/usr/bin/env bash
# Whole sign-ins as processes: vt-credprov-sim -> vt_cef (stand-in, scripted engine) ->
# vt-sysd-dev, each case with its own daemon and private VT_ROOT. Checks the simulator's printed
# outcome and exit code, the host's exit code, and that the stand-in saw no leak or fault.
#
#   sign_in_e2e.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM
set -uo pipefail
host="$1" daemon="$2" sim="$3"

passed=0 failed=0
run_case() {
  local name="$1" daemon_args="$2" script="$3" sim_args="$4" want_line="$5" want_code="$6"
  local root socket daemon_pid output code
  root=$(mktemp -d /tmp/vt-e2e-XXXXXX)
  socket="$root/run/sys.sock"
  mkdir -p "$root/etc/vantorine" "$root/run"
  printf '{"debug": false, "socket_default": {"linux": "%s", "fallback": ""}, "socket_ctrl": {"fallback": ""}}' \
    "$socket" >"$root/etc/vantorine/config.json"
  # shellcheck disable=SC2086
  "$daemon" --socket "$socket" $daemon_args >"$root/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done

  # shellcheck disable=SC2086
  output=$(VT_ROOT="$root" VT_STANDIN_SCRIPT="$script" VT_STANDIN_LEAK_EXIT=97 \
    "$sim" --host "$host" --timeout 20 $sim_args 2>"$root/sim.err")
  code=$?
  kill "$daemon_pid" 2>/dev/null; wait "$daemon_pid" 2>/dev/null

  if grep -qxF -- "$want_line" <<<"$output" && [[ $code -eq $want_code ]] &&
     grep -qxF 'host: exit code 0' <<<"$output"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit $code (want $want_code), output:"
    sed 's/^/     /' <<<"$output"
    sed 's/^/     sim: /' "$root/sim.err"
    sed 's/^/     daemon: /' "$root/daemon.log"
    failed=$((failed + 1))
  fi
  rm -rf "$root"
}

run_case "approved sign-in gives the user name" \
  "--approve alice" "fetch" "--login-hint alice@example.com" "username: alice" 0
run_case "a rejected token gives an error" \
  "--approve alice --reject" "fetch" "" "error: token validation failed" 2
run_case "cancelling through the control pipe during the page" \
  "" "" "--cancel-after 0.5" "cancelled" 1
run_case "closing the control pipe cancels" \
  "" "" "--close-control-after 0.5" "cancelled" 1
run_case "cancelling wins against a daemon that never answers the start" \
  "--never-answer --only interactive" "" "--cancel-after 0.5" "cancelled" 1
run_case "cancelling wins against a daemon that never answers the token check" \
  "--approve alice --never-answer --only token" "fetch" "--cancel-after 1" "cancelled" 1
run_case "the user closing the window cancels" \
  "" "close-window@200" "" "cancelled" 1
run_case "an unavailable daemon gives its status as the error" \
  "--status 14 --status-message down" "" "" \
  "error: code: 'The service is currently unavailable', message: \"down\"" 2

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
