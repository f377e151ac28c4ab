#!/usr/bin/env bash
# Runs each fuzz target for a while, seeded with the shared LZFSE streams and raw files.
# usage: fuzz/run.sh BIN_DIR SHARED_DIR SECONDS
set -euo pipefail
bin=$1 shared=$2 seconds=$3
fixtures=$shared/fixtures/lzfse
work=$(dirname "$bin")/fuzz-work
mkdir -p "$work/decode" "$work/roundtrip" "$work/scheme" "$work/appcast"

# Seeds are copied so that the shared folder, which may be read-only, stays untouched.
cp -n "$fixtures"/*.lzfse "$work/decode/" 2>/dev/null || true
for raw in "$fixtures"/*.raw; do
  [ "$(stat -c %s "$raw")" -le 65536 ] && cp -n "$raw" "$work/roundtrip/"
done

repo=$(cd "$(dirname "$0")/.." && pwd)
cp -n "$repo"/fuzz/corpus/scheme_request/* "$work/scheme/" 2>/dev/null || true
cp -n "$repo"/fuzz/corpus/appcast/* "$work/appcast/" 2>/dev/null || true

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))

"$bin/lzfse_decode_fuzz" -max_total_time="$seconds" -max_len=400000 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/decode" 2>&1 | tail -n 25
"$bin/lzfse_roundtrip_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/roundtrip" 2>&1 | tail -n 25
"$bin/scheme_request_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/scheme" 2>&1 | tail -n 25
"$bin/appcast_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
  -fork="$jobs" -artifact_prefix="$work/" -print_final_stats=1 "$work/appcast" 2>&1 | tail -n 25
echo "fuzz: no faults in ${seconds}s per target"
