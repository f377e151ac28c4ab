#!/usr/bin/env bash
# vesko-release as a maintainer uses it: a key, a reproducible archive, its signature checked by
# the openssl command, and a feed that grows by one item per release.
# usage: vesko_release_test.sh VESKO_RELEASE
set -u
tool=$1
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
check_false() { # DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then failed=$((failed + 1)); echo "FAIL: $what"; else passed=$((passed + 1)); fi
}
run() { "$tool" "$@" >"$work/out" 2>"$work/err"; status=$?; }

run; check "no command" 2 $status
run frobnicate; check "unknown command" 2 $status
run sign "$work/nothing"; check "sign without a key" 2 $status

# The key: private, and its public half in base64 of 32 bytes.
run keygen "$work/key.pem"; check "keygen" 0 $status
check_true "the key file is the owner's only" test "$(stat -c %a "$work/key.pem")" = 600
public=$(cat "$work/out")
check_true "the public key is 32 bytes" test "$(printf %s "$public" | base64 -d | wc -c)" = 32
run keygen "$work/key.pem"; check "keygen never overwrites" 1 $status
run public-key --key "$work/key.pem"; check "public-key" 0 $status
check_true "public-key prints the same key" test "$(cat "$work/out")" = "$public"

# A bundle with a file, an executable, a link and a folder.
mkdir -p "$work/Vesko.app/Contents/Linux" "$work/Vesko.app/Contents/Resources/nimbrels"
printf 'plist' >"$work/Vesko.app/Contents/Info.plist"
printf '#!/bin/sh\n' >"$work/Vesko.app/Contents/Linux/vesko"; chmod 700 "$work/Vesko.app/Contents/Linux/vesko"
printf 'pack' >"$work/Vesko.app/Contents/Resources/nimbrels/a.pack"
ln -s nimbrels/a.pack "$work/Vesko.app/Contents/Resources/link"
run archive "$work/Vesko.app" "$work/one.tar.gz"; check "archive" 0 $status
touch -d '2001-01-01' "$work/Vesko.app/Contents/Info.plist"
sleep 1
run archive "$work/Vesko.app" "$work/two.tar.gz"; check "archive again" 0 $status
check_true "the archive is reproducible" cmp -s "$work/one.tar.gz" "$work/two.tar.gz"
tar -tvzf "$work/one.tar.gz" >"$work/list"
check_true "entries are in order, the bundle folder first" test "$(head -1 "$work/list" | awk '{print $6}')" = Vesko.app/
check_true "the executable stays executable" grep -q '^-rwxr-xr-x .* Vesko.app/Contents/Linux/vesko$' "$work/list"
check_true "links stay links" grep -q 'Vesko.app/Contents/Resources/link -> nimbrels/a.pack' "$work/list"
check_true "owners are not recorded" grep -q '^-rw-r--r-- 0/0 ' "$work/list"
run archive "$work/missing.app" "$work/x.tar.gz"; check "archive of no folder" 1 $status

# The signature, as the openssl command sees it.
run sign --key "$work/key.pem" "$work/one.tar.gz"; check "sign" 0 $status
base64 -d "$work/out" >"$work/sig"
openssl pkey -in "$work/key.pem" -pubout -out "$work/public.pem" 2>/dev/null
check_true "the signature verifies" openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin \
  -in "$work/one.tar.gz" -sigfile "$work/sig"
printf 'x' >>"$work/two.tar.gz"
check_false "a changed archive does not verify" openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin \
  -in "$work/two.tar.gz" -sigfile "$work/sig"
printf 'not a key' >"$work/bad.pem"
run sign --key "$work/bad.pem" "$work/one.tar.gz"; check "sign with no key" 1 $status

# The feed: made, then extended with the newest release first.
run appcast --key "$work/key.pem" --archive "$work/one.tar.gz" --url http://127.0.0.1/Vesko-1.0.tar.gz \
  --version 1.0 "$work/appcast.xml"; check "appcast makes a feed" 0 $status
run appcast --key "$work/key.pem" --archive "$work/one.tar.gz" --url http://127.0.0.1/Vesko-1.1.tar.gz \
  --version 1.1 "$work/appcast.xml"; check "appcast extends it" 0 $status
check_true "two items" test "$(grep -c '<item>' "$work/appcast.xml")" = 2
check_true "the newest first" test "$(grep -o 'shortVersionString="[^"]*"' "$work/appcast.xml" | head -1)" = 'shortVersionString="1.1"'
check_true "the length is the archive's" grep -q "length=\"$(stat -c %s "$work/one.tar.gz")\"" "$work/appcast.xml"
check_true "the signature is the archive's" grep -q "sparkle:edSignature=\"$(base64 -w0 "$work/sig")\"" "$work/appcast.xml"
check_true "in the appcast namespace" grep -q 'xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"' "$work/appcast.xml"
run appcast --key "$work/key.pem" --archive "$work/one.tar.gz" "$work/appcast.xml"; check "appcast without its options" 2 $status

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
