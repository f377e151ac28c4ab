#!/usr/bin/env bash
# Builds a Debian package of the installed layout from a build folder: `cmake --install` into a
# staging root under /usr, the executable stripped, the manual page and changelog compressed,
# the copyright where Debian looks for it, and the runtime dependencies declared from the
# libraries the executable links (dpkg-shlibdeps).
#
# usage: packaging/make-deb.sh BUILD_DIR OUT_DIR     (prints the package's path)
set -euo pipefail

build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for tool in dpkg-deb dpkg-shlibdeps strip gzip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make-deb: $tool is missing (Debian: dpkg-dev, binutils, gzip)" >&2
    exit 1
  fi
done
if [ ! -x "$build/Vesko.app/Contents/Linux/vesko" ]; then
  echo "make-deb: $build/Vesko.app has no executable: build the Linux port first" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
homepage=$(sed -n 's/^VESKO_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
maintainer="The Vesko developers <vesko@example.org>"
work=$(mktemp -d "$out/.deb.XXXXXX")
# The install below writes the build's install manifest; the one of the user's own
# `make install`, which `make uninstall` reads, is put back afterwards.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/manifest"; fi
restore() {
  if [ -f "$work/manifest" ]; then mv -f "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
root=$work/root

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
executable=$(find "$root/usr/lib" -path '*/Vesko.app/Contents/Linux/vesko' -type f)
tool=$root/usr/bin/nimbrel-pack
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$executable" "$tool"

doc=$root/usr/share/doc/vesko
rm -f "$doc/LICENSE" # the copyright file holds the licence
gzip -9n "$root/usr/share/man/man1/vesko.1" "$root/usr/share/man/man1/nimbrel-pack.1"
# A date that does not change from one build of the same sources to the next.
when=$(git -C "$source_dir" log -1 --format=%cD 2>/dev/null || date -R)
printf 'vesko (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$when" | gzip -9n >"$doc/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +

# dpkg-shlibdeps reads the package's name from a control file of a source tree.
mkdir -p "$work/src/debian"
printf 'Source: vesko\n\nPackage: vesko\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$executable" "$tool" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "make-deb: dpkg-shlibdeps found no dependencies of $executable" >&2
  exit 1
fi
# GDK's SVG loader, which draws the symbolic tray icon, is a plug-in no library links.
depends="$depends, librsvg2-common"
# Video and sound in scenes: WebKit's media player draws video through GStreamer's GL elements,
# and decodes H.264 and AAC with libav; neither is a library the executable links.
recommends="gstreamer1.0-gl, gstreamer1.0-libav"

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) >"$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: vesko
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: $recommends
Section: x11
Priority: optional
Homepage: $homepage
Description: animated desert at dusk as the desktop wallpaper
 Vesko shows a living web scene, dunes under a dusk sky, as the desktop
 wallpaper, below every window and panel, on X11 and on Wayland compositors
 with the layer shell. It draws 60 frames a second on mains power, 30 on
 battery or when the machine runs warm, and none while it is covered, paused
 or the screens sleep. Its controls are in the tray.
CONTROL

package=$out/vesko_${version}_${architecture}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
