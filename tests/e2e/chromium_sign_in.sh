# Sourced by the chromium end-to-end tests: whole sign-ins in real Chromium (headless), as
# processes: vt-credprov-sim -> vt_cef (stand-in, chromium engine) -> vt-sysd-dev, each in a
# tree of its own. The caller sets $host, $daemon and $sim; sign_in leaves a case's result in
# $root (the tree: record, sim.err, daemon.log) and a few variables.
# Exits 77 (skipped) when Chromium is not installed.
chromium="${VT_STANDIN_CHROMIUM:-/usr/lib/chromium/chromium}"
if [[ ! -x "$chromium" ]]; then
  echo "skipped: $chromium is not installed"
  exit 77
fi
unset DISPLAY

passed=0 failed=0
fail() {
  echo "FAIL $name: $*"
  sed 's/^/     /' <<<"$output"
  sed 's/^/     sim: /' "$root/sim.err" | grep -v dbus | tail -20
  [[ -f "$root/record" ]] && sed 's/^/     page: /' "$root/record"
  failed=$((failed + 1))
  ok=0
}

# Processes whose command line names this case's tree (Chromium's profile lives there).
leftovers() {
  local pid
  for pid in /proc/[0-9]*; do
    if { tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null | grep -qF -- "$root/"; then
      echo "${pid#/proc/}"
    fi
  done
}

new_root() {
  root=$(mktemp -d /tmp/vt-chromium-e2e-XXXXXX)
  mkdir -p "$root/etc/vantorine" "$root/run" "$root/var/log/vantorine"
  printf '{"debug": false, "socket_default": {"linux": "%s", "fallback": ""}, "socket_ctrl": {"fallback": ""}}' \
    "$root/run/sys.sock" >"$root/etc/vantorine/config.json"
}

signin='^GET /signin/[0-9a-f]+ '

# Waits (at most 30 s) until the sign-in page's request has reached the daemon.
wait_for_page() {
  for _ in $(seq 600); do
    grep -qE -- "$signin" "$root/record" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Waits (at most 30 s) until the stand-in has written a line matching PATTERN.
wait_for_trace() {
  for _ in $(seq 600); do
    grep -qE -- "$1" "$root/sim.err" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# sign_in DAEMON_ARGS PAGE_SCRIPT SIM_ARGS [ON_PAGE]: one sign-in in $root; sets $output, $code
# and $sim_ended_at (the simulator's end, date +%s%N). ON_PAGE runs with the simulator's pid once
# the sign-in page has been requested.
sign_in() {
  local socket="$root/run/sys.sock" daemon_pid sim_pid
  rm -f "$socket" "$root/record"
  # shellcheck disable=SC2086
  "$daemon" --socket "$socket" --record "$root/record" $1 >"$root/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done
  # shellcheck disable=SC2086
  VT_ROOT="$root" VT_STANDIN_ENGINE=chromium VT_STANDIN_SCRIPT="$2" VT_STANDIN_TRACE=1 \
    VT_STANDIN_LEAK_EXIT=97 "$sim" --host "$host" --timeout 30 $3 >"$root/sim.out" \
    2>"$root/sim.err" &
  sim_pid=$!
  if [[ -n "${4:-}" ]] && wait_for_page; then
    "$4" "$sim_pid"
  fi
  wait "$sim_pid"
  code=$?
  sim_ended_at=$(date +%s%N)
  output=$(cat "$root/sim.out")
  kill "$daemon_pid" 2>/dev/null
  wait "$daemon_pid" 2>/dev/null
}
