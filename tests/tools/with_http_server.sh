#!/usr/bin/env bash
# Runs a command while `python3 -m http.server` serves a folder on
# 127.0.0.1:PORT; the server is stopped afterwards, and the command is
# killed after 100 s.
#
#   with_http_server.sh FOLDER PORT -- COMMAND...
set -uo pipefail
(($# >= 4)) && [[ $3 == -- ]] || { echo "usage: with_http_server.sh FOLDER PORT -- COMMAND..." >&2; exit 2; }
folder=$1 port=$2
shift 3
python3 -m http.server --bind 127.0.0.1 --directory "$folder" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
# Ready once it answers (at most 10 s).
for _ in $(seq 100); do
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then
    break
  fi
  kill -0 "$server" 2>/dev/null || { echo "with_http_server: the server did not start" >&2; exit 2; }
  sleep 0.1
done
timeout -k 5 100 "$@"
