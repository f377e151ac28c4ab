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
run() { # runs the tool; stdout to $work/out, stderr to $work/err; sets status (124: it hung)
  timeout 60 "$tool" "$@" >"$work/out" 2>"$work/err"; status=$?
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

# Hostile files: nothing hangs, nothing aborts, every refusal gives its reason.
h=$work/hostile
mkdir -p "$h/scene/ovix" "$h/packs" "$h/big"
printf 'dunes' >"$h/scene/ovix/index.html"
index_pack=$("$tool" name ovix/index.html)
# A FIFO under a pack's name in the pack folder is not waited for, it is replaced by the pack.
mkfifo "$h/packs/$index_pack"
timeout 20 "$tool" pack "$h/scene" "$h/packs" >"$work/out" 2>"$work/err"; check "pack over a FIFO in the pack folder" 0 $?
check_true "the FIFO became the pack" test -f "$h/packs/$index_pack" -a ! -p "$h/packs/$index_pack"
check_true "the pack holds the file" test "$(timeout 20 "$tool" cat "$h/packs" ovix/index.html)" = dunes
# 64 GiB that take no room on disk, as a pack and as an input.
big_pack=$("$tool" name ovix/big.bin)
if truncate -s 64G "$h/big/$big_pack" 2>/dev/null; then
  run cat "$h/big" ovix/big.bin; check "cat a 64 GiB pack" 2 $status
  check_true "cat says it is too large" grep -q "$big_pack.*too large" "$work/err"
  run verify "$h/big"; check "verify a 64 GiB pack" 1 $status
  check_true "verify says it is too large" grep -q "$big_pack: cannot read: too large" "$work/err"
  run encode "$h/big/$big_pack" "$work/big.lzfse"; check "encode 64 GiB" 2 $status
  check_true "encode says it is too large" grep -q 'cannot read: larger than' "$work/err"
  rm "$h/big/$big_pack"
fi
# A scene file larger than any pack may hold is refused before it is read.
if truncate -s 300M "$h/scene/ovix/huge.bin" 2>/dev/null; then
  run pack "$h/scene" "$h/packs"; check "pack a file larger than a pack may hold" 2 $status
  check_true "the file is named with the reason" grep -q 'huge.bin: cannot read: larger than the .* bytes a pack may hold' "$work/err"
  rm "$h/scene/ovix/huge.bin"
fi
# Pipes are read as streams; a folder is refused with its reason.
"$tool" encode <(printf 'from a pipe') "$work/pipe.lzfse" 2>"$work/err"; check "encode from <(command)" 0 $?
check_true "the piped bytes round-trip" test "$("$tool" decode "$work/pipe.lzfse" -)" = "from a pipe"
run encode "$h/scene" "$work/folder.lzfse"; check "encode a folder" 2 $status
check_true "the reason is given" grep -q 'cannot read: Is a directory' "$work/err"
# What stands at OUT and is no regular file is written through, never replaced.
printf 'old' >"$work/real.lzfse"
ln -s "$work/real.lzfse" "$work/link.lzfse"
run encode "$scene/ovix/index.html" "$work/link.lzfse"; check "encode into a symbolic link" 0 $status
check_true "the link stays a link" test -L "$work/link.lzfse"
check_true "its target holds the stream" cmp -s <("$tool" decode "$work/real.lzfse" -) "$scene/ovix/index.html"
ln -s "$work/nowhere/x.lzfse" "$work/dangling.lzfse"
run encode "$scene/ovix/index.html" "$work/dangling.lzfse"; check "encode into a dangling link" 2 $status
check_true "the dangling link stays as it was" test -L "$work/dangling.lzfse" -a ! -e "$work/nowhere"
mkfifo "$work/out.fifo"
timeout 20 cat "$work/out.fifo" >"$work/from-fifo" &
reader=$!
timeout 20 "$tool" decode "$work/real.lzfse" "$work/out.fifo" 2>"$work/err"; check "decode into a FIFO" 0 $?
wait "$reader"
check_true "the FIFO stays a FIFO" test -p "$work/out.fifo"
check_true "its reader got the bytes" cmp -s "$work/from-fifo" "$scene/ovix/index.html"
if mknod "$work/null" c 1 3 2>/dev/null; then
  run decode "$work/real.lzfse" "$work/null"; check "decode into a device" 0 $status
  check_true "the device stays a device" test -c "$work/null"
fi
# The scene's own folder as the pack folder is refused; a prune never takes a file of the scene.
looks_like_a_pack=$("$tool" name ovix/gone.js)
printf 'kept' >"$h/scene/$looks_like_a_pack"
run pack --prune "$h/scene" "$h/scene"; check "pack a scene into itself" 2 $status
check_true "the refusal names the folder" grep -q 'is the scene folder itself' "$work/err"
check_true "the scene's file stays" test -f "$h/scene/$looks_like_a_pack"
check_true "no pack was written into the scene" test "$(ls "$h/scene" | wc -l)" -eq 2
ln "$h/scene/$looks_like_a_pack" "$h/packs/$looks_like_a_pack"
run pack --prune "$h/scene" "$h/packs"; check "prune beside a link to a scene file" 0 $status
check_true "the scene's file is left in place" test -f "$h/packs/$looks_like_a_pack"
check_true "and said to be the scene's" grep -q "$looks_like_a_pack: a file of the scene itself; left in place" "$work/err"

# Installed scenes: a scene folder made as the demo is (index.html, scene.json with a name, a
# title, views and menuViews), installed into a scenes folder of its own, listed, replaced only
# by a scene that checks out, and removed.
scenes=$work/installed
dune=$work/dune
mkdir -p "$dune/js"
printf '<!doctype html><script type=module src=js/main.js></script>' >"$dune/index.html"
printf 'export const wind = 0.01;' >"$dune/js/main.js"
describe() { # NAME TITLE: the scene's description
  printf '{"name": "%s", "title": "%s", "views": {"shot": {"x": 0}, "sky": {"x": 1}},
    "menuViews": [{"name": "shot", "title": "Shot"}, {"name": "sky", "title": "Sky"}]}' "$1" "$2"
}
describe dune "Dune at Noon" >"$dune/scene.json"
run install --scenes "$scenes" "$dune"; check "install a scene" 0 $status
check_true "install says what it installed" grep -q '^installed dune (Dune at Noon): 3 files' "$work/out"
check_true "packed under the scene's name" test -f "$scenes/dune/$("$tool" name dune/index.html)"
"$tool" cat "$scenes/dune" dune/js/main.js >"$work/cat" 2>/dev/null
check_true "its files come back from its packs" cmp -s "$work/cat" "$dune/js/main.js"
run verify "$scenes/dune"; check "its packs verify" 0 $status
run list --scenes "$scenes"; check "list" 0 $status
check_true "list names it with its title" grep -qxP 'dune\tDune at Noon' "$work/out"
# XDG_DATA_HOME chooses the default folder.
XDG_DATA_HOME=$work/data run install "$dune"; check "install into the data folder" 0 $status
check_true "under XDG_DATA_HOME/Vesko/scenes" test -d "$work/data/Vesko/scenes/dune"

