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
command -v systemd-socket-activate >/dev/null ||
  apt-get install -y -qq --no-install-recommends systemd >/dev/null
apt-get install -y -qq "$packages"/vt-cef_*.deb "$packages"/vt-cef-dev-tools_*.deb >/dev/null
owned=$(dpkg -L vt-cef vt-cef-dev-tools | sort -u)

man -l /usr/share/man/man8/vt_cef.8 >/dev/null
[[ $(stat -c %a /var/cache/vantorine/wcp-cache) == 700 ]] || { say "cache folder not 0700"; exit 1; }
[[ $(stat -c %a /var/log/vantorine) == 700 ]] || { say "log folder not 0700"; exit 1; }
ldd /usr/libexec/vantorine/vt_cef | grep -q "libcef_standin.so => /usr/libexec/vantorine/" ||
  { say "vt_cef does not find its framework library beside it"; exit 1; }

units=$(dpkg -L vt-cef-dev-tools | grep '/systemd/system/vt-sysd-dev\.s' | sort)
systemd-analyze verify $units
socket_unit=$(grep '\.socket$' <<<"$units")
service_unit=$(grep '\.service$' <<<"$units")
socket_path=$(sed -n 's/^ListenStream=//p' "$socket_unit")
exec_start=$(sed -n 's/^ExecStart=//p' "$service_unit")
override=/run/systemd/system/vt-sysd-dev.service.d

# The daemon as its socket unit starts it, approving every sign-in as pkg.user.
daemon_pid=""
cleanup() {
  if [[ -n $daemon_pid ]]; then
    kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  elif [[ -d /run/systemd/system ]]; then
    systemctl stop vt-sysd-dev.socket vt-sysd-dev.service 2>/dev/null
    rm -rf "$override"
    systemctl daemon-reload
  fi
  rm -f "$socket_path"
  daemon_pid=""
  true
}
trap cleanup EXIT
if [[ -d /run/systemd/system ]]; then
  mkdir -p "$override"
  printf '[Service]\nExecStart=\nExecStart=%s --approve pkg.user\n' "$exec_start" \
    >"$override/approve.conf"
  systemctl daemon-reload
  systemctl start vt-sysd-dev.socket
  say "daemon: systemd's vt-sysd-dev.socket"
else
  # No systemd as PID 1 (a container): its socket-activation tool plays the socket unit.
  mkdir -p "$(dirname "$socket_path")"
  systemd-socket-activate -l "$socket_path" $exec_start --approve pkg.user >/dev/null 2>&1 &
  daemon_pid=$!
  for _ in $(seq 1 200); do [[ -S $socket_path ]] && break; sleep 0.05; done
  say "daemon: systemd-socket-activate with the socket unit's $socket_path"
fi

# The stand-in framework's scripted browser fetches the page and follows it, as a person would.
# The simulator finds the installed host by itself.
out=$(VT_STANDIN_SCRIPT=fetch vt-credprov-sim --login-hint pkg.user@example.com --timeout 60 \
  2>&1) || true
signed_in=0
[[ $out == *"started /usr/libexec/vantorine/vt_cef "*"username: pkg.user"* ]] && signed_in=1
say "the installed host's sign-in: ${out//$'\n'/; }"
cleanup
rmdir "$(dirname "$socket_path")" 2>/dev/null || true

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
