#!/bin/sh
# Renders the application icon's PNG sizes from its SVG into hicolor/NxN/apps/. The PNGs are
# committed, so that building needs no SVG renderer; run this again after changing the SVG.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" app.vesko.wallpaper.svg -o "hicolor/${size}x${size}/apps/app.vesko.wallpaper.png"
done