# Refusals leave what is installed as it was.
before=$(cd "$scenes/dune" && md5sum ./* | md5sum)
refuse() { # DESCRIPTION WHY SCENE_JSON
  local what=$1 why=$2
  printf '%s' "$3" >"$dune/scene.json"
  run install --scenes "$scenes" "$dune"; check "refuse $what" 1 $status
  check_true "the refusal of $what says why" grep -q "refused: .*$why" "$work/err"
  check_true "after refusing $what the installed scene is unchanged" \
    test "$before" = "$(cd "$scenes/dune" && md5sum ./* | md5sum)"
}
refuse "no JSON" "not JSON" '{"name": "dune",'
refuse "no name" 'no text "name"' '{"title": "x", "views": {"a": {}}, "menuViews": []}'
refuse "a name that is a path" 'is not 1 to 64' "$(describe ../dune Dune)"
refuse "an empty title" 'title is empty' "$(describe dune '')"
refuse "a menu view that names no view" 'which "views" does not hold' \
  '{"name": "dune", "title": "Dune", "views": {"shot": {}}, "menuViews": [{"name": "sky", "title": "Sky"}]}'
refuse "the bundled scene's name" "the name ovix is the bundled scene's" "$(describe ovix 'Dunes Again')"
describe dune "Dune at Noon" >"$dune/scene.json"
mv "$dune/index.html" "$dune/start.html"
run install --scenes "$scenes" "$dune"; check "refuse a scene without index.html" 1 $status
check_true "the refusal names index.html" grep -q 'no index.html' "$work/err"
mv "$dune/start.html" "$dune/index.html"
check_true "no staging folder is left behind" test "$(ls -A "$scenes" | tr '\n' ' ')" = "dune "

# A scene takes only what lies inside it once its links are followed: a link out of it (to a key,
# say), a link to nothing, a FIFO or a device is refused with its path, at install and at verify,
# and what is installed stays as it was. Links inside it are followed, and a folder reached twice
# is walked once.
mkdir -p "$work/secret" && printf 'PRIVATE KEY' >"$work/secret/id_rsa"
ln -s ../secret/id_rsa "$dune/stolen.txt"
run install --scenes "$scenes" "$dune"; check "refuse a link out of the scene" 1 $status
check_true "the refusal names the link and where it leads" grep -q "stolen.txt: refused: a link to .*secret/id_rsa, outside the scene folder" "$work/err"
check_true "after refusing the link the installed scene is unchanged" \
  test "$before" = "$(cd "$scenes/dune" && md5sum ./* | md5sum)"
run verify "$scenes/dune" "$dune"; check "verify refuses the link too" 1 $status
rm "$dune/stolen.txt"
mkdir "$dune/js/sub" && ln -s ../../js "$dune/js/sub/loop" && ln -s js/main.js "$dune/alias.js" && ln -s gone "$dune/gone.js"
run install --scenes "$scenes" "$dune"; check "refuse a link to nothing" 1 $status
check_true "the refusal names the dangling link" grep -q "gone.js: refused: a link that leads nowhere" "$work/err"
rm "$dune/gone.js"
mkfifo "$dune/pipe"
run install --scenes "$scenes" "$dune"; check "refuse a FIFO" 1 $status
check_true "the refusal names the FIFO" grep -q "pipe: refused: not a regular file or folder but a FIFO" "$work/err"
rm "$dune/pipe"
ln -s /dev/zero "$dune/zero"
run install --scenes "$scenes" "$dune"; check "refuse a link to a device" 1 $status
rm "$dune/zero"
run install --scenes "$scenes" "$dune"; check "install with links inside the scene" 0 $status
"$tool" cat "$scenes/dune" dune/alias.js >"$work/cat" 2>/dev/null
check_true "a link inside is packed as the file it leads to" cmp -s "$work/cat" "$dune/js/main.js"
check_true "a folder reached through a link loop is walked once" grep -q '^replaced dune (Dune at Noon): 4 files' "$work/out"
rm -r "$dune/js/sub" "$dune/alias.js"
run install --scenes "$scenes" "$dune"; check "install the scene again" 0 $status
before=$(cd "$scenes/dune" && md5sum ./* | md5sum)

# A scenes folder that is a link is no folder to install into, and says so.
ln -s "$scenes" "$work/linked"
run install --scenes "$work/linked" "$dune"; check "refuse a scenes folder that is a link" 2 $status
check_true "the refusal says it is a link" grep -q "linked: refused: it is a link, not a folder of its own" "$work/err"
run list --scenes "$work/linked"; check_true "list says it is a link" grep -q "linked: a link, not a folder of its own" "$work/err"
rm "$work/linked"

# A scene whose entry is a web address needs no page of its own; one that names no such address
# is refused.
mkdir "$work/clock"
printf '%s' '{"name": "clock", "title": "Clock", "views": {"a": {}}, "menuViews": [], "entry": "https://example.org/clock"}' \
  >"$work/clock/scene.json"
run install --scenes "$scenes" "$work/clock"; check "install a web page scene" 0 $status
run list --scenes "$scenes"; check_true "list names the page scene" grep -qxP 'clock\tClock' "$work/out"
printf '%s' '{"name": "clock", "title": "Clock", "views": {"a": {}}, "menuViews": [], "entry": "file:///etc/passwd"}' \
  >"$work/clock/scene.json"
run install --scenes "$scenes" "$work/clock"; check "refuse an entry that is no web address" 1 $status
check_true "the refusal names the entry" grep -q 'its entry is neither index.html nor an http or https address' "$work/err"
run remove --scenes "$scenes" clock; check "remove the page scene" 0 $status

# A second scene of the same name replaces the first as a whole.
rm "$dune/js/main.js"
describe dune "Dune at Night" >"$dune/scene.json"
run install --scenes "$scenes" "$dune"; check "replace a scene" 0 $status
check_true "replace says so" grep -q '^replaced dune (Dune at Night): 2 files' "$work/out"
check_true "the old scene's files are gone" test ! -e "$scenes/dune/$("$tool" name dune/js/main.js)"
run list --scenes "$scenes"; check_true "list shows the new title" grep -qxP 'dune\tDune at Night' "$work/out"

# A damaged installed scene is listed with the reason; removing takes only a scene's folder.
mkdir "$scenes/broken"
run list --scenes "$scenes"; check_true "a damaged scene says why" grep -q '^broken.(cannot be used: its scene.json pack' "$work/out"
# A scene folder whose description names another scene.
mkdir "$scenes/renamed" && cp "$scenes/dune/$("$tool" name dune/scene.json)" "$scenes/renamed/$("$tool" name renamed/scene.json)"
run list --scenes "$scenes"; check_true "a scene under another's name says so" grep -q '^renamed.(cannot be used: its scene.json names the scene "dune")' "$work/out"
rm -r "$scenes/renamed"
for bad in .. ../x "" .hidden nothing; do
  run remove --scenes "$scenes" "$bad"; check "remove refuses '$bad'" 2 $status
done
run remove --scenes "$scenes" dune; check "remove a scene" 0 $status
check_true "its folder is gone" test ! -e "$scenes/dune"
check_true "the other stays" test -d "$scenes/broken"
run list --scenes "$work/none"; check "list with nothing installed" 0 $status
check_true "lists nothing" test ! -s "$work/out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
