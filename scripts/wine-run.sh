#!/usr/bin/env bash
# Runs one Windows program of a build tree under Wine (the ctest emulator).
# Usage: wine-run.sh BUILD_DIR program.exe [args...]
BUILD_DIR=$(cd "$1" && pwd); shift
. "$(dirname "$0")/wine-env.sh"
[ -f "$WINEPREFIX/.corlith-ready" ] || "$(dirname "$0")/wine-prefix.sh" "$BUILD_DIR"
# A server started by the program itself would inherit our output pipes and hold them open.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Wine always notes the missing 32-bit loader on stderr; nothing else is filtered.
exec wine "$@" 2> >(grep -v -e 'wine32 is missing' -e 'multiarch needs to be enabled' \
                      -e 'dpkg --add-architecture' -e 'apt-get update' -e 'apt-get install wine32' -e '^it looks like' >&2)
