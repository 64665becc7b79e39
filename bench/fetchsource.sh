# Sourced by the benchmarks that read a Debian source tree.
# fetch_source PACKAGE DIR: the package's original source tree in DIR, fetched once; false (and DIR
# left absent) when it cannot be fetched. The newest version listed may not be on the mirror yet,
# so each listed version is tried.
fetch_source() {
    local pkg=$1 dir=$2
    [ -d "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ] && return 0
    rm -rf "$dir.tmp"
    mkdir -p "$dir.tmp"
    local v fetched=""
    for v in $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p'); do
        if (cd "$dir.tmp" && timeout 300 apt-get source --download-only "$pkg=$v" >/dev/null 2>&1); then
            fetched=$v
            break
        fi
        rm -f "$dir.tmp"/*
    done
    local orig
    orig=$(ls "$dir.tmp"/"${pkg}"_*.orig.tar.* 2>/dev/null | head -n1)
    if [ -z "$fetched" ] || [ -z "$orig" ] || ! tar -xf "$orig" -C "$dir.tmp"; then
        rm -rf "$dir.tmp"
        return 1
    fi
    rm -f "$dir.tmp"/*.tar.* "$dir.tmp"/*.dsc
    rm -rf "$dir"
    mv "$dir.tmp" "$dir"
}
