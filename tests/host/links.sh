#!/usr/bin/env bash
# A file saved through a symbolic link, or through a linked folder, gets the new bytes in the
# file the link names; the link stays a link and nothing is left beside either.
# Usage: links.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$2" && pwd)
WORK="$BUILD_DIR/host-links"
rm -rf "$WORK"
mkdir -p "$WORK/real" "$WORK/other"
winpath() { echo "Z:${1//\//\\}"; }
run() { "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/tests/test_toolbox.exe" "$@" >"$WORK/out" 2>&1; }
fail=0
printf 'old text\r\n' >"$WORK/real/a.txt"
printf 'old text\r\n' >"$WORK/real/b.txt"
ln -s ../real/a.txt "$WORK/other/link.txt"       # a file link, relative
ln -s "$WORK/real" "$WORK/folder"                # a folder link, absolute
# target (as written) | file that must hold the bytes | link that must stay a link
for c in "other/link.txt|real/a.txt|other/link.txt" "folder/b.txt|real/b.txt|folder"; do
    IFS='|' read -r target file link <<<"$c"
    run "--corlith-child=SafeWriteText" "$(winpath "$WORK/$target")|new through $target"
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL: writing $target ended with $rc"; cat "$WORK/out"; fail=1; }
    [ "$(cat "$WORK/$file")" = "new through $target" ] || { echo "FAIL: $file holds '$(cat "$WORK/$file")' after writing $target"; fail=1; }
    [ -L "$WORK/$link" ] || { echo "FAIL: $link is no longer a link"; fail=1; }
done
left=$(cd "$WORK" && find . -name '~cor-*')
[ -z "$left" ] || { echo "FAIL: left: $left"; fail=1; }
[ $fail -eq 0 ] && echo "writes through links reached the linked files"
exit $fail
