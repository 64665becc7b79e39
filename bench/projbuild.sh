#!/usr/bin/env bash
# A full project build of a source tree (Debian's postgresql-15 sources, fetched into the build
# folder once, or FOLDER when given), beside ctags -R, cscope -b -R, cscope -b -q -R and gtags on
# the same tree in the same run. The program prints each phase's seconds and peak working set;
# then the whole run as the user waits for it (wall time and peak resident memory, Wine's start
# and Wine's own memory taken off: the best of three runs of the program without arguments), the
# peers' wall time and peak resident memory, and the goals: the first index (create, add, parse
# and merge, flush) at most ctags' time (0.7x the stretch), a quarter of its memory; the rebuild
# and the re-index at most 0.3x the first index (the program's rows); seconds per MB; and the
# parse alone of each language's files (C, C++, Java, C#) at least ctags' whole-run MB/s on the
# same files.
# EVERY (a number, or several joined by commas, as "16,4,1") builds every EVERY-th file of the
# tree (sorted paths, hard links in the build folder) in place of all; with several, each is run
# in turn and a last row sets their seconds per MB side by side (linear growth: within 1.3x).
# Then the rows of the synchronisation pass in a run of their own (so that the whole run above
# keeps its meaning): a full build through FSyncProject, a pass that finds one touched file, and
# a first index in which every 50th file is merged a second time right after its first (its
# deletes among held inserts), beside the plain first index.
# The peers are installed when missing (universal-ctags, cscope, global); one that cannot be is
# skipped and said. Without network (or deb-src lines) and without FOLDER it says so and skips.
# Usage: projbuild.sh BUILD_DIR ROOT [FOLDER [EVERY]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} EVERY=${4:-1}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_projbuild.exe"
bench_tree projbuild "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
work="$BUILD_DIR/bench-data/projbuild"
rm -rf "$work"
mkdir -p "$work"

# measure OUT COMMAND...: runs it with its output in OUT; sets secs and mib (peak resident).
secs=0 mib=0 rc=0
measure() {
    local out=$1
    shift
    /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >"$out" 2>"$work/stderr.txt"
    rc=$?
    local kib
    # GNU time puts "Command exited with non-zero status N" first.
    read -r secs kib < <(tail -n 1 "$work/time.txt")
    mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
}

