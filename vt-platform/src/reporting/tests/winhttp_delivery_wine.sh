#!/usr/bin/env bash
# WinHTTP delivery of the Windows build under Wine against native receivers: one that answers,
# one that never does. The test program trusts a receiver's certificate in the current user's
# root store only while a test needs it; each test runs in a process of its own, as Wine reads
# the root store once per process.
#
#   winhttp_delivery_wine.sh VT_REPORTING_WINHTTP_TEST_EXE NATIVE_VT_REPORT_RECEIVER
set -uo pipefail
test_exe="$1" receiver="$2"

if [[ ! -x "$receiver" ]]; then
  echo "no native vt_report_receiver at $receiver: build the dev preset first, or configure" \
    "the windows build with -DVT_NATIVE_REPORT_RECEIVER=PATH" >&2
  exit 1
fi

root=$(mktemp -d /tmp/vt-wine-delivery-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT

# Starts a receiver in $root/$1; once it listens, `address` is "PORT;Z:\\dir".
start_receiver() {
  local name="$1" mode="$2" dir="$root/$1" port=""
  mkdir -p "$dir"
  "$receiver" "$dir" "$mode" >"$dir/receiver.log" 2>&1 &
  pids+=($!)
  while :; do
    port=$(sed -n 's/^vt_report_receiver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' \
      "$dir/receiver.log")
    [[ -n "$port" ]] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z "$port" ]]; then
    echo "receiver $name did not start:" >&2
    cat "$dir/receiver.log" >&2
    return 1
  fi
  address="$port;Z:${dir//\//\\}"
}

start_receiver answering 200 || exit 1
answering="$address"
start_receiver hanging hang || exit 1
hanging="$address"
export VT_TEST_RECEIVER="$answering" VT_TEST_HANGING_RECEIVER="$hanging"
tests=$(wine "$test_exe" --gtest_list_tests </dev/null | tr -d '\r' |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[[ -n "$tests" ]] || { echo "no tests listed by $test_exe" >&2; exit 1; }
failed=0
for test in $tests; do
  wine "$test_exe" --gtest_filter="$test" </dev/null || failed=1
done
exit "$failed"
