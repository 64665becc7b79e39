#!/usr/bin/env bash
# Runs the project file-index benchmark over the sources of Debian's postgresql-15 package
# (fetched into the build folder once, shared with the tokenizer benchmark), or over FOLDER when
# given. Without network (or without deb-src lines) and without FOLDER it says so and skips.
# Usage: projbench.sh BUILD_DIR ROOT [FOLDER]
set -u
BUILD_DIR=$1 ROOT=$2 FOLDER=${3:-}
. "$ROOT/bench/fetchsource.sh"
if [ -z "$FOLDER" ]; then
    FOLDER="$BUILD_DIR/bench-data/postgresql"
    if ! fetch_source postgresql-15 "$FOLDER"; then
        echo "projbench: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
        exit 0
    fi
fi
# A folder that is not there would leave the path empty: the whole drive to the program.
if ! FOLDER=$(cd "$FOLDER" 2>/dev/null && pwd); then
    echo "projbench: $3 is not a folder"
    exit 1
fi
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_projbench.exe" "Z:${FOLDER//\//\\}"
