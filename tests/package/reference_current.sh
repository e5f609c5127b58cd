#!/usr/bin/env bash
# Fails when the committed command reference differs from the one the
# runtime writes from its registration tables.
#
#   reference_current.sh <mirosoka binary> <docs/reference.md>
set -uo pipefail
(($# == 2)) || { echo "usage: reference_current.sh <mirosoka> <reference.md>" >&2; exit 2; }
fresh=$(mktemp "${TMPDIR:-/tmp}/reference.XXXXXXXX")
trap 'rm -f "$fresh"' EXIT
"$1" --reference "$fresh" || { echo "reference: the runtime could not write it" >&2; exit 1; }
if ! diff -u "$2" "$fresh" | head -60; then :; fi
if ! cmp -s "$2" "$fresh"; then
  echo "reference: $2 is out of date; regenerate it with" >&2
  echo "  build/mirosoka --reference docs/reference.md" >&2
  exit 1
fi
