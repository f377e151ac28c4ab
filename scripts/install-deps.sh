#!/usr/bin/env bash
# Installs the Debian packages of the named parts when any of them is missing, as root or
# through sudo. Each make target names only the parts it needs.
#
# usage: scripts/install-deps.sh PART...
#   build    compiler, CMake, OpenSSL, libxml2, libarchive: the core, the tools, the simulated port
#   port     the Linux port: GTK 3, WebKitGTK, AppIndicator, layer shell, libplist, X11, Wayland
#   tests    GoogleTest for the unit and behaviour tests
#   bench    Google Benchmark, and what the process-cost bench drives (GTK/WebKit from Python)
#   desktop  the end-to-end tests: Xvfb, the desktops they run on (openbox, xfce, pcmanfm, mutter,
#            sway...), D-Bus, Python with GObject and Xlib, GStreamer's GL elements for video
#   scene    the demo scene in a browser: Node.js and Chromium
#   package  the Debian package and its checks: dpkg-dev, lintian, appstream, desktop-file-utils
#   fuzz     clang with libFuzzer and its sanitizers
#   format   clang-format, and git to list the sources
set -euo pipefail

packages_of() {
  case "$1" in
    build) echo build-essential cmake pkg-config libssl-dev libxml2-dev libarchive-dev nlohmann-json3-dev ;;
    port) echo libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libgtk-layer-shell-dev \
      libplist-dev libx11-dev libepoxy-dev libwayland-dev libwayland-bin libjson-glib-dev librsvg2-common \
      plasma-wayland-protocols ;;
    tests) echo googletest libgtest-dev libgmock-dev ;;
    bench) echo libbenchmark-dev python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1 xvfb xauth openbox \
      python3-xlib sway waybar grim mutter ;;
    desktop) echo xvfb openbox dbus-daemon python3-gi gir1.2-glib-2.0 python3-xlib at-spi2-core \
      gir1.2-atspi-2.0 gir1.2-gtk-3.0 sway swaybg waybar grim mutter xwayland \
      xfwm4 xfdesktop4 xfce4-panel pcmanfm lxqt-panel tint2 muffin cinnamon-settings-daemon \
      kwin-x11 kwin-wayland plasma-workspace plasma-desktop marco mate-settings-daemon-common mate-panel \
      caja i3-wm gnome-shell gstreamer1.0-gl ;;
    scene) echo nodejs chromium ;;
    package) echo dpkg-dev binutils lintian appstream desktop-file-utils ;;
    fuzz) echo clang libclang-rt-14-dev ;;
    format) echo clang-format git ;;
    *) return 1 ;;
  esac
}

if [ $# -eq 0 ]; then
  echo "usage: scripts/install-deps.sh PART... (build port tests bench desktop scene package fuzz format)" >&2
  exit 2
fi

wanted=()
for part in "$@"; do
  if ! list=$(packages_of "$part"); then
    echo "install-deps: no part named \"$part\" (build port tests bench desktop scene package fuzz format)" >&2
    exit 2
  fi
  read -r -a names <<<"$list"
  wanted+=("${names[@]}")
done

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: this is not a Debian system (no dpkg-query or apt-get), so nothing was installed." >&2
  echo "install-deps: install these Debian packages or your system's equivalents:" >&2
  echo "  $(printf '%s\n' "${wanted[@]}" | sort -u | tr '\n' ' ')" >&2
  echo "install-deps: then run make again with DEPS=no." >&2
  exit 1
fi

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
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
  echo "install-deps: install them, or run make with DEPS=no to build with what is there." >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
# A fresh machine often runs its unattended upgrades at first: apt waits for their lock (up to
# ten minutes) rather than failing at once.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y --no-install-recommends "${missing[@]}"
