# Sourced by run.sh, test.sh and bench.sh: installs what is missing, sets the compiler cache up
# and configures the build folder. Sets root (the source tree) and build (CORLITH_BUILD or build/).
# corlith_build [target...] then builds the targets (none: everything).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORLITH_BUILD:-$root/build}

bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corlith-ccache}"
# Worktrees of one clone share cached objects: the build folder is not part of the key.
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja >/dev/null

corlith_build() {
    if [ "$#" -eq 0 ]; then
        cmake --build "$build"
    else
        cmake --build "$build" --target "$@"
    fi
}
