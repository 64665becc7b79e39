#!/usr/bin/env bash
# The completion pop-up over a real tree (Debian's postgresql-15 sources, fetched into the build
# folder once, or FOLDER when given): the program builds a project of the tree (not measured) and
# times in process, after each key of some of the tree's names (prefixes of 1 to 11 characters),
# the pop-up built, shown and painted at the end of the typing pause, beside the index's own prefix
# search for the same prefixes in the same run; then a snippet inserted and expanded.
# Goal: the pop-up under 50 ms; the snippet within one frame.
# MAXFILES bounds the files of the project (the first ones found; default: all).
# Usage: autocompbench.sh BUILD_DIR ROOT [FOLDER [MAXFILES]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} MAXFILES=${4:-0}
. "$ROOT/bench/fetchsource.sh"
bench_tree autocompbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
run_tree_bench autocompbench "$BUILD_DIR" "$ROOT" "$MAXFILES"
rm -rf "$work/data"
