#!/usr/bin/env bash
# Several logon screens at once in real Chromium windows on one display (Xvfb): hosts sharing
# one VT_ROOT and one development daemon, each with its own Chromium. The daemon approves each
# session's login hint, so every host must end with its own user, its Chromium gone and nothing
# left in the shared cache root.
#
#   concurrent_chromium_xvfb.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM [COUNT]
# Exits 77 (skipped) when Chromium or Xvfb is absent.
set -uo pipefail
host="$1" daemon="$2" sim="$3" count="${4:-3}"
chromium="${VT_STANDIN_CHROMIUM:-/usr/lib/chromium/chromium}"
if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 77
fi
if [[ ! -x "$chromium" ]]; then
  echo "skipped: $chromium is not installed"
  exit 77
fi

root=$(mktemp -d /tmp/vt-chromium-concurrent-XXXXXX)
xvfb_pid="" daemon_pid=""
cleanup() {
  for pid in $daemon_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/etc/vantorine" "$root/run" "$root/out"
socket="$root/run/sys.sock"
cache="$root/var/cache/vantorine/wcp-cache"
printf '{"debug": false, "socket_default": {"linux": "%s", "fallback": ""}, "socket_ctrl": {"fallback": ""}}' \
  "$socket" >"$root/etc/vantorine/config.json"
"$daemon" --socket "$socket" --approve-hint >"$root/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done

# Xvfb picks a free display itself and names it on the descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 -u "$display_fd" display; then
  cat "$root/xvfb.log"
  echo "FAIL: Xvfb did not start"
  exit 1
fi
export DISPLAY=":$display"

failed=0
fail() {
  echo "FAIL $count windowed sign-ins at once: $*"
  failed=1
}

pids=()
for i in $(seq "$count"); do
  VT_ROOT="$root" VT_STANDIN_ENGINE=chromium VT_STANDIN_LEAK_EXIT=97 \
    "$sim" --host "$host" --timeout 60 --login-hint "user$i" \
    >"$root/out/user$i.out" 2>"$root/out/user$i.err" &
  pids+=($!)
done
for i in $(seq "$count"); do
  wait "${pids[$((i - 1))]}"
  code=$?
  out="$root/out/user$i.out"
  if [[ $code -ne 0 ]] || ! grep -qxF "username: user$i" "$out" ||
     [[ $(grep -c '^username: ' "$out") -ne 1 ]] || ! grep -qxF 'host: exit code 0' "$out"; then
    fail "user$i: exit $code: $(tr '\n' ';' <"$out")"
    grep -v dbus "$root/out/user$i.err" | tail -15 | sed 's/^/     /'
  fi
  if grep -qE '^vt-standin: (escape|leak|fault)' "$root/out/user$i.err"; then
    fail "user$i: the stand-in saw: $(grep -E '^vt-standin: (escape|leak|fault)' "$root/out/user$i.err" | tr '\n' ';')"
  fi
done
[[ -z "$(ls -A "$cache" 2>/dev/null)" ]] || fail "left in the cache root: $(ls -A "$cache" | tr '\n' ' ')"
for pid in /proc/[0-9]*; do
  if { tr '\0' ' ' <"$pid/cmdline"; } 2>/dev/null | grep -qF -- "$cache/"; then
    fail "Chromium still running: ${pid#/proc/}"
  fi
done

if ((failed == 0)); then echo "ok   $count windowed sign-ins at once each get their own user"; fi
exit "$failed"
