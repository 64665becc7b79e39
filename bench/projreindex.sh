#!/usr/bin/env bash
# Re-indexing after saving one file, beside GNU global's single-file update on the same tree in
# the same run. The tree (Debian's postgresql-15 sources, fetched into the build folder once, or
# FOLDER when given) is copied first, so that the rename touches the copy only. The program builds
# a project over the copy (not timed), renames the function text_to_cstring in
# src/backend/utils/adt/varlena.c (FILE OLD NEW when given), and times the save, the merge and
# the flush. gtags builds its tags of the copy before (not timed) and then runs
# `gtags --single-update` of the saved file (timed, best of three). The goal: a twentieth of
# gtags' time; the figures are printed whether it is met or not. The program then renames back
# and forth and prints the medians of those later saves, judged against the same goal. GNU global
# is installed when missing; without it the row says so.
# Usage: projreindex.sh BUILD_DIR ROOT [FOLDER [FILE OLD NEW]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-}
FILE=${4:-src/backend/utils/adt/varlena.c} OLD=${5:-text_to_cstring} NEW=${6:-text_to_cstring_renamed}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_projreindex.exe"
bench_tree projreindex "$BUILD_DIR" "$FOLDER"
work="$BUILD_DIR/bench-data/projreindex"
rm -rf "$work"
mkdir -p "$work"
bench_file projreindex "$FILE"
copy="$work/tree"
cp -a "$src" "$copy"
echo "tree $src: $(find "$copy" -type f | wc -l) files; the file: $FILE"

gtagsSecs=""
if need gtags global; then
    (cd "$copy" && gtags >/dev/null 2>&1)
fi
# Both outputs go to files, not pipes: on a new prefix Wine's own helpers inherit them and outlive
# the program, and a pipe held by them kept the caller of this script waiting.
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$copy")" "$(winpath "$work/data")" "$FILE" "$OLD" "$NEW" \
    > "$work/ours.txt" 2> "$work/ours-err.txt" </dev/null
oursRc=$?
grep -v 'wine32\|FS volume label' "$work/ours-err.txt" >&2
cat "$work/ours.txt"
oursSecs=$(sed -n 's/^re-index after save *\([0-9.]*\) s.*/\1/p' "$work/ours.txt")
laterSecs=$(sed -n 's/^re-index after a later save *\([0-9.]*\) s.*/\1/p' "$work/ours.txt")
if [ -f "$copy/GTAGS" ]; then
    for _ in 1 2 3; do
        touch "$copy/$FILE"
        /usr/bin/time -o "$work/time.txt" -f '%e' bash -c 'cd "$1" && exec gtags --single-update "$2"' _ "$copy" "$FILE" \
            >/dev/null 2>&1
        s=$(tail -n 1 "$work/time.txt")
        gtagsSecs=$(awk -v a="$gtagsSecs" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    printf '%-34s %9.3f s  (%s)\n' "gtags --single-update" "$gtagsSecs" "$(gtags --version | head -n 1)"
else
    echo "gtags --single-update: GNU global not installed and could not be installed; no figures"
fi
if [ "$oursRc" != 0 ] || [ -z "$oursSecs" ]; then
    echo "goal (a twentieth of gtags' time): not judged, the program failed (exit $oursRc)"
elif [ -z "$gtagsSecs" ]; then
    echo "goal (a twentieth of gtags' time): not judged, no gtags figures"
else
    awk -v s="$oursSecs" -v g="$gtagsSecs" 'BEGIN {
        printf "goal: %.3f s against a twentieth of gtags %.3f s (%.4f s): %s\n", s, g, g / 20, (s <= g / 20 ? "met" : "not met") }'
    if [ -n "$laterSecs" ]; then
        awk -v s="$laterSecs" -v g="$gtagsSecs" 'BEGIN {
            printf "goal, later saves: %.3f s against %.4f s: %s\n", s, g / 20, (s <= g / 20 ? "met" : "not met") }'
    fi
fi
rm -rf "$work"
