#!/usr/bin/env bash
# Fetches the sources of Debian's postgresql-15 package into the build folder (once) and runs
# the tokenizer benchmark over its C files. Without network (or without deb-src lines) it says
# so and skips.
# Usage: tokbench.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$1 ROOT=$2
data="$BUILD_DIR/bench-data/postgresql"
list="$data/cfiles.txt"
if [ ! -s "$list" ]; then
    rm -rf "$data.tmp"
    mkdir -p "$data.tmp"
    # The newest version listed may not be on the mirror yet: each listed version is tried.
    fetched=""
    for v in $(apt-cache showsrc postgresql-15 2>/dev/null | sed -n 's/^Version: //p'); do
        if (cd "$data.tmp" && timeout 300 apt-get source --download-only "postgresql-15=$v" >/dev/null 2>&1); then
            fetched=$v
            break
        fi
        rm -f "$data.tmp"/*
    done
    if [ -z "$fetched" ]; then
        echo "tokbench: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
        rm -rf "$data.tmp"
        exit 0
    fi
    orig=$(ls "$data.tmp"/postgresql-15_*.orig.tar.* 2>/dev/null | head -n1)
    if [ -z "$orig" ] || ! tar -xf "$orig" -C "$data.tmp"; then
        echo "tokbench: skipped (no source tarball in the download)"
        rm -rf "$data.tmp"
        exit 0
    fi
    rm -f "$data.tmp"/*.tar.* "$data.tmp"/*.dsc
    rm -rf "$data"
    mv "$data.tmp" "$data"
    find "$data" -type f -name '*.c' | sort | sed 's|/|\\|g; s|^|Z:|' >"$list.tmp"
    mv "$list.tmp" "$list"
fi
echo "postgresql-15: $(wc -l <"$list") C files"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_tokbench.exe" "Z:${list//\//\\}"
