#!/usr/bin/env bash
# Every reference of a common name over a real tree (Debian's postgresql-15 sources, fetched into
# the build folder once, or FOLDER; palloc, or NAME): the program builds a project of the tree and
# times, in process, the reference search with and without the reference check. Beside it, in the
# same run and for the same name: cscope (`cscope -q -d -L -0 NAME`, its cross-reference and
# inverted index built first) and GNU global (`global -rx NAME`, the gtags index built first),
# each as a user runs it, one process timed from its start to the end of its output (best of
# three). Their indexes hold the project's files; their builds are not timed. The peers are
# installed when missing; one that cannot be is skipped and said. Then the lines each found,
# set beside the plain search's, and the whole run's wall time with Wine's start taken off.
# MAXFILES bounds the files of the project (the first ones found; default: all). The program also
# times the References relation of NAME, a Calls tree three levels deep from CALLS (default
# heap_insert) and an index name search for NAME; the peers have no rows beside those.
# Every search is the full reference search with the project's word index warm; rows marked
# "index bypassed" read every file. 32 function names at spread reference counts are each
# searched in process and beside cscope, one process each, and the median of the ratios printed
# (goal: under 1.0x). EVERYNTH (environment) keeps every Nth file of the tree only, the small
# tree of the rows (e.g. EVERYNTH=30 MAXFILES=60 gives 60 files spread over postgresql-15).
# Usage: refbench.sh BUILD_DIR ROOT [FOLDER [NAME [MAXFILES [CALLS]]]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} NAME=${4:-palloc} MAXFILES=${5:-0} CALLS=${6:-heap_insert}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_refbench.exe"
bench_tree refbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
work="$BUILD_DIR/bench-data/refbench"
rm -rf "$work"
mkdir -p "$work"

now() { date +%s.%N; }

wine_start "$ROOT" "$BUILD_DIR" "$exe"

files="$work/files.txt" refs="$work/refs.txt" out="$work/out.txt" names="$work/names.txt"
t0=$(now)
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" "$(winpath "$work/data")" "$NAME" \
    "$(winpath "$files")" "$(winpath "$refs")" "$MAXFILES" "$CALLS" "$(winpath "$names")" 2>"$work/stderr.txt" | tee "$out"
rc=${PIPESTATUS[0]}
grep -v 'FS volume label' "$work/stderr.txt" >&2
wall=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
awk -v w="$wall" -v s="$startSecs" 'BEGIN { d = w - s; printf "%-44s %8.3f s  (wall %.3f s, Wine'"'"'s start %.3f s taken off)\n",
    "whole run, build included", d < 0 ? 0 : d, w, s }'
if [ "$rc" != 0 ] || [ ! -s "$files" ]; then
    echo "refbench: the program failed (exit $rc); the peers are not run"
    exit 0
fi

# best LABEL FILE COMMAND...: the command run three times with its output into FILE; the best
# time and the lines of output.
best() {
    local label=$1 file=$2
    shift 2
    local b="" t0 s
    for _ in 1 2 3; do
        t0=$(now)
        "$@" >"$file" 2>/dev/null
        s=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
        b=$(awk -v a="$b" -v c="$s" 'BEGIN { print (a == "" || c < a) ? c : a }')
    done
    printf "%-44s %8.3f s  (%d lines, best of three, one process each)\n" "$label" "$b" "$(wc -l <"$file")"
    bestSecs=$b
}

# overlap LABEL FILE: the peer's (file, line) pairs against the plain search's.
overlap() {
    awk -F'\t' -v label="$1" '
        FNR == NR { if ($1 == "plain") ours[$2 "\t" $3] = 1; next }
        { both += ($0 in ours); theirs[$0] = 1 }
        END {
            for (k in theirs) nTheirs++
            for (k in ours) { nOurs++; if (!(k in theirs)) onlyOurs++ }
            printf "  %s: %d lines, %d of them found by the plain search; %d found only by the plain search\n",
                label, nTheirs, both, onlyOurs
        }' "$refs" "$2"
}

