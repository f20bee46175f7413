#!/usr/bin/env bash
# Whole sign-ins in real Chromium (headless), as processes: vt-credprov-sim -> vt_cef (stand-in,
# chromium engine) -> vt-sysd-dev. Each case checks the simulator's outcome and exit code, that
# the page saw the header token and the exact User-Agent on every request, that the stand-in saw
# no leak or fault, and that no Chromium process of the case is left.
#
#   sign_in_chromium.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM USER_AGENT
# Exits 77 (skipped) when Chromium is not installed.
set -uo pipefail
host="$1" daemon="$2" sim="$3" user_agent="$4"
# shellcheck source=chromium_sign_in.sh
source "$(dirname "$0")/chromium_sign_in.sh"

# What a case does once the page is there, given the simulator's pid.
cancel_sign_in() { kill -TERM "$1"; }  # the simulator writes the cancel byte
# Cancels once the engine has written Chromium's first paint of the page (at most 30 s).
cancel_once_painted() {
  wait_for_trace '^vt-standin: chromium: main page first paint at '
  kill -TERM "$1"
}
kill_chromium() {
  local pid
  for pid in $(leftovers); do
    if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- '--remote-debugging-pipe' &&
       ! { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- '--type='; then
      kill -KILL "$pid"
    fi
  done
}

# check WANT_LINE WANT_CODE [PATH_PATTERN...]: the outcome, the page's view of every request,
# the requests the case must have made, and nothing left running.
check() {
  local want_line="$1" want_code="$2" pattern left
  shift 2
  grep -qxF -- "$want_line" <<<"$output" || fail "no line '$want_line'"
  [[ $code -eq $want_code ]] || fail "exit $code, want $want_code"
  grep -qxF 'host: exit code 0' <<<"$output" || fail "host did not exit with 0"
  [[ -s "$root/record" ]] || fail "the page saw no request"
  if grep -v " token=ok ua=${user_agent}\$" "$root/record" | grep -q .; then
    fail "a request without the header token or with another User-Agent"
  fi
  for pattern in "$@"; do
    grep -qE -- "$pattern" "$root/record" || fail "no request matching '$pattern'"
  done
  # Chromium's window takes the size the host gave its window.
  grep -qxF 'vt-standin: chromium: window sized to 560x670' "$root/sim.err" ||
    fail "Chromium's window was not sized as the sign-in window"
  if [[ $want_code -eq 0 ]]; then
    local handed
    handed=$(grep -c 'vt-standin: chromium: a navigation Fetch does not pause, handed over' "$root/sim.err")
    [[ $handed -eq 1 ]] || fail "the completion navigation was handed over $handed times, want once"
  fi
  # The main page is navigated once; Chromium's first paint of it is written at most once (only
  # when painted before the end; always when the case waited for it), later on the same clock.
  local navigated painted
  navigated=$(sed -n 's/^vt-standin: chromium: main page navigates at \([0-9]\+\) ns$/\1/p' "$root/sim.err")
  painted=$(sed -n 's/^vt-standin: chromium: main page first paint at \([0-9]\+\) ns$/\1/p' "$root/sim.err")
  [[ -n "$navigated" && $(wc -l <<<"$navigated") -eq 1 ]] ||
    fail "the main page's navigation was written $(grep -c 'main page navigates' "$root/sim.err") times, want once"
  if [[ -z "$painted" ]]; then
    ((${want_paint:-0} == 0)) || fail "no first paint of the main page was written"
  elif [[ $(wc -l <<<"$painted") -ne 1 ]]; then
    fail "the first paint was written more than once"
  elif [[ $(wc -l <<<"$navigated") -eq 1 && $painted -lt $navigated ]]; then
    fail "the first paint ($painted ns) is before the navigation ($navigated ns)"
  fi
  # The one-time token stays out of every log and the HTTP cache off disk.
  local chromium_log="$root/var/log/vantorine/vt_cef_chromium.log"
  if grep -qF -- 'vt-auth-ia-token' "$chromium_log" "$root/sim.err" "$root/daemon.log"; then
    fail "a log holds the completion URL: $(grep -lF -- 'vt-auth-ia-token' "$chromium_log" "$root/sim.err" "$root/daemon.log")"
  fi
  [[ "$(stat -c %a "$chromium_log" 2>/dev/null)" == 600 ]] ||
    fail "the Chromium log is not readable by its owner only: $(stat -c %a "$chromium_log" 2>&1)"
  if [[ -n "$(find "$root/var/cache" -path '*/Cache_Data/*_0' 2>/dev/null)" ]]; then
    fail "the HTTP cache is on disk"
  fi
  left=$(leftovers)
  [[ -z "$left" ]] || fail "still running: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline" | cut -c1-80; echo; done)"
}

