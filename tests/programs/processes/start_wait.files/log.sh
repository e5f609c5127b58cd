#!/bin/sh
# Logs its arguments, one per line in brackets.
for a in "$@"; do printf '[%s]\n' "$a"; done >>"$(dirname "$0")/args.log"