cscopeSecs=""
if need cscope cscope; then
    t0=$(now)
    if (cd "$FOLDER" && cscope -b -q -k -i "$files" -f "$work/cscope.out") 2>"$work/cscope.err"; then
        echo "  cscope cross-reference built in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s (not timed in the rows)"
        (cd "$FOLDER" && best "cscope -q -d -L -0 $NAME" "$work/cscope.txt" cscope -q -d -f "$work/cscope.out" -L -0 "$NAME"
         echo "$bestSecs" >"$work/cscope.secs")
        cscopeSecs=$(cat "$work/cscope.secs")
        awk '{ print $1 "\t" $3 }' "$work/cscope.txt" | sort -u >"$work/cscope.pairs"
    else
        echo "cscope -q -d -L -0: cscope -b failed ($(head -n 1 "$work/cscope.err")); no figures"
    fi
else
    echo "cscope -q -d -L -0: not installed and could not be installed; no figures"
fi
if need global global; then
    mkdir -p "$work/gtags"
    t0=$(now)
    if (cd "$FOLDER" && gtags -q -f "$files" "$work/gtags") 2>"$work/gtags.err"; then
        echo "  gtags index built in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s (not timed in the rows)"
        (cd "$FOLDER" && export GTAGSROOT="$FOLDER" GTAGSDBPATH="$work/gtags" &&
            best "global -rx $NAME" "$work/global.txt" global -rx "$NAME")
        awk '{ f = $3; sub(/^\.\//, "", f); print f "\t" $2 }' "$work/global.txt" | sort -u >"$work/global.pairs"
    else
        echo "global -rx: gtags failed ($(head -n 1 "$work/gtags.err")); no figures"
    fi
else
    echo "global -rx: not installed and could not be installed; no figures"
fi

# The 32 names: cscope once per name (one process each, its index built above and not timed),
# each name's ratio of our seconds to cscope's, and the median.
if [ -n "$cscopeSecs" ] && [ -s "$names" ]; then
    : >"$work/ratios.txt"
    while IFS=$'\t' read -r nm secs nrefs nwords; do
        t0=$(now)
        (cd "$FOLDER" && cscope -q -d -f "$work/cscope.out" -L -0 "$nm" >/dev/null 2>&1)
        c=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
        awk -v o="$secs" -v c="$c" 'BEGIN { printf "%.4f\n", (c > 0 ? o / c : 0) }' >>"$work/ratios.txt"
    done <"$names"
    sort -g "$work/ratios.txt" >"$work/ratios.sorted"
    median=$(awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }' "$work/ratios.sorted")
    printf "%-44s %8.3fx (%d names; ours over cscope -q -d -L -0, one process each)\n" \
        "32 names, median ratio to cscope" "${median:-0}" "$(wc -l <"$work/ratios.sorted")"
    awk -v m="$median" 'BEGIN { printf "goal: 32 names, median under 1.0x cscope: %s\n", (m != "" && m < 1.0) ? "met" : "not met" }'
else
    echo "32 names beside cscope: not run (no cscope index or no names)"
fi

echo "lines beside the plain search's (a file and a line each):"
[ -s "$work/cscope.pairs" ] && overlap "cscope -L -0" "$work/cscope.pairs"
[ -s "$work/global.pairs" ] && overlap "global -rx" "$work/global.pairs"

checkedSecs=$(sed -n 's/^references, reference check on  *\([0-9.]*\) s.*/\1/p' "$out" | head -n 1)
if [ -n "$cscopeSecs" ] && [ -n "$checkedSecs" ]; then
    awk -v o="$checkedSecs" -v c="$cscopeSecs" 'BEGIN {
        printf "goal: reference check on %.3f s against half of cscope'"'"'s %.3f s (%.3f s): %s\n", o, c, c / 2,
            o <= c / 2 ? "met" : "not met" }'
else
    echo "goal (half of cscope's time): not judged"
fi
rm -rf "$work/gtags" "$work/cscope.out"* "$work/data"
