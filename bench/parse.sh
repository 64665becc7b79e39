#!/usr/bin/env bash
# The language parse of three Debian source trees (postgresql-15 in C, cppcheck in C++, keepass2
# in C#), fetched into the build folder once, beside universal-ctags on the same trees in the same
# run: distinct names and seconds per tree. Trees that cannot be fetched are skipped and said.
# Usage: parse.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$1 ROOT=$2
base="$BUILD_DIR/bench-data"

. "$ROOT/bench/fetchsource.sh"

# postgresql-15 is the tokenizer benchmark's tree.
[ -d "$base/postgresql" ] || bash "$ROOT/bench/tokbench.sh" "$BUILD_DIR" "$ROOT" >/dev/null
for spec in "postgresql:postgresql-15:C" "cppcheck:cppcheck:C++" "keepass2:keepass2:C#"; do
    IFS=: read -r name pkg lang <<<"$spec"
    dir="$base/$name"
    if [ "$name" != postgresql ] && ! fetch_source "$pkg" "$dir"; then
        echo "parse: $name skipped (sources could not be fetched: no network or no deb-src)"
        continue
    fi
    [ -d "$dir" ] || { echo "parse: $name skipped (no sources)"; continue; }
    echo "== $name ($lang)"
    out="$BUILD_DIR/bench-data/$name-names.txt"
    "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_parse.exe" "Z:${dir//\//\\}" "Z:${out//\//\\}"
    if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
        t0=$(date +%s.%N)
        names=$(cd "$dir" && ctags -R -f - --languages="$lang" . 2>/dev/null | cut -f1 | sort -u | wc -l)
        t1=$(date +%s.%N)
        awk -v n="$names" -v a="$t0" -v b="$t1" 'BEGIN { printf "ctags: names %d, seconds %.3f\n", n, b - a }'
    else
        echo "parse: universal-ctags is not installed; no ctags figure"
    fi
done
