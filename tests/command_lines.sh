#!/usr/bin/env bash
# Every program and script answers --help and --version and names a bad argument in one line
# with its usage exit code, changing nothing on the way.
#   command_lines.sh VERSION NAME=COMMAND:USAGE_EXIT ...
# COMMAND may hold spaces (a runner before the program: "bash scripts/demo"). USAGE_EXIT "-": the
# program keeps a fixed behaviour for arguments it does not know, and only --help and --version
# are checked.
set -uo pipefail

version=$1
shift
failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

for entry in "$@"; do
  name=${entry%%=*}
  rest=${entry#*=}
  command=${rest%:*}
  usage_exit=${rest##*:}
  read -ra run <<<"$command"

  out=$("${run[@]}" --version 2>&1) && code=0 || code=$?
  [[ $code == 0 ]] || fail "$name --version exits $code"
  [[ $out == "$name $version"* ]] || fail "$name --version prints '$out'"

  out=$("${run[@]}" --help 2>&1) && code=0 || code=$?
  [[ $code == 0 ]] || fail "$name --help exits $code"
  [[ -n $out ]] || fail "$name --help prints nothing"

  [[ $usage_exit == - ]] && continue
  err=$("${run[@]}" --no-such-option 2>&1 >/dev/null) && code=0 || code=$?
  [[ $code == "$usage_exit" ]] || fail "$name --no-such-option exits $code, not $usage_exit"
  [[ $err == *--no-such-option* ]] || fail "$name --no-such-option says '$err'"
done

((failures == 0)) && echo "all command lines answer" || exit 1
