#!/usr/bin/env bash
# The sign-in window's focus read back from real Chromium in a real window (Xvfb): the window
# takes the focus, so the host's focus enforcement ends without its warning and the window
# reports itself active, with its own process in the foreground, whatever the desktop model
# would have decided.
#
#   focus_chromium_xvfb.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM
# Exits 77 (skipped) when Chromium, Xvfb or script (a terminal for the host's log) is absent.
set -uo pipefail
host="$1" daemon="$2" sim="$3"
chromium="${VT_STANDIN_CHROMIUM:-/usr/lib/chromium/chromium}"
for tool in Xvfb script; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [[ ! -x "$chromium" ]]; then
  echo "skipped: $chromium is not installed"
  exit 77
fi

root=$(mktemp -d /tmp/vt-chromium-focus-XXXXXX)
xvfb_pid=""
daemon_pid=""
cleanup() {
  for pid in $daemon_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/etc/vantorine" "$root/run"
socket="$root/run/sys.sock"
printf '{"debug": false, "socket_default": {"linux": "%s", "fallback": ""}, "socket_ctrl": {"fallback": ""}}' \
  "$socket" >"$root/etc/vantorine/config.json"

# No approval: the page waits for a person until the test cancels, once the window has reported
# itself active (or the simulator's timeout, if it never does).
"$daemon" --socket "$socket" >"$root/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done

# Xvfb picks a free display itself and names it on the descriptor; the test's code is then the
# simulator's alone (xvfb-run's own clean-up could fail a passing run).
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 -u "$display_fd" display; then
  cat "$root/xvfb.log"
  echo "FAIL: Xvfb did not start"
  exit 1
fi
export DISPLAY=":$display"

# The host logs to a terminal when its standard output is one; script gives it one. The desktop
# model would refuse every activation: the window is active only if Chromium's answer counts.
# The login hint only makes this run's simulator findable.
export VT_ROOT="$root" VT_STANDIN_ENGINE=chromium VT_STANDIN_LEAK_EXIT=97 VT_STANDIN_DESKTOP=refuse=99
printf -v command '%q ' "$sim" --host "$host" --timeout 30 --login-hint "$root"
script -qefc "$command" /dev/null >"$root/out" 2>&1 </dev/null &
run_pid=$!

simulator_pid() {
  local pid
  for pid in $(pgrep -f -- "--login-hint $root"); do
    if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == vt-credprov-sim ]]; then
      echo "$pid"
      return
    fi
  done
}
# Ctrl-C to the simulator cancels the sign-in through the control pipe.
for _ in $(seq 250); do
  if grep -q 'sign-in window activation changed: active=1' "$root/out"; then
    sleep 0.2
    kill -INT "$(simulator_pid)" 2>/dev/null
    break
  fi
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$run_pid"
code=$?
# Without colours and carriage returns.
log=$(sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r$//' "$root/out")

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
[[ $code -eq 1 ]] || fail "simulator exit $code, want 1 (cancelled)"
grep -qxF 'cancelled' <<<"$log" || fail "no 'cancelled' outcome"
grep -qxF 'host: exit code 0' <<<"$log" || fail "host did not exit with 0"
grep -qF 'never took focus' <<<"$log" && fail "the focus enforcement warned"
host_pid=$(sed -n 's/^vt-credprov-sim: started .* (pid \([0-9]*\))$/\1/p' <<<"$log")
grep -qE "sign-in window activation changed: active=1 foreground_pid=Some\\($host_pid\\)" <<<"$log" ||
  fail "the window never reported itself active with the host in the foreground"
grep -q 'vt-standin: \(fault\|leak\)' <<<"$log" && fail "stand-in fault or leak"
if pgrep -f -- "--user-data-dir=$root/" >/dev/null; then
  fail "Chromium still running"
fi
if ((failed)); then
  sed 's/^/     /' <<<"$log" | grep -v dbus
  exit 1
fi
echo "ok   the window takes the focus in a real window and the host sees it active"
