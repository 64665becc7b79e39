#!/usr/bin/env bash
# The C-family parser over generated files, the C files of postgresql-15 and the C++ files of
# cppcheck (Debian source packages, fetched into the build folder once), then universal-ctags over
# the same files when it is installed, in the same run: times, symbols by kind, and the names (by
# ctags kind letter) that one finds and the other does not.
# Usage: parcbench.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$1 ROOT=$2
. "$ROOT/bench/fetchsource.sh"

# fetch PACKAGE DIR EXT...: the package's original sources in DIR with DIR/files.txt listing the
# files of the extensions as Windows paths; false when nothing could be fetched.
fetch() {
    local pkg=$1 data=$2
    shift 2
    local list="$data/files.txt"
    [ -s "$list" ] && return 0
    fetch_source "$pkg" "$data" || return 1
    local expr=()
    for e in "$@"; do expr+=(-o -name "*.$e"); done
    find "$data" -type f \( "${expr[@]:1}" \) | sort | sed 's|/|\\|g; s|^|Z:|' >"$list.tmp"
    mv "$list.tmp" "$list"
}

# run NAME DIR LANG CTAGSLANG: the parser, then ctags, then the comparison of names.
run() {
    local name=$1 data=$2 ilang=$3 ctlang=$4
    local list="$data/files.txt" ours="$data/names-ours.txt" theirs="$data/names-ctags.txt"
    echo "== $name: $(wc -l <"$list") files"
    "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$BUILD_DIR/bench/bench_parcbench.exe" "Z:${list//\//\\}" "$ilang" \
        "Z:${ours//\//\\}"
    if ! command -v ctags >/dev/null || ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
        echo "parcbench: universal-ctags is not installed; no ctags figures"
        return
    fi
    local files lines t0 t1
    files=$(sed 's|^Z:||; s|\\|/|g' "$list")
    lines=$(echo "$files" | tr '\n' '\0' | xargs -0 cat | wc -l)
    t0=$(date +%s.%N)
    echo "$files" | ctags -L - -f "$data/tags" --languages="$ctlang" --kinds-"$ctlang"=+px --fields=+K
    t1=$(date +%s.%N)
    awk -v l="$lines" -v a="$t0" -v b="$t1" 'BEGIN { s = b - a; printf "ctags              %8.3f s  %10.0f lines/s\n", s, (s > 0 ? l / s : 0) }'
    # Kind letters from the long kind names ctags writes with --fields=+K.
    awk -F'\t' '!/^!/ {
        # The kind follows the address, which ends in ;" (and may itself hold tabs).
        k = ""; for (i = 3; i < NF; i++) if ($i ~ /;"$/) { k = $(i + 1); break }
        if ($1 ~ /^__anon/) next
        m["function"]="f"; m["prototype"]="p"; m["struct"]="s"; m["union"]="u"; m["enum"]="g";
        m["typedef"]="t"; m["variable"]="v"; m["externvar"]="v"; m["enumerator"]="e"; m["member"]="m";
        m["class"]="c"; m["namespace"]="n";
        if (k in m) print m[k] "\t" $1 }' "$data/tags" | sort -u >"$theirs"
    sort -u "$ours" -o "$ours"
    echo "ctags symbols by kind: $(cut -f1 "$theirs" | sort | uniq -c | awk '{printf "%s:%s ", $2, $1}')"
    echo "ours  symbols by kind: $(cut -f1 "$ours" | sort | uniq -c | awk '{printf "%s:%s ", $2, $1}')"
    echo "distinct (kind, name): ours $(wc -l <"$ours"), ctags $(wc -l <"$theirs"), both $(comm -12 "$ours" "$theirs" | wc -l)," \
        "only ours $(comm -23 "$ours" "$theirs" | wc -l), only ctags $(comm -13 "$ours" "$theirs" | wc -l)"
}

# Made here: a header of 80,000 macros in no order (a list built from them grows with their
# count), and damaged files (blocks left open to the end, a table with one brace too many).
gen="$BUILD_DIR/bench-data/generated"
if [ ! -s "$gen/files.txt" ]; then
    mkdir -p "$gen"
    awk 'BEGIN { s = 7; for (i = 0; i < 80000; i++) { s = (s * 1103515245 + 12345) % 2147483648;
        printf "#define M%08x_%d %d\n", s, i, i } }' >"$gen/defines.h"
    awk 'BEGIN { for (f = 0; f < 200; f++) { printf "void f%d(int x)\n{\n", f;
        for (i = 0; i < 26; i++) print "    if (x) {"; print "}" } }' >"$gen/open-blocks.c"
    awk 'BEGIN { print "static const struct { int a, b; } table[] = {";
        for (i = 0; i < 20000; i++) printf "    {%d, %s},\n", i, (i == 50 ? "{1" : "1"); print "};" }' >"$gen/table.c"
    find "$gen" -type f -name '*.[ch]' | sort | sed 's|/|\\|g; s|^|Z:|' >"$gen/files.txt"
fi
run "generated (C)" "$gen" 1 C

pg="$BUILD_DIR/bench-data/postgresql"
if [ -s "$pg/cfiles.txt" ] && [ ! -s "$pg/files.txt" ]; then
    cp "$pg/cfiles.txt" "$pg/files.txt"   # fetched by tokbench
fi
if fetch postgresql-15 "$pg" c; then
    run "postgresql-15 (C)" "$pg" 1 C
else
    echo "parcbench: postgresql-15 skipped (sources could not be fetched)"
fi
cc="$BUILD_DIR/bench-data/cppcheck"
if fetch cppcheck "$cc" cpp cxx cc h; then
    run "cppcheck (C++)" "$cc" 3 C++
else
    echo "parcbench: cppcheck skipped (sources could not be fetched)"
fi
