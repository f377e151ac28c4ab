#!/usr/bin/env bash
# The demo scene's drawing cost in headless Chromium at 1920x1080 (see scene_cost.mjs).
# usage: bench/scene_cost.sh [SCENE_ROOT] [options of scene_cost.mjs]
# SCENE_ROOT defaults to the scene/ folder of this source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../scene
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then root=$1; shift; fi
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "scene_cost: Chromium is not installed (Debian package chromium)" >&2; exit 2; }
exec node "$here/scene_cost.mjs" "$root" --chromium "$chromium" "$@"
