#!/usr/bin/env bash
# Benchmark: the editor's whole file comparison (copies, cordiff run, output read, fillers, line
# maps, rows) beside cordiff alone and GNU diff on the same pairs, in one run. Goal: the whole
# comparison takes at most 1.5 times cordiff alone. Prints figures only; asserts nothing.
# Usage: bench/diffcompare.sh BUILD_DIR
# Pairs: bench/cordiff.sh's real-edit and vocab-30 (made by it when missing), and the largest C
# file that differs between two postgresql-15 releases of Debian's archive (the tree in
# /work/trees/postgresql and the other release's source, fetched once with apt-get source; the
# pair is skipped when it cannot be had).
set -uo pipefail
BUILD_DIR=$(cd "${1:?usage: bench/diffcompare.sh BUILD_DIR}" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
EXE="$BUILD_DIR/cordiff.exe"
BENCH="$BUILD_DIR/bench/bench_diffcompare.exe"
DATA="$BUILD_DIR/bench-diffcompare"
[ -f "$EXE" ] && [ -f "$BENCH" ] || { echo "build cordiff and bench_diffcompare first"; exit 1; }
[ -f "$BUILD_DIR/bench-cordiff/.made" ] || bash "$SOURCE_DIR/bench/cordiff.sh" "$BUILD_DIR" >/dev/null
mkdir -p "$DATA"
cd "$DATA" || exit 1

PG_TREE=$(ls -d /work/trees/postgresql/postgresql-15.* 2>/dev/null | head -n 1)
if [ -n "$PG_TREE" ] && { [ ! -s pg-c.a ] || [ ! -s pg-c.b ]; }; then
    have=$(basename "$PG_TREE" | sed 's/^postgresql-//')
    other=$(apt-cache showsrc postgresql-15 2>/dev/null | awk '/^Version:/ { print $2 }' | grep -v "^$have" | sort -V | tail -n 1)
    if [ -n "$other" ]; then
        rm -rf fetch && mkdir fetch
        (cd fetch && timeout 300 apt-get source --download-only "postgresql-15=$other" >/dev/null 2>&1
         for t in postgresql-15_*.orig.tar.*; do [ -f "$t" ] && tar -xf "$t" --wildcards '*.c' 2>/dev/null; done; true)
        otherTree=$(find fetch -maxdepth 1 -type d -name 'postgresql-*' | head -n 1)
        if [ -n "$otherTree" ]; then
            best=""; bestSize=0
            while IFS= read -r f; do
                rel=${f#"$otherTree"/}
                [ -f "$PG_TREE/$rel" ] || continue
                cmp -s "$f" "$PG_TREE/$rel" && continue
                size=$(stat -c %s "$f")
                [ "$size" -gt "$bestSize" ] && { best=$rel; bestSize=$size; }
            done < <(find "$otherTree" -name '*.c')
            if [ -n "$best" ]; then
                cp "$PG_TREE/$best" pg-c.a && cp "$otherTree/$best" pg-c.b && echo "$best ($have against $other)" >pg-c.name
            fi
        fi
        rm -rf fetch
    fi
    [ -s pg-c.a ] || echo "(pg-c: the other postgresql-15 release could not be fetched; pair skipped)"
fi

win() { echo "Z:$1" | tr / '\\'; }
args=()
for pair in real-edit vocab-30; do
    args+=("$pair" "$(win "$BUILD_DIR/bench-cordiff/$pair.a")" "$(win "$BUILD_DIR/bench-cordiff/$pair.b")")
done
[ -s pg-c.a ] && args+=(pg-c "$(win "$DATA/pg-c.a")" "$(win "$DATA/pg-c.b")") && echo "pg-c: $(cat pg-c.name)"

echo "GNU diff, best of three (seconds):"
for pair in real-edit vocab-30 pg-c; do
    if [ "$pair" = pg-c ]; then a=pg-c.a; b=pg-c.b; else a="$BUILD_DIR/bench-cordiff/$pair.a"; b="$BUILD_DIR/bench-cordiff/$pair.b"; fi
    [ -s "$a" ] || continue
    best=""
    for _ in 1 2 3; do
        /usr/bin/time -o time.txt -f '%e' diff "$a" "$b" >/dev/null 2>&1
        t=$(tail -n 1 time.txt)
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    printf '  %-10s %7s\n' "$pair" "$best"
done
echo "Under Wine (cordiff alone and the whole comparison, best of three):"
"$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$BENCH" "$(win "$EXE")" "${args[@]}"
