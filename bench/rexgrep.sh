#!/usr/bin/env bash
# Runs the pattern-engine benchmark on FILE and, for comparison, grep -c on the same patterns.
# Usage: rexgrep.sh BUILD_DIR FILE [repeats]
set -u
BUILD_DIR=$1 FILE=$(realpath "$2") REPEAT=${3:-3}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_rexbench.exe" "Z:${FILE//\//\\}" "$REPEAT"
mb=$(awk -v b="$(stat -c %s "$FILE")" 'BEGIN { printf "%.2f", b / 1048576 }')
for spec in "literal:-F:return" "word:-Fw:int" "regex:-E:re[a-z]*_[a-z]+"; do
    IFS=: read -r name opt pat <<<"$spec"
    t0=$(date +%s.%N)
    for ((i = 0; i < REPEAT; i++)); do n=$(LC_ALL=C grep -c $opt -- "$pat" "$FILE"); done
    t1=$(date +%s.%N)
    awk -v n="$n" -v mb="$mb" -v r="$REPEAT" -v s="$(echo "$t1 - $t0" | bc)" -v name="$name" -v pat="$pat" \
        'BEGIN { printf "grep    %-8s %-12s lines=%-8d %8.1f MB/s\n", name, pat, n, (s > 0 ? mb * r / s : 0) }'
done
