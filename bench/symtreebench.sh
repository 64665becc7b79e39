#!/usr/bin/env bash
# The symbol window's model over the largest C file of Debian's postgresql-15 sources
# (src/interfaces/ecpg/preproc/preproc.c, fetched into the build folder once, or FILE under
# FOLDER when given): the model built, each sort with its tree beside std::sort of the same
# entries, and the rebuild after one typed character; medians of COUNT runs (default 20).
# Goal: the model built and each sort within 16 ms.
# Usage: symtreebench.sh BUILD_DIR ROOT [FOLDER [FILE [COUNT]]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-}
FILE=${4:-src/interfaces/ecpg/preproc/preproc.c} COUNT=${5:-20}
. "$ROOT/bench/fetchsource.sh"
bench_tree symtreebench "$BUILD_DIR" "$FOLDER"
bench_file symtreebench "$FILE"
list="$BUILD_DIR/bench-data/symtreebench-list.txt"
mkdir -p "$(dirname "$list")"
winpath "$path" >"$list"
echo "the file: $FILE ($(wc -l <"$path") lines, $(wc -c <"$path") bytes)"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_symtreebench.exe" "$(winpath "$list")" "$COUNT"
