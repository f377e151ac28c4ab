#!/usr/bin/env bash
# Runs each fuzz target for a while, seeded with the LZFSE streams and raw files of tests/fixtures.
# usage: fuzz/run.sh BIN_DIR SECONDS
set -euo pipefail
bin=$1 seconds=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$repo/tests/fixtures/lzfse
work=$(dirname "$bin")/fuzz-work
mkdir -p "$work/decode" "$work/roundtrip" "$work/scheme"
mkdir -p "$work/info_plist"
mkdir -p "$work/defaults"
mkdir -p "$work/entry_url"
mkdir -p "$work/scenario"

# Seeds are copied so that the source tree, which may be read-only, stays untouched.
cp -n "$fixtures"/*.lzfse "$work/decode/" 2>/dev/null || true
for raw in "$fixtures"/*.raw; do
  [ "$(stat -c %s "$raw")" -le 65536 ] && cp -n "$raw" "$work/roundtrip/"
done

cp -n "$repo"/fuzz/corpus/scheme_request/* "$work/scheme/" 2>/dev/null || true
cp -n "$repo"/fuzz/corpus/info_plist/* "$work/info_plist/" 2>/dev/null || true
cp -n "$repo"/fuzz/corpus/defaults/* "$work/defaults/" 2>/dev/null || true
cp -n "$repo"/fuzz/corpus/entry_url/* "$work/entry_url/" 2>/dev/null || true
cp -n "$repo"/fuzz/corpus/scenario/* "$work/scenario/" 2>/dev/null || true
for scenario in "$repo"/tests/sim/scenarios/*.scn; do cp -n "$scenario" "$work/scenario/"; done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))

"$bin/lzfse_decode_fuzz" -max_total_time="$seconds" -max_len=400000 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/decode" 2>&1 | tail -n 25
"$bin/lzfse_roundtrip_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/roundtrip" 2>&1 | tail -n 25
"$bin/scheme_request_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/scheme" 2>&1 | tail -n 25
"$bin/info_plist_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/info_plist" 2>&1 | tail -n 25
"$bin/defaults_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/defaults" 2>&1 | tail -n 25
"$bin/entry_url_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/entry_url" 2>&1 | tail -n 25
"$bin/scenario_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/scenario" 2>&1 | tail -n 25
echo "fuzz: no faults in ${seconds}s per target"
