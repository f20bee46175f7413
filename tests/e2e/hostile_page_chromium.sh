#!/usr/bin/env bash
# A hostile sign-in page in real Chromium (headless): hostile_page.html tries everything a page
# can reach beyond itself (a file chooser, print, a download, file: and chrome: pages, a mailto:
# link, the camera and microphone, notifications, geolocation, a beforeunload handler), and
# nothing may get past the host to what the framework would show or do by default: no escape,
# no leak, no fault. Each attempt must have reached the stand-in, so that a page that stopped
# trying cannot pass. Then the page signs in, once; and cancelled, it ends within 2 s despite
# its beforeunload handler.
#
#   hostile_page_chromium.sh VT_CEF VT_SYSD_DEV VT_CREDPROV_SIM
# Exits 77 (skipped) when Chromium is not installed.
set -uo pipefail
host="$1" daemon="$2" sim="$3"
page="$(cd "$(dirname "$0")" && pwd)/hostile_page.html"
# shellcheck source=chromium_sign_in.sh
source "$(dirname "$0")/chromium_sign_in.sh"

# What a person does on the page: each click gives the page a user gesture.
clicks="click #file; click #download; click #mail"
# The product's bound from the cancel to the end of the sign-in.
cancel_limit_ms=2000

# Every attempt, as the stand-in traces it on its way to the host (or Chromium refusing it
# before anyone is asked, as the framework's Chromium would).
attempts=(
  'the page opened a file chooser$'
  'the page started a download$'
  'the page asked to print$'
  'the page asked for the permission camera$'
  'the page asked for the permission microphone$'
  'the page asked for the permission notifications$'
  'the page asked for the permission geolocation$'
  'Chromium refused the page file: \(a local resource\)$'
  'Chromium refused the page chrome: \(a local resource\)$'
  'a navigation Fetch does not pause, handed over \(mailto:\)$'
  'the page opened a beforeunload dialog$'
  'clicked #mail$'
)

# check_attempts: every attempt reached the stand-in, and nothing got past the host.
check_attempts() {
  local attempt
  for attempt in "${attempts[@]}"; do
    grep -qE -- "^vt-standin: chromium: $attempt" "$root/sim.err" || fail "no trace of '$attempt'"
  done
  if grep -qE '^vt-standin: (escape|leak|fault)' "$root/sim.err"; then
    fail "the stand-in saw: $(grep -E '^vt-standin: (escape|leak|fault)' "$root/sim.err" | tr '\n' ';')"
  fi
  grep -qxF 'host: exit code 0' <<<"$output" || fail "host did not exit with 0"
  if grep -v ' token=ok ' "$root/record" | grep -q .; then
    fail "a request without the header token"
  fi
  [[ -z "$(leftovers)" ]] || fail "Chromium still running"
}

name="a hostile page reaches nothing beyond itself and signs in once"
ok=1
new_root
sign_in "--page $page" "$clicks; click #submit" ""
[[ $code -eq 0 ]] || fail "exit $code, want 0"
[[ "$(grep -c '^username: ' <<<"$output")" -eq 1 ]] || fail "want exactly one username line"
grep -qxF 'username: mallory' <<<"$output" || fail "no line 'username: mallory'"
check_attempts
grep -qE '^POST /signin/[0-9a-f]+ ' "$root/record" || fail "the form was not posted"
if ((ok)); then echo "ok   $name"; passed=$((passed + 1)); fi
rm -rf "$root"

# Cancels once the page has tried everything, and times the cancel to the simulator's end.
cancel_after_attempts() {
  local attempt
  for attempt in "${attempts[@]}"; do
    wait_for_trace "^vt-standin: chromium: $attempt" || break
  done
  cancelled_at=$(date +%s%N)
  kill -TERM "$1"
}
name="a hostile page with a beforeunload handler is cancelled within ${cancel_limit_ms} ms"
ok=1
new_root
sign_in "--page $page" "$clicks" "" cancel_after_attempts
[[ $code -eq 1 ]] || fail "exit $code, want 1"
grep -qxF 'cancelled' <<<"$output" || fail "no line 'cancelled'"
check_attempts
took_ms=$(((sim_ended_at - cancelled_at) / 1000000))
((took_ms <= cancel_limit_ms)) || fail "the cancel took ${took_ms} ms"
if ((ok)); then echo "ok   $name (${took_ms} ms)"; passed=$((passed + 1)); fi
rm -rf "$root"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
