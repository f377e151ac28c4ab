#!/usr/bin/env bash
# nimbrel-pack as scene authors use it: exit codes, messages naming the file, and what lands on disk.
# usage: nimbrel_pack_test.sh NIMBREL_PACK LZFSE_FIXTURES_DIR
set -u
tool=$1 fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

check() { # DESCRIPTION EXPECTED_STATUS ACTUAL_STATUS
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1 (exit $3, expected $2)"; fi
}
check_true() { # DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
run() { # runs the tool; stdout to $work/out, stderr to $work/err; sets status
  "$tool" "$@" >"$work/out" 2>"$work/err"; status=$?
}

# Usage errors.
run; check "no command" 2 $status
check_true "usage shown" grep -q 'usage:' "$work/err"
run frobnicate; check "unknown command" 2 $status
run pack only-one; check "pack with one folder" 2 $status
run --help; check "help" 0 $status

# Pack names.
run name ovix/index.html; check "name" 0 $status
check_true "name prints the digest" grep -qx 'a06ee53a9ed4368351569faf66e2df7072909b12f481b27559e489b7efd76467.pack' "$work/out"
for bad in /ovix/index.html ovix//index.html ovix/../index.html ./index.html ""; do
  run name "$bad"; check "name rejects '$bad'" 2 $status
done

# A small scene with nested folders, a non-ASCII name and an empty file.
scene=$work/scene packs=$work/packs
mkdir -p "$scene/ovix/js/lib" "$scene/ovix/img"
printf '<!doctype html><script type=module src=js/main.js></script>' >"$scene/ovix/index.html"
for i in $(seq 1 400); do echo "export const dune$i = Math.sin($i) * 0.5;"; done >"$scene/ovix/js/main.js"
printf 'body{margin:0}' >"$scene/ovix/js/lib/style.css"
: >"$scene/ovix/empty.json"
head -c 5000 /dev/urandom >"$scene/ovix/img/d$(printf '\xc3\xbc')ne.png"

run pack "$scene" "$packs"; check "pack" 0 $status
check_true "pack reports files and bytes" grep -q '^packed 5 files: [0-9]* bytes in, [0-9]* bytes out' "$work/out"
check_true "one pack per file" test "$(ls "$packs" | wc -l)" -eq 5
check_true "pack named by the path" test -f "$packs/a06ee53a9ed4368351569faf66e2df7072909b12f481b27559e489b7efd76467.pack"
for rel in ovix/index.html ovix/js/main.js ovix/js/lib/style.css ovix/empty.json "ovix/img/d$(printf '\xc3\xbc')ne.png"; do
  "$tool" cat "$packs" "$rel" >"$work/cat" 2>/dev/null
  check_true "cat $rel gives the file back" cmp -s "$work/cat" "$scene/$rel"
done
run verify "$packs" "$scene"; check "verify a fresh pack folder" 0 $status

# Packing again leaves unchanged packs alone.
before=$(stat -c %Y.%y "$packs"/*.pack | md5sum)
sleep 1.1
run pack "$scene" "$packs"; check "pack again" 0 $status
check_true "unchanged packs are not rewritten" test "$before" = "$(stat -c %Y.%y "$packs"/*.pack | md5sum)"

# A pack folder inside the scene is not packed into itself.
run pack "$scene" "$scene/nimbrels"; check "pack into a folder inside the scene" 0 $status
check_true "the pack folder is skipped" grep -q '^packed 5 files' "$work/out"
run verify "$scene/nimbrels" "$scene"; check "verify the inner pack folder" 0 $status
rm -rf "$scene/nimbrels"

# Left-over packs are reported, then pruned.
old=$("$tool" name ovix/old.js)
cp "$packs/$("$tool" name ovix/index.html)" "$packs/$old"
run verify "$packs" "$scene"; check "verify finds an orphaned pack" 1 $status
check_true "orphan named" grep -q "$old: orphaned pack" "$work/err"
run verify "$packs"; check "without the scene an orphan is just a pack" 0 $status
run pack "$scene" "$packs"; check "pack with a left-over pack" 0 $status
check_true "left-over reported" grep -q "left over: $old" "$work/out"
check_true "left-over kept without --prune" test -f "$packs/$old"
run pack --prune "$scene" "$packs"; check "pack --prune" 0 $status
check_true "left-over removed" test ! -e "$packs/$old"
check_true "removal reported" grep -q "removed: $old" "$work/out"

# Damage is found and named.
main_pack=$packs/$("$tool" name ovix/js/main.js)
cp "$main_pack" "$work/saved"
printf 'XXXX' | dd of="$main_pack" bs=1 seek=40 conv=notrunc status=none
run verify "$packs"; check "verify a damaged pack" 1 $status
check_true "damaged pack named" grep -q "$(basename "$main_pack")" "$work/err"
run cat "$packs" ovix/js/main.js; check "cat a damaged pack" 1 $status
"$tool" encode "$scene/ovix/index.html" "$main_pack"
run verify "$packs" "$scene"; check "verify a pack with other bytes" 1 $status
check_true "mismatch named" grep -q 'ovix/js/main.js: the pack' "$work/err"
rm "$main_pack"
run verify "$packs" "$scene"; check "verify a missing pack" 1 $status
check_true "missing pack named" grep -q 'ovix/js/main.js: no pack' "$work/err"
run cat "$packs" ovix/js/main.js; check "cat a missing pack" 2 $status
cp "$work/saved" "$main_pack"
: >"$packs/notes.txt"
run verify "$packs"; check "verify a stray file" 1 $status
rm "$packs/notes.txt"
run verify "$work/nowhere"; check "verify a missing folder" 2 $status
run pack "$work/nowhere" "$packs"; check "pack a missing scene" 2 $status
check_true "missing scene named" grep -q "$work/nowhere" "$work/err"

# One stream at a time, through files and pipes.
run decode "$fixtures/text4096.lzfse" "$work/text"; check "decode a reference stream" 0 $status
check_true "decoded bytes match" cmp -s "$work/text" "$fixtures/text4096.raw"
run encode "$fixtures/js1m.raw" "$work/js.lzfse"; check "encode a file" 0 $status
"$tool" decode - - <"$work/js.lzfse" >"$work/js"; check "decode from a pipe" 0 $?
check_true "round trip through pipes" cmp -s "$work/js" "$fixtures/js1m.raw"
"$tool" encode - - </dev/null | "$tool" decode - "$work/nothing"; check "empty input round trip" 0 $?
check_true "empty output" test -f "$work/nothing" -a ! -s "$work/nothing"
run decode "$fixtures/c4096_bitflip_literals.lzfse" "$work/bad"; check "decode a corrupt stream" 1 $status
check_true "nothing written for a corrupt stream" test ! -e "$work/bad"
check_true "corrupt input named" grep -q 'c4096_bitflip_literals.lzfse' "$work/err"
run decode "$work/nowhere.lzfse" "$work/bad"; check "decode a missing file" 2 $status
run encode "$fixtures/text4096.raw" "$work/nowhere/x.lzfse"; check "encode to an unwritable place" 2 $status

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
