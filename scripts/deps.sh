#!/bin/sh
# Installs every Debian package that building, testing and running the demo need.
# Safe to run again: packages already present are left alone.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libqt6pdf6 qt6-image-formats-plugins libgl-dev
  libqscintilla2-qt6-dev libxlsxwriter-dev libdtl-dev zlib1g-dev qtkeychain-qt6-dev
  libpq-dev postgresql-15 postgresql-client-15
  libgtest-dev libgmock-dev googletest libbenchmark-dev libspdlog-dev
  python3 xvfb xauth util-linux
  libvips-tools poppler-utils
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
