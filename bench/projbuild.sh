#!/usr/bin/env bash
# A full project build of a source tree (Debian's postgresql-15 sources, fetched into the build
# folder once, or FOLDER when given), beside ctags -R and cscope -b -R on the same tree in the
# same run. The program prints each phase's seconds and peak working set; then the whole run as
# the user waits for it (wall time and peak resident memory, Wine's start and Wine's own memory
# taken off: the best of three runs of the program without arguments), the peers' wall time and
# peak resident memory, and the goal: at most ctags' time and a quarter of its memory.
# Then two rows of the synchronisation pass in a run of their own (so that the whole run above
# keeps its meaning): a full build through FSyncProject, and a pass that finds one touched file.
# The peers are installed when missing (universal-ctags, cscope); one that cannot be is skipped
# and said. Without network (or deb-src lines) and without FOLDER it says so and skips.
# Usage: projbuild.sh BUILD_DIR ROOT [FOLDER]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-}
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

echo "tree $FOLDER: $(find "$FOLDER" -type f | wc -l) files"
# Every tool meets the tree in the page cache.
find "$FOLDER" -type f -print0 | xargs -0 cat >/dev/null 2>&1

# Wine's start and Wine's own memory: the program without arguments, best of three.
startSecs="" startMib=""
for _ in 1 2 3; do
    measure "$work/out.txt" "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe"
    startSecs=$(awk -v a="$startSecs" -v b="$secs" 'BEGIN { print (a == "" || b < a) ? b : a }')
    startMib=$(awk -v a="$startMib" -v b="$mib" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
row "Wine's start (taken off)" "$startSecs" "$startMib" "(the program without arguments)"

measure "$work/build.txt" "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" \
    "$(winpath "$work/data")"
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

ctagsSecs="" ctagsMib=""
if need ctags universal-ctags; then
    measure "$work/ctags.out" bash -c 'cd "$1" && exec ctags -R -f "$2" .' _ "$FOLDER" "$work/tags"
    ctagsSecs=$secs ctagsMib=$mib
    row "ctags -R" "$secs" "$mib" "$(grep -vc '^!' "$work/tags") tags ($(ctags --version | head -n 1 | cut -d, -f1))"
else
    echo "ctags -R: not installed and could not be installed; no figures"
fi
if need cscope cscope; then
    measure "$work/cscope.txt" bash -c 'cd "$1" && exec cscope -b -R -f "$2"' _ "$FOLDER" "$work/cscope.out"
    row "cscope -b -R" "$secs" "$mib" "$(stat -c %s "$work/cscope.out" 2>/dev/null || echo 0) bytes of cross-reference"
else
    echo "cscope -b -R: not installed and could not be installed; no figures"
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

# The synchronisation rows: printed by the program, seconds and peak working set each.
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" "$(winpath "$work/syncdata")" sync \
    2> >(grep -v 'wine32\|FS volume label' >&2) || echo "sync rows: the program failed (exit $?)"
rm -rf "$work/data" "$work/syncdata" "$work/tags" "$work/cscope.out"
