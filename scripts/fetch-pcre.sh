#!/usr/bin/env bash
# Fetches PCRE 8.39 as Debian's pcre3 source package and unpacks it (with Debian's patches) into
# DEST. Nothing of it is committed. Usage: fetch-pcre.sh DEST
set -euo pipefail
dest=$1
[ -f "$dest/pcre_compile.c" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only pcre3 >/dev/null 2>&1 || {
    echo "fetch-pcre: 'apt-get source pcre3' failed (is there a deb-src entry? run scripts/install-deps.sh)" >&2
    exit 1
}
dsc=$(ls pcre3_8.*.dsc | head -n1)
dpkg-source -x "$dsc" src >/dev/null
grep -q 'PCRE_MINOR          39' src/pcre.h.generic || { echo "fetch-pcre: not PCRE 8.39" >&2; exit 1; }
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv src "$dest"
