#!/usr/bin/env bash
# Runs the project file-index benchmark over the sources of Debian's postgresql-15 package
# (fetched into the build folder once, shared with the tokenizer benchmark), or over FOLDER when
# given. Without network (or without deb-src lines) and without FOLDER it says so and skips.
# Usage: projbench.sh BUILD_DIR ROOT [FOLDER]
set -u
BUILD_DIR=$1 ROOT=$2 FOLDER=${3:-}
. "$ROOT/bench/fetchsource.sh"
bench_tree projbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_projbench.exe" "Z:${FOLDER//\//\\}"
