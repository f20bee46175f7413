#!/usr/bin/env bash
# The link as the product has it: vt_cef.exe takes nothing from the framework's library but the
# framework's C API functions (cef_*), and the stand-in library offers nothing else besides its
# test-control functions (no runtime, no library it links).
#
#   check_imports.sh OBJDUMP VT_CEF_EXE STANDIN_DLL
set -uo pipefail
objdump="$1" exe="$2" dll="$3"
dll_name=$(basename "$dll")
failed=0

# The names vt_cef.exe imports from the stand-in library.
imports=$("$objdump" -p "$exe" | awk -v dll="$dll_name" '
  /DLL Name:/ { inside = ($3 == dll); next }
  inside && NF == 0 { inside = 0 }
  inside && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print $3 }')
if [[ -z $imports ]]; then
  echo "FAIL vt_cef.exe imports nothing from $dll_name"
  failed=1
fi
if stray=$(grep -v '^cef_' <<<"$imports"); then
  echo "FAIL vt_cef.exe imports from $dll_name what is not the framework's API:"
  sed 's/^/     /' <<<"$stray"
  failed=1
fi

# The names the stand-in library exports.
exports=$("$objdump" -p "$dll" | awk '
  /\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && NF == 0 { exit }
  inside { print $NF }')
if stray=$(grep -vE '^(cef_|vt_standin_|_ZN2vt7standin)' <<<"$exports"); then
  echo "FAIL $dll_name exports more than the framework's API and its test control:"
  sed 's/^/     /' <<<"$stray" | head -20
  failed=1
fi

((failed)) || echo "ok   $(wc -l <<<"$imports") imports, $(wc -l <<<"$exports") exports"
exit $failed
