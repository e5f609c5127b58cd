#!/usr/bin/env bash
# Builds the Debian package of the runtime with dpkg-deb (no debian/ source
# package: the binary package is assembled from the CMake install):
#
#   scripts/package.sh [--no-build] [output folder]
#
# Builds (scripts/build.sh, unless --no-build), installs the build into a
# staging tree under /usr with stripped binaries (cmake --install), adds
# what Debian asks of a package (compressed manual pages and changelog, the
# copyright file, md5sums), declares the libraries the binaries link
# (dpkg-shlibdeps) plus the Japanese fonts, and writes
# mirosoka_<version>_<arch>.deb into the output folder (default: the build
# folder). BUILD_DIR names the build folder, as for build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

build=1
if [[ ${1:-} == --no-build ]]; then
  build=0
  shift
fi
build_dir=$(realpath -m "${BUILD_DIR:-build}")
out_dir=$(realpath -m "${1:-$build_dir}")
source_dir=$PWD

((build)) && bash scripts/build.sh
[[ -f $build_dir/reference.md ]] || {
  echo "package.sh: $build_dir is not a complete build (no reference.md)" >&2
  exit 1
}

version=$(sed -n 's/^project(mirosoka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
name=mirosoka
deb=$out_dir/${name}_${version}_${arch}.deb

stage=$(mktemp -d "${TMPDIR:-/tmp}/mirosoka-package.XXXXXXXX")
trap 'rm -rf "$stage"' EXIT
# dpkg-shlibdeps expects the tree where debhelper keeps it, with DEBIAN/ in it.
root=$stage/debian/$name
doc=$root/usr/share/doc/$name

DESTDIR=$root cmake --install "$build_dir" --prefix /usr --strip >/dev/null

# Debian wants manual pages and the changelog compressed, with no time
# stamps in the gzip headers.
gzip -9n "$root"/usr/share/man/man1/*.1
install -m 644 packaging/copyright "$doc/copyright"
changelog_date=$(git log -1 --format=%aD 2>/dev/null || date -R)
# The maintainer: DEBFULLNAME and DEBEMAIL as Debian's tools take them, else
# the author of the commit the package is built from.
maintainer="${DEBFULLNAME:-$(git log -1 --format=%an)} <${DEBEMAIL:-$(git log -1 --format=%ae)}>"
{
  echo "$name ($version) unstable; urgency=medium"
  echo
  echo "  * Package of the runtime, built from the source tree."
  echo
  echo " -- $maintainer  $changelog_date"
} >"$doc/changelog"
gzip -9n "$doc/changelog"

# Every ELF file of the tree: dpkg-shlibdeps reads what each one links.
elf_files=()
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] && elf_files+=("$file")
done < <(find "$root" -type f -print0)
mkdir -p "$root/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O --warnings=0 "${elf_files[@]/#$stage\//}" |
  sed -n 's/^shlibs:Depends=//p')

# libcurl is opened when the first transfer starts (HTTP, FTP, mail),
# libcrypto for the first MD5, Oniguruma for the first regular expression,
# XTest for the first simulated key or click and SQLite with the registry:
# no binary links them, yet every installation needs them.
opened_always="libcurl4, libssl3, libonig5, libxtst6, libsqlite3-0"

# Libraries that commands open when first used (archives, spreadsheets,
# databases, the network listing) and the tools and sounds they call
# (libarchive is a dependency already: the self-extracting stub links it).
recommends=(
  libxlsxwriter4 libfreexl1 libpq5 libodbc2 libsmbclient
  qt6-image-formats-plugins fluid-soundfont-gm xdg-utils desktop-file-utils shared-mime-info
)
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
{
  echo "Package: $name"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $installed_size"
  echo "Depends: $shlibs, ${opened_always}, fonts-ipafont-gothic, fonts-ipafont-mincho"
  echo "Recommends: $(IFS=,; echo "${recommends[*]}" | sed 's/,/, /g')"
  echo "Section: interpreters"
  echo "Priority: optional"
  echo "Description: $(cat packaging/description)"
} >"$root/DEBIAN/control"

mkdir -p "$out_dir"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
