#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; each prints its own figures.
# Usage: scripts/bench.sh [name...]   (names: the bench/*.cpp and bench/*.sh without extension)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORLITH_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
"$root/scripts/wine-prefix.sh" "$build"
want=" $* "
for f in "$root"/bench/*.cpp "$root"/bench/*.sh; do
    [ -e "$f" ] || continue
    n=$(basename "${f%.*}")
    [ "$#" -eq 0 ] || [[ "$want" == *" $n "* ]] || continue
    echo "== $n"
    case "$f" in
        *.cpp) "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_$n.exe" ;;
        *.sh) bash "$f" "$build" "$root" ;;
    esac
done
