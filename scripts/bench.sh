#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; each prints its own figures.
# Usage: scripts/bench.sh [name...]   (names: the bench/*.cpp and bench/*.sh without extension)
# The pattern benchmarks read a sample made once in the build folder: the repository's sources
# joined, repeated to about 8 MB.
set -euo pipefail
. "$(dirname "$0")/build-env.sh"
corlith_build

sample="$build/bench-data/sources.txt"
make_sample() {
    [ -s "$sample" ] && return
    mkdir -p "$(dirname "$sample")"
    local once="$sample.once"
    find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 cat >"$once"
    : >"$sample.tmp"
    while [ "$(stat -c %s "$sample.tmp")" -lt 8000000 ]; do cat "$once" >>"$sample.tmp"; done
    rm -f "$once"
    mv "$sample.tmp" "$sample"
}
winpath_of() { echo "Z:${1//\//\\}"; }

want=" $* "
for f in "$root"/bench/*.cpp "$root"/bench/*.sh; do
    [ -e "$f" ] || continue
    n=$(basename "${f%.*}")
    [ "$#" -eq 0 ] || [[ "$want" == *" $n "* ]] || continue
    echo "== $n"
    case "$n" in
        rexbench)
            make_sample
            "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_rexbench.exe" "$(winpath_of "$sample")" ;;
        rexgrep)
            make_sample
            bash "$f" "$build" "$sample" ;;
        xmlbench)
            # The same file read by libxml2's xmllint (tree built, nothing printed), when installed.
            xml="$build/bench-data/settings.xml"
            mkdir -p "$(dirname "$xml")"
            "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_xmlbench.exe" "$(winpath_of "$xml")"
            if command -v xmllint >/dev/null; then
                mb=$(awk -v b="$(stat -c %s "$xml")" 'BEGIN { printf "%.2f", b / 1048576 }')
                t0=$(date +%s.%N)
                for _ in 1 2 3 4 5; do xmllint --noout "$xml"; done
                t1=$(date +%s.%N)
                awk -v s="$(echo "$t1 - $t0" | bc)" -v mb="$mb" \
                    'BEGIN { printf "xmllint --noout (Linux): %.1f ms per file, %.1f MB/s\n", s * 200, mb * 5 / s }'
            else
                echo "xmllint --noout (Linux): not installed"
            fi ;;
        startbench|externbench)
            "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_$n.exe" "$(winpath_of "$build/corlith4.exe")" ;;
        cordiffsteps)
            ;;   # bench/cordiff.sh runs it on its pairs
        fetchsource)
            ;;   # sourced by the benchmarks over Debian source trees
        tokbench|parcbench|parse|projbench|projbuild|projreindex|tixbench|lookbench|refbench|xrefcmp|symlistbench|autocompbench|contextbench)
            # The program needs the fetched sources: the script runs it.
            case "$f" in *.sh) bash "$f" "$build" "$root" ;; esac ;;
        *)
            case "$f" in
                *.cpp) "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_$n.exe" ;;
                *.sh) bash "$f" "$build" "$root" ;;
            esac ;;
    esac
done
