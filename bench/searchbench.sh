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
    "Z:${TREE//\//\\}\\src\\backend\\utils\\adt" "Z:${WORK//\//\\}\\data" | tee "$WORK/own.txt"
declare -A sGrep
for spec in "absent:$ABSENT" "common:$COMMON"; do
    IFS=: read -r name pat <<<"$spec"
    t0=$(date +%s.%N)
    n=$(LC_ALL=C grep -cw -- "$pat" "$DOC")
    t1=$(date +%s.%N)
    sGrep[$name]=$(echo "$t1 - $t0" | bc)
    printf "grep -cw %-8s %8.3f s  lines=%s\n" "$name" "${sGrep[$name]}" "$n"
done
# Each search beside grep on the same document (goal 1.00 for the absent word).
while read -r what dir engine s _; do
    g=${sGrep[absent]}
    [ "$what" = "common" ] && g=${sGrep[common]}
    printf "%s %-8s %-4s / grep %8.2f x\n" "$what" "$dir" "$engine" "$(echo "$s / $g" | bc -l)"
done < <(awk '/^absent word (forward|backward)/ {print "absent", $3, $4, $5} /^common word lines/ {print "common", "lines", $4, $5}' "$WORK/own.txt")
rm -rf "$WORK"
