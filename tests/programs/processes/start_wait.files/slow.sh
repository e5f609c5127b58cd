#!/bin/sh
sleep 0.6
echo done >"$(dirname "$0")/slow.log"
