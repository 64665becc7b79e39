#!/usr/bin/env bash
# Project files end to end in the real corlith4 over a source tree (FOLDER, or Debian's
# postgresql-15 sources fetched into the build folder once), every EVERY-th of its C files
# (".c", ".h"; sorted paths): the files are hard-linked, flattened, into two project folders, and
# bench_projsyncapp drives the program by keys: New Project, Add All, then the first full index
# through Synchronize Files (command 135) and through the idle pass, with the user's input while
# the idle pass runs (a SendMessageTimeout round trip every 100 ms, a typed key's echo). Beside
# it, in the same run, on the same files: ctags -R and gtags (installed when missing; one that
# cannot be is skipped and said). Goal: the first full index at most 0.7x ctags' time, every
# input answered within 50 ms. The program's times start in the running program (Wine's start is
# not in them). The program runs in a Wine prefix of its own (its registry values stay there).
# Usage: projsyncapp.sh BUILD_DIR ROOT [FOLDER [EVERY]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} EVERY=${4:-1}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_projsyncapp.exe"
app="$BUILD_DIR/corlith4.exe"
bench_tree projsyncapp "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
work="$BUILD_DIR/bench-data/projsyncapp"
rm -rf "$work"
mkdir -p "$work/Projects/SYNCA" "$work/Projects/SYNCB" "$work/peers"
printf 'int echo_target;\r\n' >"$work/echo.c"
(cd "$FOLDER" && find . -type f \( -name '*.c' -o -name '*.h' \) | LC_ALL=C sort | awk -v n="$EVERY" 'NR % n == 1 || n <= 1') |
    while IFS= read -r f; do
        flat=$(echo "${f#./}" | tr '/' '_')
        for d in Projects/SYNCA Projects/SYNCB peers; do
            ln "$FOLDER/$f" "$work/$d/$flat" 2>/dev/null || cp "$FOLDER/$f" "$work/$d/$flat"
        done
    done
n=$(ls "$work/peers" | wc -l)
mb=$(du -sb "$work/peers" | awk '{ printf "%.1f", $1 / 1e6 }')
echo "tree $FOLDER: $n C files, $mb MB$([ "$EVERY" -gt 1 ] && echo ", every $EVERY-th")"
cat "$work"/peers/* >/dev/null

now() { date +%s.%N; }
COR_WINE_SLOT=bench-projsyncapp "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$app")" "$(winpath "$work")" 2>"$work/stderr.txt" |
    tee "$work/out.txt"
grep -v 'FS volume label' "$work/stderr.txt" >&2

ctagsSecs=""
if need ctags universal-ctags; then
    t0=$(now)
    (cd "$work/peers" && ctags -R -f "$work/tags" .) 2>/dev/null
    ctagsSecs=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
    printf '%-44s %9.3f s  (%s tags)\n' "ctags -R" "$ctagsSecs" "$(grep -vc '^!' "$work/tags")"
else
    echo "ctags -R: not installed and could not be installed; no figures"
fi
if need gtags global; then
    t0=$(now)
    (cd "$work/peers" && gtags "$work/peers.gtags" 2>/dev/null || (mkdir -p "$work/peers.gtags" && gtags "$work/peers.gtags"))
    printf '%-44s %9.3f s\n' "gtags" "$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')"
else
    echo "gtags: not installed and could not be installed; no figures"
fi
if [ -n "$ctagsSecs" ]; then
    for label in "New Project to the first full index (135)" "New Project to the first full index (idle)"; do
        s=$(grep -F "$label" "$work/out.txt" | head -n1 | cut -c45- | awk '{ print $1 }')
        [ -n "$s" ] && printf 'goal: %s %.3f s, %.2fx ctags -R (at most 0.7x)\n' "$label" "$s" \
            "$(awk -v a="$s" -v b="$ctagsSecs" 'BEGIN { print (b > 0 ? a / b : 0) }')"
    done
fi
