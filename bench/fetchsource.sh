# Sourced by the benchmarks over a source tree: fetching one, choosing the tree, installing peers.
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

# bench_tree NAME BUILD_DIR [FOLDER]: sets tree to the full path of the tree a benchmark runs
# over: FOLDER when given, else Debian's postgresql-15 sources fetched into the build folder once.
# Ends the script when FOLDER is not a folder (exit 1: an empty path would hand the program the
# whole drive) or when the sources cannot be fetched (exit 0, skipped and said).
bench_tree() {
    local name=$1 folder=${3:-}
    if [ -z "$folder" ]; then
        folder="$2/bench-data/postgresql"
        if ! fetch_source postgresql-15 "$folder"; then
            echo "$name: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
            exit 0
        fi
    fi
    if ! tree=$(cd "$folder" 2>/dev/null && pwd); then
        echo "$name: $folder is not a folder"
        exit 1
    fi
}

# bench_file NAME FILE: after bench_tree, sets src to the folder of the tree that holds FILE (the
# fetched sources hold one versioned folder) and path to the file; ends the script (exit 1) when
# it is not there.
bench_file() {
    local name=$1 file=$2 sub
    src=$tree
    if [ ! -f "$src/$file" ]; then
        sub=$(find "$tree" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        [ -n "$sub" ] && [ -f "$sub/$file" ] && src=$sub
    fi
    if [ ! -f "$src/$file" ]; then
        echo "$name: $file is not in $tree"
        exit 1
    fi
    path=$src/$file
}

# need COMMAND PACKAGE: a peer's command, installed from Debian when missing; false when it
# cannot be had.
need() {
    command -v "$1" >/dev/null && return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$2" >/dev/null 2>&1
    command -v "$1" >/dev/null
}

# winpath PATH: the Wine form of a Unix path (drive Z:).
winpath() { echo "Z:${1//\//\\}"; }

# run_tree_bench NAME BUILD_DIR ROOT MAXFILES: after bench_tree, runs bench_NAME.exe on the tree
# with a fresh work folder (work: BUILD_DIR/bench-data/NAME, the program's data in work/data) and
# the bound MAXFILES; its errors, but for Wine's volume-label note, go to stderr. Sets rc.
run_tree_bench() {
    local name=$1 build=$2 root=$3 maxfiles=$4
    work="$build/bench-data/$name"
    rm -rf "$work"
    mkdir -p "$work"
    "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_$name.exe" "$(winpath "$tree")" "$(winpath "$work/data")" \
        "$maxfiles" 2>"$work/stderr.txt"
    rc=$?
    grep -v 'FS volume label' "$work/stderr.txt" >&2
    [ "$rc" = 0 ] || echo "$name: the program failed (exit $rc)"
}

# wine_start ROOT BUILD_DIR EXE: sets startSecs to Wine's start, the program run without
# arguments (it prints its usage and ends), best of three.
wine_start() {
    local t0 s
    startSecs=""
    for _ in 1 2 3; do
        t0=$(date +%s.%N)
        "$1/scripts/wine-run.sh" "$2" "$3" >/dev/null 2>&1
        s=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
        startSecs=$(awk -v a="$startSecs" -v b="$s" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
}
