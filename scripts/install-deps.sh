#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing Vesko need,
# when any of them is missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libssl-dev libxml2-dev libarchive-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format
  nodejs
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libgtk-layer-shell-dev
  libplist-dev libx11-dev libepoxy-dev
  xvfb openbox xdotool x11-utils imagemagick dbus dbus-daemon dbus-x11 procps
  python3-gi gir1.2-glib-2.0 python3-xlib at-spi2-core gir1.2-atspi-2.0
  chromium
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these packages are missing and I am neither root nor able to use sudo: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
