#!/usr/bin/env bash
# The C-family statement loop over the C files of postgresql-15 (fetched by tokbench.sh into the
# build folder), then universal-ctags over the same tree when it is installed, in the same run.
# Usage: parcbench.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$1 ROOT=$2
data="$BUILD_DIR/bench-data/postgresql"
list="$data/cfiles.txt"
[ -s "$list" ] || bash "$ROOT/bench/tokbench.sh" "$BUILD_DIR" "$ROOT" >/dev/null
if [ ! -s "$list" ]; then
    echo "parcbench: skipped (postgresql-15 sources could not be fetched)"
    exit 0
fi
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_parcbench.exe" "Z:${list//\//\\}"
if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    lines=$(find "$data" -type f -name '*.c' -print0 | xargs -0 cat | wc -l)
    t0=$(date +%s.%N)
    (cd "$data" && ctags -R -f /dev/null --languages=C .)
    t1=$(date +%s.%N)
    awk -v l="$lines" -v a="$t0" -v b="$t1" 'BEGIN { s = b - a; printf "ctags (C files)    %8.3f s  %10.0f lines/s\n", s, (s > 0 ? l / s : 0) }'
else
    echo "parcbench: universal-ctags is not installed; no ctags figure"
fi
