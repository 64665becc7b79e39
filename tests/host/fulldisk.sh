#!/usr/bin/env bash
# A save and a workspace write on a really full disk (a small tmpfs) fail and leave the old file
# byte for byte, with no temporary file beside it. Needs root to mount: skipped (77) otherwise.
# Usage: fulldisk.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$2" && pwd)
WORK="$BUILD_DIR/host-fulldisk"
MNT="$WORK/mnt"
[ "$(id -u)" = 0 ] || { echo "not root: cannot mount a tmpfs"; exit 77; }
mkdir -p "$MNT"
mountpoint -q "$MNT" && umount "$MNT"
mount -t tmpfs -o size=4m tmpfs "$MNT" || { echo "cannot mount a tmpfs"; exit 77; }
trap 'umount "$MNT" 2>/dev/null' EXIT
winpath() { echo "Z:${1//\//\\}"; }
run() { "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$@" >"$WORK/out" 2>"$WORK/err"; }
fail=0
mkdir -p "$WORK/docs" "$WORK/journal"
rm -f "$WORK/docs"/* "$WORK/journal"/*
for i in $(seq 0 599); do printf 'line %d\r\n' "$i" >"$WORK/docs/f$i.txt"; done

# The document: 1 MB of lines; after the disk is filled its save (one line more) cannot fit.
for i in $(seq 0 20000); do printf '%08d the quick brown fox jumps over the lazy dog\r\n' "$i"; done >"$MNT/doc.txt"
# The workspace of 40 documents, written while there is room.
run "$BUILD_DIR/tests/test_workspace.exe" "--corlith-child=WriteWorkspace" \
    "-1|40|$(winpath "$WORK/journal")|none|$(winpath "$MNT/work.cws")|$(winpath "$WORK/docs")"
[ -s "$MNT/work.cws" ] || { echo "FAIL: the first workspace was not written"; exit 1; }
cp "$MNT/doc.txt" "$WORK/doc.old"
cp "$MNT/work.cws" "$WORK/work.old"
dd if=/dev/zero of="$MNT/filler" bs=4k 2>/dev/null
df -k "$MNT" | tail -1

run "$BUILD_DIR/tests/test_docsave.exe" "--corlith-child=SaveBigFile" \
    "0|$(winpath "$WORK/journal")|none|$(winpath "$MNT/doc.txt")"
rc=$?
echo "save exit code $rc (68: the save failed)"
[ $rc -eq 68 ] || { echo "FAIL: the save on a full disk did not fail as a save"; fail=1; }
cmp -s "$MNT/doc.txt" "$WORK/doc.old" || { echo "FAIL: the document's file changed"; fail=1; }

run "$BUILD_DIR/tests/test_workspace.exe" "--corlith-child=WriteWorkspace" \
    "-1|600|$(winpath "$WORK/journal")|none|$(winpath "$MNT/work.cws")|$(winpath "$WORK/docs")"
rc=$?
echo "workspace exit code $rc (67: the write failed)"
[ $rc -eq 67 ] || { echo "FAIL: the workspace write on a full disk did not fail as a write"; fail=1; }
cmp -s "$MNT/work.cws" "$WORK/work.old" || { echo "FAIL: the workspace changed ($(stat -c %s "$MNT/work.cws") bytes)"; fail=1; }

left=$(ls -A "$MNT" | grep -v -e '^doc.txt$' -e '^work.cws$' -e '^filler$')
[ -z "$left" ] || { echo "FAIL: left on the disk: $left"; fail=1; }
[ $fail -eq 0 ] && echo "a full disk left both files whole"
exit $fail
