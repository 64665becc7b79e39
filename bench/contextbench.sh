#!/usr/bin/env bash
# The Context window following the caret over a real tree (Debian's postgresql-15 sources, fetched
# into the build folder once, or FOLDER when given): the program builds a project of the tree and
# times, in process, each caret stop from the panel's idle pass to its view painted, beside the
# jump bench's lookup of the same names in the same run. MAXFILES bounds the files of the project.
# Usage: contextbench.sh BUILD_DIR ROOT [FOLDER [MAXFILES]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} MAXFILES=${4:-0}
. "$ROOT/bench/fetchsource.sh"
bench_tree contextbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
run_tree_bench contextbench "$BUILD_DIR" "$ROOT" "$MAXFILES"
rm -rf "$work/data"
