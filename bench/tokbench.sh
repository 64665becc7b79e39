#!/usr/bin/env bash
# Fetches the sources of Debian's postgresql-15 package into the build folder (once) and runs
# the tokenizer benchmark over its C files. Without network (or without deb-src lines) it says
# so and skips.
# Usage: tokbench.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$1 ROOT=$2
. "$ROOT/bench/fetchsource.sh"
data="$BUILD_DIR/bench-data/postgresql"
list="$data/cfiles.txt"
if [ ! -s "$list" ]; then
    if ! fetch_source postgresql-15 "$data"; then
        echo "tokbench: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
        exit 0
    fi
    find "$data" -type f -name '*.c' | sort | sed 's|/|\\|g; s|^|Z:|' >"$list.tmp"
    mv "$list.tmp" "$list"
fi
echo "postgresql-15: $(wc -l <"$list") C files"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_tokbench.exe" "Z:${list//\//\\}"
