#!/usr/bin/env bash
# Checks the Windows zip scripts/package --windows made: exactly the files integrators get, and
# from the unpacked folder (under Wine) the host starts with the framework DLL beside it and the
# setup program answers.
#   tests/package/windows_zip_check.sh build/windows-release/packages/vt-cef-*-windows-x64.zip
set -euo pipefail

zip=$(realpath "$1")
say() { echo "windows_zip_check: $*"; }
name=$(basename "$zip" .zip)
expected=$(printf '%s\n' README.txt config.json.example libcef_standin.dll vt_cef.exe \
  vt_cef_setup.exe | sed "s|^|$name/|")
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
if [[ $listed != "$expected" ]]; then
  say "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
  exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
cache=${VT_WINDOWS_PREFIX_CACHE:-/var/cache/vt-windows}
wine=(env "WINEPREFIX=$cache/wine" WINEDEBUG=-all wine)
version=$("${wine[@]}" "$unpacked/$name/vt_cef.exe" --version | tr -d '\r')
[[ $version == "vt_cef "* ]] || { say "vt_cef.exe --version printed '$version'"; exit 1; }
status=0
"${wine[@]}" "$unpacked/$name/vt_cef_setup.exe" >/dev/null 2>&1 || status=$?
[[ $status == 2 ]] || { say "vt_cef_setup.exe without arguments exited $status, not 2"; exit 1; }
say "$(basename "$zip"): the five files; ${version%%$'\n'*}"
