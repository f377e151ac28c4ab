#!/usr/bin/env bash
# The bundle builder's camera views: what a scene description's "menuViews" list puts into
# Info.plist, and the message that stops the build for a list the menu could not show as written.
# usage: scene_views_test.sh CMAKE SOURCE_DIR
set -u
cmake=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

cat >"$work/driver.cmake" <<'CMAKE'
include(${SOURCE}/bundle/scene_views.cmake)
vesko_scene_views_plist(${DESCRIPTION} lines)
file(WRITE ${OUT} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n${lines}</dict>\n</plist>\n")
CMAKE

# Runs the builder's step on a description; prints the key's value as Python sees it, or the
# builder's message.
views() { # DESCRIPTION_FILE
  if "$cmake" -DSOURCE="$source" -DDESCRIPTION="$1" -DOUT="$work/Info.plist" -P "$work/driver.cmake" \
    >"$work/out" 2>"$work/err"; then
    /usr/bin/python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], "rb")).get("VeskoSceneViews"))' \
      "$work/Info.plist"
  else
    tr -s ' \n' ' ' <"$work/err"
  fi
}
expect() { # DESCRIPTION JSON EXPECTED (a fixed string the answer holds)
  printf '%s' "$2" >"$work/scene.json"
  local got
  got=$(views "$work/scene.json")
  if [[ "$got" == *"$3"* ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1: $got"; fi
}

# The demo scene declares its four views in order.
got=$(views "$source/scene/ovix/scene.json")
want="[{'name': 'shot', 'title': 'Shot'}, {'name': 'crest', 'title': 'Crest'}, {'name': 'sky', 'title': 'Sky'}, {'name': 'valley', 'title': 'Valley'}]"
if [ "$got" = "$want" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: the demo scene: $got"; fi

expect "no list, no key" '{"views": {"a": {}}}' "None"
expect "an empty list" '{"views": {"a": {}}, "menuViews": []}' "[]"
expect "markup characters and quotes are text" \
  '{"views": {"a\"b": {}}, "menuViews": [{"name": "a\"b", "title": "<A> & \"B\" é"}]}' \
  "[{'name': 'a\"b', 'title': '<A> & \"B\" é'}]"
expect "a list separator in a name" '{"views": {"a;b": {}, "a": {}}, "menuViews": [{"name": "a;b", "title": "X"}, {"name": "a", "title": "Y"}]}' \
  "[{'name': 'a;b', 'title': 'X'}, {'name': 'a', 'title': 'Y'}]"
expect "not a list" '{"views": {}, "menuViews": {"a": "A"}}' "menuViews is no list"
expect "a repeated view" '{"views": {"a": {}}, "menuViews": [{"name": "a", "title": "A"}, {"name": "a", "title": "B"}]}' \
  'menuViews[1] repeats the view "a"'
expect "a view the scene does not describe" '{"views": {"a": {}}, "menuViews": [{"name": "b", "title": "B"}]}' \
  'menuViews[0] names the view "b", which views does not describe'
expect "a title that is not text" '{"views": {"a": {}}, "menuViews": [{"name": "a", "title": 3}]}' \
  'menuViews[0] has no text "title"'
expect "no name" '{"views": {"a": {}}, "menuViews": [{"title": "A"}]}' 'menuViews[0] has no text "name"'
expect "an empty name" '{"views": {"": {}}, "menuViews": [{"name": "", "title": "A"}]}' \
  'the name of menuViews[0] is empty'
expect "a line break in a name" '{"views": {"a\nb": {}}, "menuViews": [{"name": "a\nb", "title": "A"}]}' \
  'the name of menuViews[0] holds the control character 0x0a'
expect "a tab in a title" '{"views": {"a": {}}, "menuViews": [{"name": "a", "title": "A\tB"}]}' \
  'the title of menuViews[0] holds the control character 0x09'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
