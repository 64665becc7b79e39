#!/usr/bin/env bash
# Runs one Windows program of a build tree under Wine (the ctest emulator).
# Usage: wine-run.sh BUILD_DIR program.exe [args...]
BUILD_DIR=$(cd "$1" && pwd); shift
. "$(dirname "$0")/wine-env.sh"
[ -f "$WINEPREFIX/.corlith-ready" ] || "$(dirname "$0")/wine-prefix.sh" "$BUILD_DIR"
wineserver -p </dev/null >/dev/null 2>&1 || true
# Wine's own helper processes (desktop, services) outlive the program and would inherit and hold
# our output pipes open, so the program writes to files that are copied out when it ends.
out=$(mktemp); err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
rc=$?
cat "$out"
# Wine always notes the missing 32-bit loader on stderr; nothing else is filtered.
grep -v -e 'wine32 is missing' -e 'multiarch needs to be enabled' -e 'dpkg --add-architecture' \
     -e 'apt-get update' -e 'apt-get install wine32' -e '^it looks like' "$err" >&2
exit $rc
