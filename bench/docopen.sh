#!/usr/bin/env bash
# docopen: opening a 100 MB, 1,000,000-line source file as a document (time and peak memory),
# beside a plain sequential read of it and beside Vim opening and quitting it, in one run. Then
# every file of a real tree (Debian's postgresql-15 sources, fetched into the build folder once;
# skipped without network) opened as a document, in ms per file, beside a plain read of each
# file and beside the steps of an open.
# Usage: bench/docopen.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 root=$2
command -v vim >/dev/null || { SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo; $SUDO apt-get install -y -q vim-tiny >/dev/null; }
vim=$(command -v vim || command -v vim.tiny)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/big.cpp"
# 1,000,000 lines of 100 bytes.
python3 - "$file" <<'PY'
import sys
with open(sys.argv[1], 'w', newline='') as f:
    for i in range(1000000):
        line = '    int value_%07d = compute(alpha, beta, gamma) + offset * %7d; // line %07d' % (i, i, i)
        f.write(line.ljust(98) + '\r\n')
PY
ls -l "$file" | awk '{printf "file: %d bytes\n", $5}'
winpath="Z:$(echo "$file" | tr / '\\')"
"$root/scripts/wine-run.sh" "$build" "$build/bench/bench_docbench.exe" open "$winpath"
"$root/scripts/wine-run.sh" "$build" "$build/bench/bench_docbench.exe" read "$winpath"
/usr/bin/time -f "vim -es -c q (Linux)                  %e s  peak %M KB" "$vim" -es -c q "$file" </dev/null

. "$root/bench/fetchsource.sh"
tree="$build/bench-data/postgresql"
if fetch_source postgresql-15 "$tree"; then
    find "$tree" -type f -print0 | xargs -0 cat >/dev/null 2>&1
    "$root/scripts/wine-run.sh" "$build" "$build/bench/bench_docbench.exe" tree "Z:$(cd "$tree" && pwd | tr / '\\')"
else
    echo "tree: skipped (postgresql-15 sources could not be fetched: no network or no deb-src)"
fi
