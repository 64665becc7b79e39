#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet (Debian 12, as root or with sudo).
set -euo pipefail

pkgs=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
      googletest wine wine64 xvfb xauth x11-apps imagemagick dpkg-dev patch diffutils time
      fonts-wine fonts-liberation2 python3
      fonts-wqy-microhei tango-icon-theme)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# PCRE comes from Debian's source package, so apt needs a deb-src entry.
need_src=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    need_src=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ]; then
    exit 0
fi

if [ $need_src -eq 1 ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Mirror each deb stanza's URIs and Suites as a deb-src stanza.
    awk 'BEGIN{RS="";FS="\n"} /Types:[ ]*deb/ {
            out="Types: deb-src"
            for (i=1;i<=NF;i++) if ($i ~ /^(URIs|Suites|Components|Signed-By):/) out=out "\n" $i
            print out "\n"
         }' /etc/apt/sources.list.d/debian.sources | $SUDO tee /etc/apt/sources.list.d/corlith-src.sources >/dev/null
elif [ $need_src -eq 1 ] && [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/corlith-src.list >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