# run_case NAME DAEMON_ARGS PAGE_SCRIPT SIM_ARGS ON_PAGE WANT_LINE WANT_CODE [PATTERN...]
run_case() {
  name="$1"
  local daemon_args="$2" script="$3" sim_args="$4" on_page="$5" want_line="$6" want_code="$7"
  shift 7
  ok=1
  new_root
  sign_in "$daemon_args" "$script" "$sim_args" "$on_page"
  check "$want_line" "$want_code" "$@"
  if ((ok)); then echo "ok   $name"; passed=$((passed + 1)); fi
  rm -rf "$root"
}
run_case "a 302 to the completion URL signs in" \
  "--approve alice" "" "--login-hint alice@example.com" "" "username: alice" 0 "$signin"
run_case "a script navigation to the completion URL signs in (cross-origin script on the way)" \
  "--approve alice --approve-via script" "" "" "" "username: alice" 0 \
  "$signin" '^GET /asset/[0-9a-f]+\.js '
run_case "a submitted form signs in" \
  "--approve bob --approve-via form" "" "" "" "username: bob" 0 \
  "$signin" '^POST /signin/[0-9a-f]+ '
run_case "a popup's requests carry the token and its completion signs in" \
  "--approve carol --approve-via popup" "" "" "" "username: carol" 0 \
  "$signin" '^GET /popup/[0-9a-f]+ '
run_case "a clicked link to the completion URL signs in" \
  "--approve dave --approve-via link" "" "" "" "username: dave" 0 \
  "$signin" '^GET /asset/[0-9a-f]+\.js '
run_case "a meta refresh to the completion URL signs in" \
  "--approve erin --approve-via meta" "" "" "" "username: erin" 0 \
  "$signin" '^GET /asset/[0-9a-f]+\.js '
run_case "a rejected token gives an error" \
  "--approve alice --reject" "" "" "" "error: token validation failed" 2 "$signin"
run_case "cancelling through the control pipe closes Chromium" \
  "" "" "" cancel_sign_in "cancelled" 1 "$signin"
want_paint=1 run_case "the sign-in form's first paint is traced after its navigation" \
  "" "" "" cancel_once_painted "cancelled" 1 "$signin"
run_case "the user closing the window cancels" \
  "" "close-window@1000" "" "" "cancelled" 1 "$signin"
# Chromium ending by itself (here: killed) closes the browser: the sign-in is cancelled.
run_case "Chromium ending closes the sign-in window" \
  "" "" "" kill_chromium "cancelled" 1 "$signin"

# Chromium's profile lives in the sign-in's own folder in the cache root, which goes with the
# sign-in; a host killed mid-sign-in leaves its folder, which the next start removes.
profile_then_cancel() {
  compgen -G "$cache/run-*/Default" >/dev/null || fail "Chromium's profile is not in a sign-in folder"
  kill -TERM "$1"
}
kill_host() {
  local folder
  folder=$(find "$cache" -mindepth 1 -maxdepth 1 -name 'run-*' -printf '%f\n' | head -n 1)
  touch "$cache/$folder/left-over"
  kill -KILL "$(cut -d- -f3 <<<"$folder")"
}
name="the sign-in's profile folder goes with it, or at the next start"
ok=1
new_root
cache="$root/var/cache/vantorine/wcp-cache"
sign_in "" "" "" profile_then_cancel
check "cancelled" 1 "$signin"
[[ -z "$(ls -A "$cache")" ]] || fail "left in the cache root: $(ls -A "$cache" | tr '\n' ' ')"
sign_in "" "" "" kill_host
compgen -G "$cache/run-*/left-over" >/dev/null || fail "the killed host's folder is not there"
sign_in "" "" "--cancel-after 0.1"
[[ -z "$(ls -A "$cache")" ]] || fail "left in the cache root: $(ls -A "$cache" | tr '\n' ' ')"
[[ -z "$(leftovers)" ]] || fail "Chromium still running"
if ((ok)); then echo "ok   $name"; passed=$((passed + 1)); fi
rm -rf "$root"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