row() { printf '%-34s %9.3f s %9.1f MiB peak  %s\n' "$1" "$2" "$3" "$4"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# subset_tree N: sets sub to a tree of every N-th file of FOLDER (sorted paths), made once in the
# build folder of hard links (copies where links cannot be made); N = 1 is FOLDER itself.
subset_tree() {
    local n=$1
    sub=$FOLDER
    [ "$n" -le 1 ] && return 0
    sub="$BUILD_DIR/bench-data/subsets/$(basename "$FOLDER")-every-$n"
    [ -e "$sub.done" ] && [ "$(cat "$sub.done")" = "$FOLDER" ] && return 0
    rm -rf "$sub" "$sub.done"
    mkdir -p "$sub"
    (cd "$FOLDER" && find . -type f | LC_ALL=C sort | awk -v n="$n" 'NR % n == 1') | while IFS= read -r f; do
        mkdir -p "$sub/$(dirname "$f")"
        ln "$FOLDER/$f" "$sub/$f" 2>/dev/null || cp "$FOLDER/$f" "$sub/$f"
    done
    echo "$FOLDER" >"$sub.done"
}

# Wine's start and Wine's own memory: the program without arguments, best of three.
startSecs="" startMib=""
for _ in 1 2 3; do
    measure "$work/out.txt" "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe"
    startSecs=$(awk -v a="$startSecs" -v b="$secs" 'BEGIN { print (a == "" || b < a) ? b : a }')
    startMib=$(awk -v a="$startMib" -v b="$mib" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

growth=""
for n in ${EVERY//,/ }; do
tree=$FOLDER
subset_tree "$n"
tree=$sub
mb=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.1f", s / 1e6 }')
echo "tree $tree: $(find "$tree" -type f | wc -l) files, $mb MB$([ "$n" -gt 1 ] && echo ", every $n-th file of $FOLDER")"
# Every tool meets the tree in the page cache.
find "$tree" -type f -print0 | xargs -0 cat >/dev/null 2>&1
row "Wine's start (taken off)" "$startSecs" "$startMib" "(the program without arguments)"

lists="$work/lists"
rm -rf "$lists"
mkdir -p "$lists"
measure "$work/build.txt" "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$tree")" \
    "$(winpath "$work/data")" "--lists=$(winpath "$lists")"
buildRc=$rc
cat "$work/build.txt"
grep -v 'FS volume label' "$work/stderr.txt" >&2
oursSecs=$(awk -v s="$secs" -v s0="$startSecs" 'BEGIN { d = s - s0; printf "%.3f", d < 0 ? 0 : d }')
oursMib=$(awk -v m="$mib" -v m0="$startMib" 'BEGIN { d = m - m0; printf "%.1f", d < 0 ? 0 : d }')
full=1
if [ "$buildRc" = 0 ]; then
    row "whole run (less Wine's start)" "$oursSecs" "$oursMib" "(wall $secs s, peak $mib MiB)"
else
    full=0
    failed=$(sed -n 's/.*not a full build: \(.*\) failed).*/\1 failed/p' "$work/build.txt")
    echo "whole run (less Wine's start)      not a full build: ${failed:-the program failed (exit $buildRc)};" \
        "what ran: $oursSecs s, $oursMib MiB peak (wall $secs s, peak $mib MiB)"
fi
firstSecs=$(awk '$1 == "first" && $2 == "index" { print $3 }' "$work/build.txt")

ctagsSecs="" ctagsMib=""
if need ctags universal-ctags; then
    measure "$work/ctags.out" bash -c 'cd "$1" && exec ctags -R -f "$2" .' _ "$tree" "$work/tags"
    ctagsSecs=$secs ctagsMib=$mib
    row "ctags -R" "$secs" "$mib" "$(grep -vc '^!' "$work/tags") tags ($(ctags --version | head -n 1 | cut -d, -f1))"
else
    echo "ctags -R: not installed and could not be installed; no figures"
fi
cscopeSecs="" gtagsSecs=""
if need cscope cscope; then
    measure "$work/cscope.txt" bash -c 'cd "$1" && exec cscope -b -R -f "$2"' _ "$tree" "$work/cscope.out"
    row "cscope -b -R" "$secs" "$mib" "$(stat -c %s "$work/cscope.out" 2>/dev/null || echo 0) bytes of cross-reference"
    rm -f "$work/cscope.out"
    measure "$work/cscope.txt" bash -c 'cd "$1" && exec cscope -b -q -R -f "$2"' _ "$tree" "$work/cscope.out"
    cscopeSecs=$secs
    row "cscope -b -q -R" "$secs" "$mib" "$(cat "$work"/cscope.out* 2>/dev/null | wc -c) bytes of cross-reference and inverted index"
    rm -f "$work"/cscope.out*
else
    echo "cscope -b -R: not installed and could not be installed; no figures"
fi
if need gtags global; then
    rm -rf "$work/gtags"
    mkdir -p "$work/gtags"
    measure "$work/gtags.txt" bash -c 'cd "$1" && exec gtags "$2"' _ "$tree" "$work/gtags"
    gtagsSecs=$secs
    row "gtags" "$secs" "$mib" "$(cat "$work"/gtags/G* 2>/dev/null | wc -c) bytes of tag files"
    rm -rf "$work/gtags"
else
    echo "gtags: not installed and could not be installed; no figures"
fi

if [ -z "$ctagsSecs" ]; then
    echo "goal (at most ctags' time, a quarter of its memory): not judged, no ctags figures"
elif [ "$full" = 0 ]; then
    echo "goal (at most ctags' time, $ctagsSecs s; a quarter of its memory, $(awk -v m="$ctagsMib" \
        'BEGIN { printf "%.1f", m / 4 }') MiB): not judged, not a full build"
else
    awk -v s="$oursSecs" -v m="$oursMib" -v cs="$ctagsSecs" -v cm="$ctagsMib" 'BEGIN {
        printf "goal: time %.3f s against ctags %.3f s: %s; memory %.1f MiB against a quarter of ctags %.1f MiB: %s\n",
            s, cs, (s <= cs ? "met" : "not met"), m, cm / 4, (m <= cm / 4 ? "met" : "not met") }'
fi
if [ -n "$ctagsSecs" ] && [ -n "$firstSecs" ]; then
    # Goal 1: the first index beside ctags (and gtags, cscope -b -q); goal 3: its seconds per MB and
    # the whole run's peak beside ctags'.
    printf 'goal 1: first index %.3f s, %sx ctags -R %.3f s (at most 1.0x: %s; stretch 0.7x: %s)%s%s\n' \
        "$firstSecs" "$(ratio "$firstSecs" "$ctagsSecs")" "$ctagsSecs" \
        "$(awk -v a="$firstSecs" -v b="$ctagsSecs" 'BEGIN { print a <= b ? "met" : "not met" }')" \
        "$(awk -v a="$firstSecs" -v b="$ctagsSecs" 'BEGIN { print a <= 0.7 * b ? "met" : "not met" }')" \
        "${gtagsSecs:+; ${gtagsSecs} s gtags ($(ratio "$firstSecs" "$gtagsSecs")x)}" \
        "${cscopeSecs:+; ${cscopeSecs} s cscope -b -q ($(ratio "$firstSecs" "$cscopeSecs")x)}"
    spm=$(awk -v s="$firstSecs" -v mb="$mb" 'BEGIN { printf "%.4f", (mb > 0 ? s / mb : 0) }')
    printf 'goal 3: first index %s s/MB (%s MB; ctags -R %s s/MB); peak %.1f MiB, %sx ctags -R %.1f MiB (at most 0.25x: %s)\n' \
        "$spm" "$mb" "$(awk -v s="$ctagsSecs" -v mb="$mb" 'BEGIN { printf "%.4f", (mb > 0 ? s / mb : 0) }')" \
        "$oursMib" "$(ratio "$oursMib" "$ctagsMib")" "$ctagsMib" \
        "$(awk -v a="$oursMib" -v b="$ctagsMib" 'BEGIN { print a <= 0.25 * b ? "met" : "not met" }')"
    growth="$growth $n:$spm"
fi
# Goal 4: each language's parse alone against ctags' whole run over the same files.
if [ -n "$ctagsSecs" ]; then
    for lang in C C++ Java 'C#'; do
        list="$lists/$lang.txt"
        [ -s "$list" ] || continue
        line=$(grep -F "  parse $lang " "$work/build.txt" | head -n 1)
        oursMbs=$(awk '{ print $(NF - 1) }' <<<"$line")
        langMb=$(awk '{ print $(NF - 3) }' <<<"$line")
        measure "$work/ctags-lang.out" bash -c 'cd "$1" && exec ctags -L "$2" -f "$3"' _ "$tree" "$list" "$work/tags-lang"
        ctagsMbs=$(awk -v mb="$langMb" -v s="$secs" 'BEGIN { printf "%.2f", (s > 0 ? mb / s : 0) }')
        printf 'goal 4: parse %s %s MB/s, %sx ctags -R %s MB/s on the same %s MB (%s s; at least 1.0x: %s)\n' \
            "$lang" "$oursMbs" "$(ratio "$oursMbs" "$ctagsMbs")" "$ctagsMbs" "$langMb" "$secs" \
            "$(awk -v a="$oursMbs" -v b="$ctagsMbs" 'BEGIN { print (a >= b ? "met" : "not met") }')"
        rm -f "$work/tags-lang"
    done
fi
rm -rf "$work/data" "$work/tags"
done
if [ "$(wc -w <<<"$growth")" -gt 1 ]; then
    awk -v g="$growth" 'BEGIN {
        n = split(g, parts, " "); lo = 0; hi = 0; text = ""
        for (i = 1; i <= n; i++) {
            split(parts[i], kv, ":"); v = kv[2] + 0
            if (lo == 0 || v < lo) lo = v
            if (v > hi) hi = v
            text = text sprintf("%severy %s: %s s/MB", (i > 1 ? ", " : ""), kv[1], kv[2])
        }
        printf "goal 3: linear growth %s; %.2fx from least to most (within 1.3x: %s)\n", text, (lo > 0 ? hi / lo : 0),
            (lo > 0 && hi <= 1.3 * lo) ? "met" : "not met" }'
fi

# The synchronisation rows: printed by the program, seconds and peak working set each.
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$tree")" "$(winpath "$work/syncdata")" sync \
    >"$work/sync.txt" 2> >(grep -v 'wine32\|FS volume label' >&2) || echo "sync rows: the program failed (exit $?)"
cat "$work/sync.txt"
# A first index whose files are merged again midway beside the plain one (the last tree's).
againSecs=$(awk '$1 == "first" && $3 == "1" && $6 == "again" { print $7 }' "$work/sync.txt")
if [ -n "$againSecs" ] && [ -n "${firstSecs:-}" ]; then
    printf 'first index with 1 in 50 files merged again: %.3f s, %sx the plain first index %.3f s\n' \
        "$againSecs" "$(ratio "$againSecs" "$firstSecs")" "$firstSecs"
fi
rm -rf "$work/data" "$work/syncdata" "$work/tags" "$work/cscope.out"
