#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
# Usage: scripts/test.sh [ctest arguments...]   (CORLITH_BUILD picks the build folder)
# The Wine prefix is made by the tests' own set-up step (wine_prefix), before any program runs.
set -euo pipefail
. "$(dirname "$0")/build-env.sh"
corlith_build

xvfb_pid=""
cleanup() {
    BUILD_DIR="$build" bash -c '. "$0"; wineserver -k 2>/dev/null || true' "$root/scripts/wine-env.sh"
    # Each test program's own prefix has a wineserver of its own.
    for slot in "$build"/wine/slots/*/prefix; do
        [ -d "$slot" ] && WINEPREFIX="$slot" wineserver -k 2>/dev/null || true
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    fdfile=$(mktemp)
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fdfile" </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
