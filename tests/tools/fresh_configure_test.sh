#!/usr/bin/env bash
# A machine that has only the toolchain and the libraries when it first configures (the optional
# programs, such as Node.js, Chromium, Xvfb, lintian or the desktops, come later, as
# `make test` installs them after configuring) must register the same tests as this build:
# a test whose tool is missing fails when it runs, it is never left out. The programs are hidden
# by keeping every standard program folder from CMake's searches and from PATH, but for the
# compiler's own tools.
# usage: fresh_configure_test.sh CMAKE SOURCE_DIR BUILD_DIR VESKO_GTK
set -u
cmake=$1 source=$2 build=$3 gtk=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in sh bash env uname sed grep cat rm mkdir tr dirname basename \
  as ld ld.bfd ar ranlib nm objcopy objdump strip make cc c++ gcc g++; do
  if path=$(command -v "$tool"); then ln -s "$path" "$work/bin/$tool"; fi
done
if ! env PATH="$work/bin" "$cmake" -S "$source" -B "$work/build" -DVESKO_GTK="$gtk" \
  -DPKG_CONFIG_EXECUTABLE="$(command -v pkg-config)" \
  "-DCMAKE_SYSTEM_IGNORE_PATH=/usr/bin;/bin;/usr/local/bin;/usr/sbin;/sbin" >"$work/configure.log" 2>&1; then
  echo "FAIL: the configure without the optional programs failed:"
  cat "$work/configure.log"
  exit 1
fi
# The unit tests are listed once they are built; every other test is registered at configure.
labels='^(scene|desktop|desktops|tool|package)$'
list() { (cd "$1" && "$(dirname "$cmake")/ctest" -N -L "$labels" | sed -n 's/^ *Test *#[0-9]*: //p' | sort); }
list "$build" >"$work/here"
list "$work/build" >"$work/fresh"
if ! cmp -s "$work/here" "$work/fresh"; then
  echo "FAIL: a configure without the optional programs registers other tests than this build:"
  diff "$work/here" "$work/fresh"
  exit 1
fi
echo "PASS: $(wc -l <"$work/here") tests registered either way"
