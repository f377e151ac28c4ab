#!/usr/bin/env bash
# Runs each fuzz target for a while, each on a corpus of its own: the LZFSE streams and raw files
# of tests/fixtures, the scenarios of tests/sim/scenarios, and the seeds in fuzz/corpus.
# usage: fuzz/run.sh BIN_DIR SECONDS
set -euo pipefail
bin=$1 seconds=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$repo/tests/fixtures/lzfse
work=$(dirname "$bin")/fuzz-work

# target, corpus folder, longest input
targets=(
  "lzfse_decode_fuzz decode 400000"
  "lzfse_roundtrip_fuzz roundtrip 70000"
  "scheme_request_fuzz scheme_request 4096"
  "info_plist_fuzz info_plist 65536"
  "defaults_fuzz defaults 16384"
  "entry_url_fuzz entry_url 4096"
  "scenario_fuzz scenario 4096"
  "appcast_fuzz appcast 65536"
  "sway_tree_fuzz sway_tree 65536"
  "update_archive_fuzz update_archive 65536"
  "scene_description_fuzz scene_description 65536"
)

# Seeds are copied so that the source tree, which may be read-only, stays untouched.
for entry in "${targets[@]}"; do
  read -r _ corpus _ <<<"$entry"
  mkdir -p "$work/$corpus"
  if [ -d "$repo/fuzz/corpus/$corpus" ]; then
    cp -n "$repo/fuzz/corpus/$corpus"/* "$work/$corpus/" 2>/dev/null || true
  fi
done
cp -n "$fixtures"/*.lzfse "$work/decode/" 2>/dev/null || true
for raw in "$fixtures"/*.raw; do
  [ "$(stat -c %s "$raw")" -le 65536 ] && cp -n "$raw" "$work/roundtrip/"
done
for scenario in "$repo"/tests/sim/scenarios/*.scn; do cp -n "$scenario" "$work/scenario/"; done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))

for entry in "${targets[@]}"; do
  read -r target corpus longest <<<"$entry"
  "$bin/$target" -max_total_time="$seconds" -max_len="$longest" -timeout=20 -rss_limit_mb=4096 \
    -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/$corpus" 2>&1 | tail -n 25
done
echo "fuzz: no faults in ${seconds}s per target"
