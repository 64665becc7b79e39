#!/usr/bin/env bash
# Runs the search benchmark on a 1,000,000-line document made of a source tree's C files, and
# grep -c on the same document and words for comparison; then the word signatures of the tree's
# files beside their parse.
# Usage: searchbench.sh BUILD_DIR [TREE]   (TREE: the postgresql-15 source tree)
set -u
BUILD_DIR=$(cd "$1" && pwd)
TREE=${2:-/work/trees/postgresql/postgresql-15.18}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
DOC="$WORK/million.c"
# 1,000,000 lines, CR LF, from the tree's C files in name order.
find "$TREE/src" -name '*.c' | LC_ALL=C sort | xargs cat | head -n 1000000 | sed 's/$/\r/' >"$DOC"
ABSENT=zqxjvwordnotthere COMMON=return
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_searchbench.exe" "Z:${DOC//\//\\}" "$ABSENT" "$COMMON" \
    "Z:${TREE//\//\\}\\src\\backend\\utils\\adt" "Z:${WORK//\//\\}\\data"
for spec in "absent:$ABSENT" "common:$COMMON"; do
    IFS=: read -r name pat <<<"$spec"
    t0=$(date +%s.%N)
    n=$(LC_ALL=C grep -cw -- "$pat" "$DOC")
    t1=$(date +%s.%N)
    printf "grep -cw %-8s %8.3f s  lines=%s\n" "$name" "$(echo "$t1 - $t0" | bc)" "$n"
done
rm -rf "$WORK"
