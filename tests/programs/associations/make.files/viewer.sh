#!/bin/sh
echo "$@" >> opened.log
