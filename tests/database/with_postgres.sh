#!/usr/bin/env bash
# Runs the PostgreSQL program tests against a private cluster that lives
# only for this run: initdb in a temporary folder, the server on a free
# port of 127.0.0.1 with its socket in that folder, stopped and removed at
# the end whatever happens.
#
#   with_postgres.sh <mirosoka binary> <folder of .mrk tests>
#
# Each program reaches the server through PGHOST, PGPORT and PGUSER (libpq
# reads them); the database "miro" is made with the encoding UTF8, so the
# SJIS client encoding is converted by the server. As root, the server runs
# as the unprivileged user "nobody".
set -uo pipefail

bin=$(realpath -e "$1") || exit 2
tests=$(realpath -e "$2") || exit 2
here=$(dirname "$(realpath -e "$0")")

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $pg_bin/initdb ]] || { echo "with_postgres: no PostgreSQL server installed (scripts/setup.sh)"; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/mrk-pg.XXXXXXXX") || exit 2
chmod 755 "$root"
as_server() {
  if ((EUID == 0)); then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}
((EUID == 0)) && chown nobody "$root"

cleanup() {
  as_server "$pg_bin/pg_ctl" -D "$root/data" -m immediate -w -t 20 stop >/dev/null 2>&1
  rm -rf "$root"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

as_server "$pg_bin/initdb" -D "$root/data" -U miro -A trust -E UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 ||
  { cat "$root/initdb.log"; exit 1; }
as_server "$pg_bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 30 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $root -c fsync=off" start >/dev/null ||
  { cat "$root/server.log"; exit 1; }
as_server "$pg_bin/createdb" -h 127.0.0.1 -p "$port" -U miro -E UTF8 miro || exit 1

export PGHOST=127.0.0.1 PGPORT=$port PGUSER=miro PGDATABASE=miro PGCONNECT_TIMEOUT=10
failed=0 passed=0
for program in "$tests"/*.mrk; do
  if bash "$here/../run_mrk.sh" "$bin" "$program"; then
    ((passed++))
  else
    echo "FAIL: $(basename "$program")"
    ((failed++))
  fi
done
echo "postgres programs: $passed ran well, $failed failed"
((failed == 0))
