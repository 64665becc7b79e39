# Sourced: the Wine environment of one build tree. Needs BUILD_DIR (absolute).
# The prefix and HOME live inside the build tree so that clones never share a Documents folder.
# With COR_WINE_SLOT set (each test program has its own), the program gets a prefix and HOME of its
# own, cloned from the build's prefix, so test programs that keep registry keys, user folders and
# the log can run side by side.
if [ -n "${COR_WINE_SLOT:-}" ]; then
    WINE_BASE_PREFIX="$BUILD_DIR/wine/prefix"
    export WINEPREFIX="$BUILD_DIR/wine/slots/$COR_WINE_SLOT/prefix"
    export HOME="$BUILD_DIR/wine/slots/$COR_WINE_SLOT/home"
else
    export WINEPREFIX="$BUILD_DIR/wine/prefix"
    export HOME="$BUILD_DIR/wine/home"
fi
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADERNOEXEC
# What a ready prefix holds: bump it when the set-up below adds to a prefix, and every build
# tree's prefix (and each test program's copy) is made again once.
CORLITH_PREFIX_VERSION=2
corlith_prefix_ready() { [ "$(cat "$WINEPREFIX/.corlith-ready" 2>/dev/null)" = "$CORLITH_PREFIX_VERSION" ]; }
