#!/usr/bin/env bash
# Writes the concatenation workload into folder $1: N lines (default 100000)
# each appending one character to S, then the length of S.
set -euo pipefail
out=$1
count=${2:-100000}

lines() { # first-line line last-line
  FIRST=$1 LINE=$2 LAST=$3 COUNT=$count awk 'BEGIN {
    print ENVIRON["FIRST"]
    for (i = 0; i < ENVIRON["COUNT"] + 0; i++) print ENVIRON["LINE"]
    print ENVIRON["LAST"] }'
}

lines 'S=""' 'S=S&"x"' '文字数(S)を、言う。' >"$out/concat.mrk"
# The Tcl lines are written as they stand: their $ belongs to Tcl.
# shellcheck disable=SC2016
lines $'proc main {} {\nset S ""' 'set S "${S}x"' $'puts [string length $S]\n}\nmain' >"$out/concat.tcl"
lines 'S = ""' 'S = S .. "x"' 'print(#S)' >"$out/concat.lua"
lines 'S = ""' 'S = S + "x"' 'print(len(S))' >"$out/concat.py"
printf '%s\n' "$count" >"$out/expected"
