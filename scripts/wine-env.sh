# Sourced: the Wine environment of one build tree. Needs BUILD_DIR (absolute).
# The prefix and HOME live inside the build tree so that clones never share a Documents folder.
export WINEPREFIX="$BUILD_DIR/wine/prefix"
export HOME="$BUILD_DIR/wine/home"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADERNOEXEC
