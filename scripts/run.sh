#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program under Wine with the given arguments
# (under Xvfb when there is no display). Until the editor exists the main program is cordiff.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORLITH_BUILD:-$root/build}

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corlith-ccache}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target cordiff

program="$build/src/tools/diff/cordiff.exe"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    "$root/scripts/wine-prefix.sh" "$build"
    exec xvfb-run -a "$root/scripts/wine-run.sh" "$build" "$program" "$@"
fi
"$root/scripts/wine-prefix.sh" "$build"
exec "$root/scripts/wine-run.sh" "$build" "$program" "$@"
