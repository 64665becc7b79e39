#!/usr/bin/env bash
# Symbol styling over a real file: Debian's postgresql-15 sources (fetched into the build folder
# once, or FOLDER), a project of one file's folder built as the editor builds one; the program
# times the formatter's lines per second over the file with symbol styling beside styling off,
# and a window's keystroke to repaint with styling beside styling off (goal: under 16 ms).
# Usage: formatbench.sh BUILD_DIR ROOT [FOLDER [FILE]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} FILE=${4:-src/backend/utils/adt/ruleutils.c}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_formatbench.exe"
bench_tree formatbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
# The fetched tree holds one versioned folder (postgresql-15.N) with the sources.
if [ ! -f "$FOLDER/$FILE" ]; then
    for d in "$FOLDER"/*/; do
        if [ -f "$d$FILE" ]; then
            FOLDER=${d%/}
            break
        fi
    done
fi
work="$BUILD_DIR/bench-data/formatbench"
rm -rf "$work"
mkdir -p "$work"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" "$(winpath "$work/data")" "${FILE//\//\\}"
