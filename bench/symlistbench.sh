#!/usr/bin/env bash
# The project symbol browser over a real tree (Debian's postgresql-15 sources, fetched into the
# build folder once, or FOLDER when given): the program builds a project of the tree (not
# measured) and times in process the browser's full list, each key typed into its field, keys
# with the "^" or blank switch, and List of all symbols into "SymList.txt". Beside it, in the
# same run: universal-ctags' readtags -l listing every tag of `ctags -R` over the same tree (the
# tags file built first, its build shown but not compared), its output written to a file; best
# of three. universal-ctags is installed when missing; without it the peer is skipped and said.
# Goal: a key within 50 ms, List no slower than readtags -l.
# MAXFILES bounds the files of the project (the first ones found; default: all).
# Usage: symlistbench.sh BUILD_DIR ROOT [FOLDER [MAXFILES]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} MAXFILES=${4:-0}
. "$ROOT/bench/fetchsource.sh"
bench_tree symlistbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree

now() { date +%s.%N; }

run_tree_bench symlistbench "$BUILD_DIR" "$ROOT" "$MAXFILES"

if need ctags universal-ctags && need readtags universal-ctags && ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    t0=$(now)
    (cd "$FOLDER" && ctags -R -f "$work/tags" . ) 2>"$work/ctags.err"
    echo "  ctags -R built its tags in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s (not compared)"
    best=""
    for _ in 1 2 3; do
        t0=$(now)
        readtags -t "$work/tags" -l >"$work/readtags.txt"
        s=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print (b - a) * 1000 }')
        best=$(awk -v a="$best" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    printf "%-44s %8.3f ms  (%d lines, best of 3, one process each)\n" "readtags -l (ctags -R tags)" "$best" \
        "$(wc -l <"$work/readtags.txt")"
else
    echo "readtags -l (ctags -R tags): universal-ctags is not installed and could not be; no figure"
fi
rm -rf "$work/data" "$work/tags" "$work/readtags.txt"
