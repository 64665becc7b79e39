#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program under Wine with the given arguments
# (under Xvfb when there is no display). Until the editor exists the main program is cordiff.
# wine-run.sh makes the build's Wine prefix when it is not there yet.
set -euo pipefail
. "$(dirname "$0")/build-env.sh"
corlith_build cordiff

program="$build/src/tools/diff/cordiff.exe"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a "$root/scripts/wine-run.sh" "$build" "$program" "$@"
fi
exec "$root/scripts/wine-run.sh" "$build" "$program" "$@"
