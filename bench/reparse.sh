#!/usr/bin/env bash
# The parse a save of one file gets, repeated: src/backend/utils/adt/varlena.c of Debian's
# postgresql-15 sources (fetched into the build folder once, or FILE under FOLDER when given),
# parsed COUNT times (default 40); the medians of the pre-scan, the parse, the parse with the
# interrupt checks on (in and out of the idle bracket), the statement loop,
# the directive names, the freeing of the list and a plain token pass.
# Usage: reparse.sh BUILD_DIR ROOT [FOLDER [FILE [COUNT]]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-}
FILE=${4:-src/backend/utils/adt/varlena.c} COUNT=${5:-40}
. "$ROOT/bench/fetchsource.sh"
bench_tree reparse "$BUILD_DIR" "$FOLDER"
bench_file reparse "$FILE"
list="$BUILD_DIR/bench-data/reparse-list.txt"
mkdir -p "$(dirname "$list")"
winpath "$path" >"$list"
echo "the file: $FILE ($(wc -l <"$path") lines)"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_reparse.exe" "$(winpath "$list")" "$COUNT"
