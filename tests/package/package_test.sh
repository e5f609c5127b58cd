#!/usr/bin/env bash
# Builds the Debian package from a finished build, checks its layout and
# fields, unpacks it with dpkg-deb -x and runs a program with the unpacked
# runtime (which must find the files that travel with it in
# ../lib/mirosoka on its own), and runs lintian on it.
#
#   package_test.sh <source folder> <build folder>
set -uo pipefail
(($# == 2)) || { echo "usage: package_test.sh <source> <build>" >&2; exit 2; }
src=$(realpath -e "$1") && build=$(realpath -e "$2") || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "package: $*" >&2
  failed=1
}

deb=$(BUILD_DIR=$build bash "$src/scripts/package.sh" --no-build "$work/out") || {
  echo "package: scripts/package.sh failed" >&2
  exit 1
}

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "package: dpkg-deb -x failed" >&2; exit 1; }
for path in usr/bin/mirosoka usr/bin/mirosoka-dde \
  usr/lib/mirosoka/miro_exe usr/lib/mirosoka/miro_sfx usr/lib/mirosoka/libdkirune.so \
  usr/lib/mirosoka/miro_media.so usr/lib/mirosoka/libmiro_editor.so usr/lib/mirosoka/miro_qtimage.spi \
  usr/lib/mirosoka/libmiro_print.so usr/lib/mirosoka/libmiro_input.so usr/lib/mirosoka/libmiro_mail.so usr/lib/mirosoka/libmiro_tcp.so \
  usr/share/doc/mirosoka/reference.md usr/share/doc/mirosoka/linux.md \
  usr/share/doc/mirosoka/copyright usr/share/doc/mirosoka/changelog.gz \
  usr/share/man/man1/mirosoka.1.gz usr/share/man/man1/mirosoka-dde.1.gz \
  usr/share/applications/mirosoka.desktop usr/share/mime/packages/mirosoka.xml \
  usr/share/icons/hicolor/scalable/apps/mirosoka.svg; do
  [[ -e $root/$path ]] || fail "/$path is missing"
done
cmp -s "$root/usr/share/doc/mirosoka/reference.md" "$build/reference.md" ||
  fail "the installed reference is not the built one"
depends=$(dpkg-deb -f "$deb" Depends)
for want in libc6 libqt6widgets6 libqt6network6 libcurl4 libssl3 libonig5 libxtst6 libsqlite3-0 \
  libgmime-3.0-0 fonts-ipafont-gothic fonts-ipafont-mincho; do
  [[ $depends == *"$want"* ]] || fail "Depends lacks $want: $depends"
done

# A program run by the unpacked runtime in a clean environment builds a
# small stand-alone executable: the launcher comes from ../lib/mirosoka
# beside the runtime, and the executable finds the runtime on PATH.
run=$work/run
mkdir -p "$run" "$work/home"
printf '「パッケージから」と、言う。\n「mini.mrk」と、「」から、「mini」へ、みろそかミニ実行ファイル作成。\n' >"$run/prog.mrk"
printf '「小さな実行ファイル」と、言う。\n' >"$run/mini.mrk"
clean_env=(env -i HOME="$work/home" PATH="$root/usr/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 TZ=UTC
  XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home")
out=$(cd "$run" && timeout 30 "${clean_env[@]}" "$root/usr/bin/mirosoka" -console prog.mrk 2>&1)
[[ $out == パッケージから ]] || fail "the program said: $out"
[[ -x $run/mini ]] || fail "no small executable was built"
out=$(cd "$run" && timeout 30 "${clean_env[@]}" MIROSOKA_CONSOLE=1 ./mini 2>&1)
[[ $out == 小さな実行ファイル ]] || fail "the small executable said: $out"
# Heavy libraries are loaded on first use, from the plug-ins in
# ../lib/mirosoka; the runtime itself does not link them.
linked=$(ldd "$root/usr/bin/mirosoka")
for lib in libQt6Test libQt6Network libgmime libgpgme libgio libcurl libcrypto libonig libXtst \
  libsqlite3; do
  [[ $linked != *"$lib"* ]] && continue
  fail "the runtime links $lib at start-up"
done
printf '# nothing to do\n' >"$run/events.txt"
out=$(cd "$run" && timeout 30 "${clean_env[@]}" MIROSOKA_EVENTS="$run/events.txt" \
  "$root/usr/bin/mirosoka" -console prog.mrk 2>&1)
[[ $out == パッケージから ]] || fail "with MIROSOKA_EVENTS the program said: $out"
# Without its plug-ins only the commands that need them fail, each clearly.
alone=$work/alone
mkdir -p "$alone"
cp "$root/usr/bin/mirosoka" "$alone/"
printf 'メールホスト=「127.0.0.1」\nメールID=「u」\nメールパスワード=「p」\n「in」へ、メール受信。\n' >"$run/mail.mrk"
out=$(cd "$run" && timeout 30 "${clean_env[@]}" MIROSOKA_EVENTS="$run/events.txt" \
  "$alone/mirosoka" -console mail.mrk 2>&1)
[[ $out == *"cannot load libmiro_input.so"* ]] || fail "without libmiro_input.so: $out"
out=$(cd "$run" && timeout 30 "${clean_env[@]}" "$alone/mirosoka" -console mail.mrk 2>&1)
[[ $out == *"libmiro_mail.so"* ]] || fail "without libmiro_mail.so: $out"
version=$("$root/usr/bin/mirosoka" --version)
[[ $version == "mirosoka $(dpkg-deb -f "$deb" Version)" ]] || fail "--version says: $version"

# lintian: no errors, and no warnings but those that the README explains
# (packaging/lintian-explained).
explained=$(grep -v '^#' "$src/packaging/lintian-explained" | tr -s ' \n' ',,' | sed 's/^,//; s/,$//')
if ! lintian --fail-on error,warning ${explained:+--suppress-tags "$explained"} "$deb"; then
  fail "lintian reports errors or unexplained warnings"
fi
exit $failed
