#!/usr/bin/env bash
# Runs a command in a network namespace of its own with a private Samba
# server on its loopback (127.0.0.1, the standard port 445), which shares
# two folders to guests, "公開" and "data", and a printer; it has no browse
# service (no NetBIOS). Needs root (for the namespace) and smbd; without
# either the test reports itself skipped (exit status 77).
#
#   with_samba.sh <command...>
set -uo pipefail

if [[ ${1:-} != --inside ]]; then
  command -v smbd >/dev/null || { echo "with_samba: smbd is missing (scripts/setup.sh installs it)"; exit 77; }
  unshare -n true 2>/dev/null || { echo "with_samba: no network namespace can be made here"; exit 77; }
  exec unshare -n bash "$0" --inside "$@"
fi
shift

ip link set lo up || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/samba.XXXXXXXX") || exit 2
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{lock,state,cache,private,pid,ncalrpc,share}
chmod 755 "$work" "$work/share"
echo hello >"$work/share/a.txt"
cat >"$work/smb.conf" <<CONF
[global]
  workgroup = MIROTEST
  netbios name = MIROSMB
  server role = standalone server
  map to guest = Bad User
  restrict anonymous = 0
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  smb ports = 445
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  rpc start on demand helpers = no
  lock directory = $work/lock
  state directory = $work/state
  cache directory = $work/cache
  private dir = $work/private
  pid directory = $work/pid
  ncalrpc dir = $work/ncalrpc
  log file = $work/log.%m
  log level = 1
[公開]
  path = $work/share
  guest ok = yes
  read only = yes
[data]
  path = $work/share
  guest ok = yes
  read only = yes
[printer]
  path = $work/share
  printable = yes
  guest ok = yes
CONF

# The RPC services (the share list among them) run in a server of their
# own, started here rather than on demand so that it is stopped here too.
# Both run in sessions of their own: on the way out they signal their
# whole process group.
setsid /usr/libexec/samba/samba-dcerpcd --foreground --libexec-rpcds --configfile="$work/smb.conf" \
  >"$work/dcerpcd.out" 2>&1 &
pids+=($!)
setsid smbd --foreground --no-process-group --configfile="$work/smb.conf" >"$work/smbd.out" 2>&1 &
pids+=($!)

# Ready once the share list can be had (asked with smbclient when it is
# there, else once the port answers).
ready() {
  if command -v smbclient >/dev/null; then
    smbclient -N -g -L 127.0.0.1 2>/dev/null | grep -q '^Disk|data|'
  else
    (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null
  fi
}
for _ in $(seq 100); do
  ready && break
  sleep 0.1
done
ready || { echo "with_samba: smbd did not start" >&2; cat "$work"/*.out >&2; exit 2; }

"$@"
