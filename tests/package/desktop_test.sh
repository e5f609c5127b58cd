#!/usr/bin/env bash
# The desktop's entry and file type: the entry passes desktop-file-validate,
# the MIME file is well-formed XML, and installed together into a private
# data folder they make "*.mrk" files of the type whose handler is the
# entry, which runs the file with the runtime.
#
#   desktop_test.sh <source folder>
set -uo pipefail
(($# == 1)) || { echo "usage: desktop_test.sh <source>" >&2; exit 2; }
packaging=$1/packaging
work=$(mktemp -d "${TMPDIR:-/tmp}/desktop-test.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "desktop: $*" >&2
  failed=1
}

desktop-file-validate "$packaging/mirosoka.desktop" || fail "desktop-file-validate failed"
xmllint --noout "$packaging/mirosoka.xml" || fail "xmllint failed"
xmllint --noout "$packaging/mirosoka.svg" || fail "the icon is not well-formed"

mkdir -p "$work/mime/packages" "$work/applications"
cp "$packaging/mirosoka.xml" "$work/mime/packages/"
cp "$packaging/mirosoka.desktop" "$work/applications/"
XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" || fail "update-mime-database failed"
grep -qx '50:text/x-mirosoka:\*\.mrk' "$work/mime/globs2" || fail "no glob for *.mrk: $(cat "$work/mime/globs2")"
[[ ! -s $work/mime/magic || $(grep -c mirosoka "$work/mime/magic") == 0 ]] || fail "the type has magic"
update-desktop-database "$work/applications" || fail "update-desktop-database failed"
grep -qx 'text/x-mirosoka=mirosoka.desktop;' "$work/applications/mimeinfo.cache" ||
  fail "the entry does not handle text/x-mirosoka"
grep -qx 'Exec=mirosoka %f' "$packaging/mirosoka.desktop" || fail "the entry does not run the file"
exit $failed
