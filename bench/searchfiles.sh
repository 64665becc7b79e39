#!/usr/bin/env bash
# Search in files over a project of a real tree (Debian's postgresql-15 sources: /work/trees'
# copy when present, else fetched into the build folder once, or FOLDER), synchronised with its
# word index: the program times SearchFileList, quiet, for an absent word, a rare identifier
# (heap_multi_insert, or RARE), a common one (palloc), "return" (a keyword of C, never indexed), a
# regular expression and a keyword expression, first and median of three. Beside it, in the same
# run and over the same files: ripgrep (`rg -nw`) and GNU grep (`grep -nw`, the project's file
# list handed over by xargs, as `grep -rnw` over the tree would read them), whole processes with
# their output piped, first and median of three, and the lines each found beside ours. The peers
# are installed when missing; one that cannot be is skipped and said. Goal: each repeated word row
# at most 1.5 times rg, every repeated row faster than grep.
# Then Search Project for RARE (methods 0 and 2, the word index used and bypassed; goal at least
# 10x faster with it) and Smart Rename of RENAME (heap_form_tuple) on a copy of the tree beside
# `grep -rlw` with a plain rewrite of the files it names (sed) on a second copy (goal: at most 2.0x).
# Usage: searchfiles.sh BUILD_DIR ROOT [FOLDER [RARE [RENAME]]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} RARE=${4:-heap_multi_insert} RENAME=${5:-heap_form_tuple}
. "$ROOT/bench/fetchsource.sh"
[ -z "$FOLDER" ] && [ -d /work/trees/postgresql/postgresql-15.18 ] && FOLDER=/work/trees/postgresql/postgresql-15.18
exe="$BUILD_DIR/bench/bench_searchfiles.exe"
bench_tree searchfiles "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
work="$BUILD_DIR/bench-data/searchfiles"
rm -rf "$work"
mkdir -p "$work"

now() { date +%s.%N; }

# The program renames RENAME in its project: it works on a copy of the tree, and a second copy
# takes the peer's plain rewrite.
cp -r "$FOLDER" "$work/tree"
cp -r "$FOLDER" "$work/tree2"
FOLDER=$work/tree
files="$work/files.txt" out="$work/out.txt"
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" "$(winpath "$work/data")" \
    "$(winpath "$files")" "$RARE" "$RENAME" 2>"$work/stderr.txt" | tee "$out"
rc=${PIPESTATUS[0]}
if [ "$rc" != 0 ] || [ ! -s "$files" ]; then
    echo "searchfiles: the program failed (exit $rc); the peers are not run"
    exit 0
fi

# peer LABEL COMMAND...: three runs over the file list, output piped; first, median, lines.
peer() {
    local label=$1
    shift
    local t0 s times="" lines=0
    for _ in 1 2 3; do
        t0=$(now)
        lines=$( (cd "$FOLDER" && xargs -a "$files" -d '\n' "$@" 2>/dev/null) | wc -l)
        s=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
        times="$times $s"
    done
    set -- $times
    local med
    med=$(printf "%s\n" "$@" | sort -g | sed -n 2p)
    printf "%-32s first %8.3f s  median %8.3f s  lines=%s\n" "$label" "$1" "$med" "$lines"
    peerMedian=$med
}

ours() { sed -n "s/^searchfiles $1 *first *[0-9.]* s *median *\([0-9.]*\) s.*/\1/p" "$out"; }

haveRg=0
need rg ripgrep && haveRg=1 || echo "rg: not installed and could not be installed; no figures"
declare -A rgMed grepMed
for spec in "absent word|zqxjvwordnotthere|-F" "rare identifier|$RARE|-F" "common identifier|palloc|-F" \
    "keyword (return)|return|-F" "regular expression|pg_[a-z]+_internal|-E"; do
    IFS='|' read -r row pat kind <<<"$spec"
    echo "-- $row ($pat)"
    if [ "$haveRg" = 1 ]; then
        if [ "$kind" = -F ]; then
            peer "rg -nw $pat" rg -nw --no-heading --no-ignore --hidden -F -e "$pat"
        else
            peer "rg -nw $pat" rg -nw --no-heading --no-ignore --hidden -e "$pat"
        fi
        rgMed[$row]=$peerMedian
    fi
    peer "grep -nw $pat" grep -nwH "$kind" -e "$pat"
    grepMed[$row]=$peerMedian
done

echo "goals (medians):"
for row in "absent word" "rare identifier" "common identifier" "keyword (return)" "regular expression"; do
    o=$(ours "$row")
    [ -z "$o" ] && continue
    g=${grepMed[$row]:-}
    r=${rgMed[$row]:-}
    awk -v row="$row" -v o="$o" -v g="$g" -v r="$r" 'BEGIN {
        s = sprintf("  %-20s ours %.3f s", row, o)
        if (r != "") s = s sprintf("; %.2fx rg", o / r)
        if (g != "") s = s sprintf("; %.2fx grep", o / g)
        word = row != "regular expression"
        if (word && r != "") s = s sprintf(" (<= 1.5x rg: %s", o <= 1.5 * r ? "met" : "not met") (g != "" ? "," : ")")
        if (g != "") s = s sprintf(" %sfaster than grep: %s)", (word && r != "") ? " " : " (", o < g ? "met" : "not met")
        print s }'
done
renameSecs=$(sed -n 's/^searchfiles smart rename *\([0-9.]*\) s.*/\1/p' "$out")
t0=$(now)
(cd "$work/tree2" && grep -rlw -- "$RENAME" . | xargs -r -d '\n' sed -i -E "s/\b$RENAME\b/${RENAME}_renamed/g")
peerRename=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
printf "%-32s %8.3f s  (%d files)\n" "grep -rlw and sed -i $RENAME" "$peerRename" \
    "$(grep -rlw -- "${RENAME}_renamed" "$work/tree2" | wc -l)"
if [ -n "$renameSecs" ]; then
    awk -v o="$renameSecs" -v p="$peerRename" 'BEGIN { printf "goal: smart rename %.3f s at most 2.0x grep and sed %.3f s (%.2fx): %s\n",
        o, p, o / p, o <= 2 * p ? "met" : "not met" }'
fi
rm -rf "$work/data" "$work/tree" "$work/tree2"
