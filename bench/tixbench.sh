#!/usr/bin/env bash
# The symbol index over the identifiers of a source tree: Debian's postgresql-15 sources, fetched
# into the build folder once (skipped without network or deb-src lines), or any folder given.
# Usage: tixbench.sh BUILD_DIR ROOT [FOLDER [MAXRECS]]
set -u
BUILD_DIR=$1 ROOT=$2 FOLDER=${3:-} MAXRECS=${4:-100000}
. "$ROOT/bench/fetchsource.sh"
if [ -n "$FOLDER" ]; then
    tree=$(cd "$FOLDER" && pwd)
    list="$BUILD_DIR/bench-data/tixbench-files.txt"
    mkdir -p "$(dirname "$list")"
    rm -f "$list"
else
    tree="$BUILD_DIR/bench-data/postgresql"
    list="$tree/srcfiles.txt"
    if [ ! -d "$tree" ] && ! fetch_source postgresql-15 "$tree"; then
        echo "tixbench: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
        exit 0
    fi
fi
if [ ! -s "$list" ]; then
    find "$tree" -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.cc' -o -name '*.cs' \
        -o -name '*.java' -o -name '*.py' \) | sort | sed 's|/|\\|g; s|^|Z:|' >"$list.tmp"
    mv "$list.tmp" "$list"
fi
echo "$(basename "$tree"): $(wc -l <"$list") source files"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_tixbench.exe" "Z:${list//\//\\}" "$MAXRECS"
