#!/usr/bin/env bash
# Many logon screens at once on one machine: hosts that share one VT_ROOT (so one cache root)
# and one development daemon, as processes (vt-credprov-sim -> vt_cef, stand-in scripted
# engine -> vt-sysd-dev). The daemon approves each session's login hint, so every outcome can
# be told apart: each host must get its own user, and no host may disturb another's browser
# state.
#
#   concurrent_sign_ins.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM [COUNT]
set -uo pipefail
host="$1" daemon="$2" sim="$3" count="${4:-20}"

passed=0 failed=0
fail() {
  echo "FAIL $name: $*"
  failed=$((failed + 1))
  ok=0
}

root=$(mktemp -d /tmp/vt-concurrent-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
socket="$root/run/sys.sock"
cache="$root/var/cache/vantorine/wcp-cache"
mkdir -p "$root/etc/vantorine" "$root/run" "$root/out"
printf '{"debug": false, "socket_default": {"linux": "%s", "fallback": ""}, "socket_ctrl": {"fallback": ""}}' \
  "$socket" >"$root/etc/vantorine/config.json"
"$daemon" --socket "$socket" --approve-hint >"$root/daemon.log" 2>&1 &
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done

# start_sign_in NAME SCRIPT [SIM_ARGS...]: one simulator in the background; its pid in $started.
start_sign_in() {
  local id="$1" script="$2"
  shift 2
  VT_ROOT="$root" VT_STANDIN_SCRIPT="$script" VT_STANDIN_LEAK_EXIT=97 \
    "$sim" --host "$host" --timeout 60 "$@" >"$root/out/$id.out" 2>"$root/out/$id.err" &
  started=$!
}

# Sign-in folders in the cache root right now.
folders() { find "$cache" -mindepth 1 -maxdepth 1 -name 'run-*' -printf '%f\n' 2>/dev/null | sort; }

# Waits (at most 30 s) until N sign-in folders exist.
wait_for_folders() {
  for _ in $(seq 600); do
    (($(folders | wc -l) >= $1)) && return 0
    sleep 0.05
  done
  return 1
}

# The stand-in's complaints in a simulator's output, if any.
standin_faults() { grep -hE '^vt-standin: (escape|leak|fault)' "$root/out/$1.err"; }

name="$count sign-ins at once each get their own user and leave nothing behind"
ok=1
pids=()
for i in $(seq "$count"); do
  start_sign_in "user$i" fetch --login-hint "user$i"
  pids+=("$started")
done
for i in $(seq "$count"); do
  wait "${pids[$((i - 1))]}"
  code=$?
  out="$root/out/user$i.out"
  if [[ $code -ne 0 ]] || ! grep -qxF "username: user$i" "$out" ||
     [[ $(grep -c '^username: ' "$out") -ne 1 ]] || ! grep -qxF 'host: exit code 0' "$out"; then
    fail "user$i: exit $code, output: $(tr '\n' ';' <"$out") $(tail -5 "$root/out/user$i.err" | tr '\n' ';')"
  fi
  faults=$(standin_faults "user$i")
  [[ -z "$faults" ]] || fail "user$i: the stand-in saw: $faults"
done
[[ -z "$(ls -A "$cache")" ]] || fail "left in the cache root: $(ls -A "$cache" | tr '\n' ' ')"
if ((ok)); then echo "ok   $name"; passed=$((passed + 1)); fi

name="a host killed mid-sign-in leaves a folder the next start removes, and live ones stay"
ok=1
# Two hosts on the daemon's form (no hint), which nobody fills in: they wait.
start_sign_in live ""
live_sim=$started
wait_for_folders 1 || fail "no folder for the live sign-in"
live_folder=$(folders)
start_sign_in killed ""
killed_sim=$started
wait_for_folders 2 || fail "no folder for the second sign-in"
killed_folder=$(folders | grep -vxF "$live_folder")
# The folder's name carries its host's process id.
killed_pid=$(cut -d- -f3 <<<"$killed_folder")
kill -KILL "$killed_pid"
wait "$killed_sim"
grep -qF 'killed by signal 9' "$root/out/killed.out" || fail "the host was not killed: $(cat "$root/out/killed.out")"
[[ -d "$cache/$killed_folder" ]] || fail "the killed host's folder went before a new start"

start_sign_in next fetch --login-hint next
wait "$started"
grep -qxF 'username: next' "$root/out/next.out" || fail "the next sign-in: $(tr '\n' ';' <"$root/out/next.out")"
[[ ! -e "$cache/$killed_folder" ]] || fail "the killed host's folder is still there"
[[ -d "$cache/$live_folder" ]] || fail "the live host's folder was removed"
kill -TERM "$live_sim"
wait "$live_sim"
grep -qxF 'cancelled' "$root/out/live.out" || fail "the live sign-in: $(tr '\n' ';' <"$root/out/live.out")"
[[ -z "$(ls -A "$cache")" ]] || fail "left in the cache root: $(ls -A "$cache" | tr '\n' ' ')"
for id in live next; do
  faults=$(standin_faults "$id")
  [[ -z "$faults" ]] || fail "$id: the stand-in saw: $faults"
done
if ((ok)); then echo "ok   $name"; passed=$((passed + 1)); fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
