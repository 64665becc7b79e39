#!/usr/bin/env bash
# Makes the Wine prefix of a build tree once (fonts and replacements included) and leaves a
# persistent wineserver running for it. Usage: wine-prefix.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
. "$(dirname "$0")/wine-env.sh"

stamp="$WINEPREFIX/.corlith-ready"
mkdir -p "$HOME/Documents"
if [ ! -f "$stamp" ]; then
    # Another process may be making it right now: one maker at a time.
    exec 9>"$BUILD_DIR/wine/.lock"
    flock 9
    if [ ! -f "$stamp" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
        fonts="$WINEPREFIX/drive_c/windows/Fonts"
        mkdir -p "$fonts"
        cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
        {
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Consolas" /d "DejaVu Sans Mono" /f
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "Segoe UI" /d "Tahoma" /f
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
        } >/dev/null 2>&1 || true
        wineserver -w || true
        # The first programs after a new prefix would otherwise race Wine's own first-run update
        # (registry keys and user folders half made): finish it now.
        wineboot -u >/dev/null 2>&1 </dev/null || true
        wineserver -w || true
        wine cmd /c exit >/dev/null 2>&1 </dev/null || true
        wineserver -w || true
        touch "$stamp"
    fi
    exec 9>&-
fi
wineserver -p >/dev/null 2>&1 </dev/null || true
