#!/usr/bin/env bash
# Fails when a registered command or system variable has no summary: the
# reference the runtime writes then shows "(no description)" in its row.
#
#   reference_described.sh <mirosoka binary>
set -uo pipefail
(($# == 1)) || { echo "usage: reference_described.sh <mirosoka>" >&2; exit 2; }
reference=$("$1" --reference) || { echo "reference: the runtime could not write it" >&2; exit 1; }
missing=$(grep -F '(no description)' <<<"$reference" | cut -d'|' -f2-3)
if [[ -n $missing ]]; then
  echo "These names have no summary in their registration table entry:" >&2
  echo "$missing" >&2
  exit 1
fi
