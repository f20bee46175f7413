#!/usr/bin/env bash
# What a start maps: the host and the framework's library need no HTTP client and no TLS (the
# report sender's and the page fetch's clients are modules loaded on first use), and those
# modules are where the loaders look for them.
#
#   needed_libraries.sh VT_CEF STANDIN_LIBRARY HOST_MODULE STANDIN_MODULE
set -uo pipefail
host="$1" standin="$2" host_module="$3" standin_module="$4"
failed=0

for binary in "$host" "$standin"; do
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [[ -z $needed ]]; then
    echo "FAIL cannot read what $(basename "$binary") needs"
    failed=1
  elif heavy=$(grep -E '^lib(cpp-httplib|ssl|crypto|z|brotli[a-z]*)\.so' <<<"$needed"); then
    echo "FAIL $(basename "$binary") needs at start:" $heavy
    failed=1
  fi
done

# The host loads its module from its own directory, the stand-in from its library file's.
beside() {
  local owner="$1" module="$2"
  if [[ ! -e "$(dirname "$(readlink -f "$owner")")/$(basename "$module")" ]]; then
    echo "FAIL $(basename "$module") is not beside $(basename "$owner")"
    failed=1
  fi
}
beside "$host" "$host_module"
beside "$standin" "$standin_module"

((failed)) || echo "ok   neither needs an HTTP client or TLS at start"
exit $failed
