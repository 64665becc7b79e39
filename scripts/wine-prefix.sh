#!/usr/bin/env bash
# Makes the Wine prefix of a build tree once (fonts and replacements included) and leaves a
# persistent wineserver running for it. Usage: wine-prefix.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
slot=${COR_WINE_SLOT:-}
unset COR_WINE_SLOT
. "$(dirname "$0")/wine-env.sh"

# A spare drive for tests that take a drive away: K: shows the prefix's folder drive_k, and a
# test unmounts it by renaming that folder.
spare_drive() {
    mkdir -p "$WINEPREFIX/drive_k" "$WINEPREFIX/dosdevices"
    [ -L "$WINEPREFIX/dosdevices/k:" ] || ln -sfn ../drive_k "$WINEPREFIX/dosdevices/k:"
}

stamp="$WINEPREFIX/.corlith-ready"
mkdir -p "$HOME/Documents"
if ! corlith_prefix_ready; then
    # Another process may be making it right now: one maker at a time.
    mkdir -p "$BUILD_DIR/wine"
    exec 9>"$BUILD_DIR/wine/.lock"
    flock 9
    if ! corlith_prefix_ready; then
        # An older prefix's persistent server would outlive its folder.
        [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
        fonts="$WINEPREFIX/drive_c/windows/Fonts"
        mkdir -p "$fonts"
        cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
        # Text in Chinese, Japanese or Korean: GDI draws a glyph the selected font lacks from
        # the fonts linked to its face, so every face the editor and its dialogs use links to
        # a CJK font of the system.
        cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
        [ -f "$cjk" ] && cp -n "$cjk" "$fonts/"
        {
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Consolas" /d "DejaVu Sans Mono" /f
            wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "Segoe UI" /d "Tahoma" /f
            if [ -f "$fonts/wqy-microhei.ttc" ]; then
                for face in "Consolas" "Courier New" "Liberation Mono" "DejaVu Sans Mono" "Tahoma" "Segoe UI" \
                            "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Arial" "DejaVu Sans" \
                            "Liberation Sans" "Lucida Console"; do
                    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
                        /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f
                done
            fi
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
            # Without a window manager the X11 driver would wait for one on every show and hide.
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
        } >/dev/null 2>&1 || true
        wineserver -w || true
        # The first programs after a new prefix would otherwise race Wine's own first-run update
        # (registry keys and user folders half made): finish it now.
        wineboot -u >/dev/null 2>&1 </dev/null || true
        wineserver -w || true
        wine cmd /c exit >/dev/null 2>&1 </dev/null || true
        wineserver -w || true
        echo "$CORLITH_PREFIX_VERSION" >"$stamp"
    fi
    exec 9>&-
fi
if [ -z "$slot" ]; then
    spare_drive
    wineserver -p >/dev/null 2>&1 </dev/null || true
    exit 0
fi

# A test program's own prefix: a copy of the one above whose files are hard links (Wine only
# reads them), with registry files and user folders of its own.
base="$WINEPREFIX"
base_home="$HOME"
export COR_WINE_SLOT="$slot"
. "$(dirname "$0")/wine-env.sh"
if ! corlith_prefix_ready; then
    slot_dir=$(dirname "$WINEPREFIX")
    mkdir -p "$slot_dir"
    exec 9>"$slot_dir/.lock"
    flock 9
    if ! corlith_prefix_ready; then
        [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }
        rm -rf "$WINEPREFIX" "$HOME"
        mkdir -p "$HOME/Documents"
        cp -al "$base" "$WINEPREFIX"
        # What Wine may rewrite in place is copied, not linked.
        rm -rf "$WINEPREFIX/.corlith-ready" "$WINEPREFIX"/*.reg "$WINEPREFIX/drive_c/users" \
               "$WINEPREFIX"/drive_c/windows/*.ini
        cp "$base"/*.reg "$WINEPREFIX/"
        cp "$base"/drive_c/windows/*.ini "$WINEPREFIX/drive_c/windows/" 2>/dev/null || true
        # Not the temporary files a killed run left in the build's prefix (swap files of gigabytes,
        # copied once for every program otherwise).
        (cd "$base/drive_c" && tar -cf - --exclude='users/*/Temp/*' users) | (cd "$WINEPREFIX/drive_c" && tar -xf -)
        # The user folders link into the build's HOME: point them at this program's.
        find "$WINEPREFIX/drive_c/users" -maxdepth 2 -type l | while read -r link; do
            target=$(readlink "$link")
            case "$target" in
                "$base_home"*)
                    rel=${target#"$base_home"}
                    mkdir -p "$HOME$rel"
                    ln -sfn "$HOME$rel" "$link" ;;
            esac
        done
        echo "$CORLITH_PREFIX_VERSION" >"$WINEPREFIX/.corlith-ready"
    fi
    exec 9>&-
fi
spare_drive
wineserver -p >/dev/null 2>&1 </dev/null || true
