#!/usr/bin/env bash
# Installs the packages scripts/package built, signs in with the installed host against the
# installed development daemon, then purges both and checks that nothing is left behind.
# Changes the machine: root only, and meant for CI.
#   tests/package/install_check.sh build/release/packages
set -euo pipefail

packages=$(cd "$1" && pwd)
say() { echo "install_check: $*"; }
if [[ $(id -u) -ne 0 ]]; then
  say "needs root (it installs and purges packages); skipped"
  exit 0
fi

# What the packages make at run time is checked only where nothing stood before.
made_at_run_time=()
for path in /var/cache/vantorine /var/log/vantorine /etc/vantorine; do
  [[ -e $path ]] || made_at_run_time+=("$path")
done

export DEBIAN_FRONTEND=noninteractive
command -v man >/dev/null || apt-get install -y -qq --no-install-recommends man-db >/dev/null
apt-get install -y -qq "$packages"/vt-cef_*.deb "$packages"/vt-cef-dev-tools_*.deb >/dev/null
owned=$(dpkg -L vt-cef vt-cef-dev-tools | sort -u)

man -l /usr/share/man/man8/vt_cef.8 >/dev/null
[[ $(stat -c %a /var/cache/vantorine/wcp-cache) == 700 ]] || { say "cache folder not 0700"; exit 1; }
ldd /usr/libexec/vantorine/vt_cef | grep -q "libcef_standin.so => /usr/libexec/vantorine/" ||
  { say "vt_cef does not find its framework library beside it"; exit 1; }

# The daemon as its service unit would start it (no systemd here, or not as PID 1).
daemon_pid=""
cleanup() { [[ -n $daemon_pid ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null; true; }
trap cleanup EXIT
mkdir -p /run/vantorine
vt-sysd-dev --socket /run/vantorine/sys.sock --approve pkg.user >/dev/null 2>&1 &
daemon_pid=$!
for _ in $(seq 1 200); do [[ -S /run/vantorine/sys.sock ]] && break; sleep 0.05; done

# The stand-in framework's scripted browser fetches the page and follows it, as a person would.
out=$(VT_STANDIN_SCRIPT=fetch vt-credprov-sim --host /usr/libexec/vantorine/vt_cef \
  --login-hint pkg.user@example.com --timeout 60) || true
signed_in=0
[[ $out == "username: pkg.user"* ]] && signed_in=1
say "the installed host's sign-in: ${out%%$'\n'*}"
cleanup
daemon_pid=""
rm -f /run/vantorine/sys.sock
rmdir /run/vantorine 2>/dev/null || true

apt-get purge -y -qq vt-cef-dev-tools vt-cef >/dev/null
left=()
while read -r path; do
  [[ -z $path || -d $path ]] && continue
  [[ -e $path ]] && left+=("$path")
done <<<"$owned"
for path in "${made_at_run_time[@]}"; do
  [[ -e $path ]] && left+=("$path")
done
if ((${#left[@]})); then
  say "left behind after purge: ${left[*]}"
  exit 1
fi
say "purged, nothing left behind"
((signed_in)) || exit 1
