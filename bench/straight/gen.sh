#!/usr/bin/env bash
# Writes the straight-line workload into folder $1: N lines (default 100000)
# of assignments and arithmetic, alternating A=A+1 and B=A*2, then the values.
set -euo pipefail
out=$1
pairs=$(((${2:-100000}) / 2))

lines() { # first-line a-line b-line last-lines
  FIRST=$1 A=$2 B=$3 LAST=$4 PAIRS=$pairs awk 'BEGIN {
    print ENVIRON["FIRST"]
    for (i = 0; i < ENVIRON["PAIRS"] + 0; i++) { print ENVIRON["A"]; print ENVIRON["B"] }
    print ENVIRON["LAST"] }'
}

lines $'A=0\nB=0' 'A=A+1' 'B=A*2' $'Aを、言う。\nBを、言う。' >"$out/straight.mrk"
# The Tcl lines are written as they stand: their $ belongs to Tcl. They run
# inside a proc, Tcl's fast form.
# shellcheck disable=SC2016
lines $'proc main {} {\nset A 0\nset B 0' 'set A [expr {$A+1}]' 'set B [expr {$A*2}]' \
  $'puts $A\nputs $B\n}\nmain' >"$out/straight.tcl"
lines $'A = 0\nB = 0' 'A = A + 1' 'B = A * 2' $'print(A)\nprint(B)' >"$out/straight.lua"
lines $'A = 0\nB = 0' 'A = A + 1' 'B = A * 2' $'print(A)\nprint(B)' >"$out/straight.py"
printf '%s\n%s\n' "$pairs" "$((pairs * 2))" >"$out/expected"
