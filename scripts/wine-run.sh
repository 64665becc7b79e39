#!/usr/bin/env bash
# Runs one Windows program of a build tree under Wine (the ctest emulator).
# Usage: wine-run.sh BUILD_DIR program.exe [args...]
# With COR_WINE_SLOT set, the program runs in a prefix of its own on an X display of its own, so
# that test programs run side by side without sharing registry, folders, clipboard or focus.
BUILD_DIR=$(cd "$1" && pwd); shift
. "$(dirname "$0")/wine-env.sh"
corlith_prefix_ready && [ -L "$WINEPREFIX/dosdevices/k:" ] || "$(dirname "$0")/wine-prefix.sh" "$BUILD_DIR"
xvfb_pid=""
if [ -n "${COR_WINE_SLOT:-}" ] && command -v Xvfb >/dev/null; then
    fdfile=$(mktemp)
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fdfile" </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    if [ -s "$fdfile" ]; then
        export DISPLAY=":$(head -n1 "$fdfile")"
    fi
    rm -f "$fdfile"
fi
wineserver -p </dev/null >/dev/null 2>&1 || true
# Wine's own helper processes (desktop, services) outlive the program and would inherit and hold
# our output pipes open, so the program writes to files that are copied out when it ends.
out=$(mktemp); err=$(mktemp)
finish() {
    rm -f "$out" "$err"
    if [ -n "$xvfb_pid" ]; then
        # The slot's desktop holds this display: end the slot's Wine before the display,
        # and wait for it to go, or the next run of this slot may meet the dying server.
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        kill "$xvfb_pid" 2>/dev/null || true
    fi
}
trap finish EXIT
wine "$@" >"$out" 2>"$err"
rc=$?
cat "$out"
# Wine always notes the missing 32-bit loader on stderr; nothing else is filtered.
grep -v -e 'wine32 is missing' -e 'multiarch needs to be enabled' -e 'dpkg --add-architecture' \
     -e 'apt-get update' -e 'apt-get install wine32' -e '^it looks like' "$err" >&2
exit $rc
