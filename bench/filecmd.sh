#!/usr/bin/env bash
# filecmd: the file commands on a 100 MB, 1,000,000-line file (open, insert and delete a line in
# its middle, save: time, bytes written, private bytes), beside a plain read and write of the same
# bytes and beside the open bench's peer, Vim, doing the same steps, in one run.
# Usage: bench/filecmd.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 root=$2
command -v vim >/dev/null || { SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo; $SUDO apt-get install -y -q vim-tiny >/dev/null; }
vim=$(command -v vim || command -v vim.tiny)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/big.cpp"
winpath="Z:$(echo "$file" | tr / '\\')"
"$root/scripts/wine-run.sh" "$build" "$build/bench/bench_filecmdbench.exe" "$winpath"
/usr/bin/time -f "vim -es -c q (Linux, peer)               %e s  peak %M KB" "$vim" -es -c q "$file" </dev/null
/usr/bin/time -f "vim open, insert, delete, write (peer)   %e s  peak %M KB" \
    "$vim" -es -c 500000 -c 'normal Oinserted by the bench' -c 'normal dd' -c wq "$file" </dev/null
