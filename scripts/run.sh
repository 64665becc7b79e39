#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor corlith4 under Wine with the given
# arguments (files to open, options), under Xvfb when there is no display.
# wine-run.sh makes the build's Wine prefix when it is not there yet.
set -euo pipefail
. "$(dirname "$0")/build-env.sh"
corlith_build corlith4

program="$build/corlith4.exe"
# Absolute Linux paths reach the program as the Windows paths Wine gives them (drive Z:).
args=()
for a in "$@"; do
    if [[ "$a" == /* ]]; then a="Z:${a//\//\\}"; fi
    args+=("$a")
done
set -- "${args[@]+"${args[@]}"}"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-run.sh" "$build" "$program" "$@"
fi
exec "$root/scripts/wine-run.sh" "$build" "$program" "$@"
