#!/usr/bin/env bash
# Installs everything the project needs on Debian 12: the tool chain, the
# libraries, the database server and ODBC drivers the database tests use,
# the Python readers that cross-check office files, the PDF tools that check
# printed pages, fonts, an X server for GUI tests and the tests of other
# programs' windows, a Samba server for the network listings, the desktop's
# MIME tools for file associations, the tools that build and check the
# Debian package, the languages the benchmarks compare against, and the
# locales the tests run under.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev libqscintilla2-qt6-dev libfontconfig-dev
  qt6-webengine-dev libqt6webenginecore6-bin
  libgtest-dev googletest
  libonig-dev libffi-dev zlib1g-dev libssl-dev libpng-dev
  libsqlite3-dev sqlite3
  libarchive-dev libarchive-tools lhasa p7zip-full zip unzip
  libcurl4-openssl-dev libgmime-3.0-dev
  qt6-multimedia-dev libfluidsynth-dev fluid-soundfont-gm python3-mido pulseaudio pulseaudio-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  python3-pyftpdlib python3-aiosmtpd python3-pil
  libpq-dev postgresql unixodbc unixodbc-dev libsqliteodbc odbc-mdbtools tdsodbc
  libxlsxwriter-dev libfreexl-dev python3-openpyxl python3-docx poppler-utils
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xauth xdotool xclip x11-utils x11-apps openbox trayer libx11-dev libxtst-dev
  unrtf
  libsmbclient-dev samba smbclient iproute2 desktop-file-utils shared-mime-info xdg-utils
  tcl8.6 lua5.4 python3
  dpkg-dev lintian libxml2-utils
  locales
)

# Locales the tests need besides C.UTF-8: one that writes decimal commas,
# and the Japanese one.
LOCALES=(de_DE.UTF-8 ja_JP.UTF-8)

as_root() {
  if [[ $EUID -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup.sh: needs root (or sudo) to run: $*" >&2
    exit 1
  fi
}

is_installed() {
  [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

install_missing_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  echo "setup.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
}

# "de_DE.UTF-8" is listed by `locale -a` as "de_DE.utf8".
locale_key() {
  local name=${1,,}
  echo "${name//-/}"
}

has_locale() {
  local want have
  want=$(locale_key "$1")
  while read -r have; do
    [[ $(locale_key "$have") == "$want" ]] && return 0
  done < <(locale -a 2>/dev/null)
  return 1
}

generate_missing_locales() {
  local missing=() loc
  for loc in "${LOCALES[@]}"; do
    has_locale "$loc" || missing+=("$loc")
  done
  ((${#missing[@]})) || return 0
  for loc in "${missing[@]}"; do
    local line="$loc ${loc#*.}"
    if grep -qx "# *$line" /etc/locale.gen; then
      as_root sed -i "s/^# *$line\$/$line/" /etc/locale.gen
    elif ! grep -qx "$line" /etc/locale.gen; then
      echo "$line" | as_root tee -a /etc/locale.gen >/dev/null
    fi
  done
  echo "setup.sh: generating locales ${missing[*]}"
  as_root locale-gen
}

install_missing_packages
generate_missing_locales
