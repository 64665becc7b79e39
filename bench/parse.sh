#!/usr/bin/env bash
# The language parse of eleven Debian source trees (postgresql-15 in C, cppcheck in C++, junit4 in
# Java, keepass2 in C#; python3-stdlib-extensions in Python, libwww-perl and perltidy in Perl, wine's
# ".vbs" files in Visual Basic, 7zip's Asm/x86 folder and nasm in x86 assembler, ghdl's testsuite in
# VHDL, their language's files alone), fetched into the build folder once, and of each FOLDER given (its language
# that of most of its files), beside universal-ctags on the same trees in the same run. Per tree:
# the program's own figures; the whole run's wall time with Wine's start taken off;
# distinct names of every kind beside ctags with every kind on; then the kinds ctags lists
# (functions, prototypes, classes, structs, unions, enums, enumerators, typedefs, macros,
# file-scope variables, members; Python's functions, methods (m), classes and variables, Perl's
# subroutines (s); Visual Basic's functions, variables, constants; x86 macros, equates and data (d),
# procs (f); VHDL's kinds with function and procedure, type and subtype, signal and variable joined) as (kind, name) pairs on both sides, with recall (ctags' pairs
# found) and precision (pairs found that ctags has too), in all and by kind. Trees that cannot be
# fetched are skipped and said. Last, the rate of the parse alone (pre-scan and parse, the files of
# the tree's language) beside ctags' whole run over the same files, in MB/s, with the ratio.
# DUMP_DIR, when set, receives every tree's whole parse result (bench_parse --dump) as
# NAME-dump.bin: two builds' dumps compare byte for byte.
# Usage: parse.sh BUILD_DIR ROOT [FOLDER...]
set -u
BUILD_DIR=$1 ROOT=$2
shift 2
base="$BUILD_DIR/bench-data"
exe="$BUILD_DIR/bench/bench_parse.exe"

. "$ROOT/bench/fetchsource.sh"

now() { date +%s.%N; }

# Wine's start: the program run without arguments prints its usage and ends at once. The best of
# three, so that one slow start does not count.
start_secs() {
    local best="" t0 t1 s
    for _ in 1 2 3; do
        t0=$(now)
        "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" >/dev/null 2>&1
        t1=$(now)
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        best=$(awk -v s="$s" -v b="$best" 'BEGIN { print (b == "" || s < b) ? s : b }')
    done
    echo "$best"
}

have_ctags=0
if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    have_ctags=1
else
    echo "parse: universal-ctags is not installed; no ctags figure"
fi

# ctags' long kind names as the letters bench_parse writes; anything else is not compared.
ctags_kinds() {
    awk -F'\t' -v lang="$1" '!/^!/ {
        # The kind follows the address, which ends in ;" (and may itself hold tabs).
        k = ""; for (i = 3; i < NF; i++) if ($i ~ /;"$/) { k = $(i + 1); break }
        if ($1 ~ /^__anon/ || (lang == "VHDL" && $1 ~ /^anonProcess/)) next
        if (lang == "Java") {
            m["method"]="f"; m["class"]="c"; m["interface"]="c"; m["enum"]="g"; m["enumConstant"]="e";
            m["field"]="m"
        } else if (lang == "Python") {
            m["function"]="f"; m["member"]="m"; m["class"]="c"; m["variable"]="v"
        } else if (lang == "VB") {
            m["function"]="f"; m["variable"]="v"; m["constant"]="c"
        } else if (lang == "x86") {
            # A label is a proc when its line names "proc" second, data when a data directive.
            m["macro"]="m"; m["define"]="d"
            if (k == "label") {
                line = $3; sub(/^\/\^/, "", line); n = split(line, w, /[ \t]+/)
                w2 = tolower(w[2])
                if (w2 == "proc") k = "proc"
                else if (w2 ~ /^(db|dw|dd|dq|dt|df|dp|byte|word|dword|qword|tbyte|fword)$/) k = "define"
            }
            m["proc"]="f"
        } else if (lang == "VHDL") {
            # The symbol types join function and procedure, type and subtype, signal and variable.
            m["entity"]="e"; m["architecture"]="a"; m["package"]="P"; m["component"]="C"; m["function"]="f";
            m["procedure"]="f"; m["process"]="Q"; m["type"]="t"; m["subtype"]="t"; m["constant"]="c";
            m["signal"]="v"; m["variable"]="v"
        } else if (lang == "Perl") {
            m["subroutine"]="s"
        } else if (lang == "C#") {
            m["method"]="f"; m["class"]="c"; m["struct"]="s"; m["enum"]="g"; m["enumerator"]="e";
            m["typedef"]="t"; m["macro"]="d"; m["field"]="m"
        } else {
            m["function"]="f"; m["prototype"]="p"; m["class"]="c"; m["struct"]="s"; m["union"]="u";
            m["enum"]="g"; m["enumerator"]="e"; m["typedef"]="t"; m["macro"]="d"; m["variable"]="v";
            m["member"]="m"
        }
        if (k in m) print m[k] "\t" $1 }'
}

# recall_precision OURS THEIRS LABEL: one row of counts with recall and precision.
recall_precision() {
    local both nours ntheirs
    both=$(comm -12 "$1" "$2" | wc -l)
    nours=$(wc -l <"$1")
    ntheirs=$(wc -l <"$2")
    awk -v l="$3" -v o="$nours" -v t="$ntheirs" -v b="$both" 'BEGIN {
        printf "%-14s ours %6d, ctags %6d, both %6d, recall %5.1f%%, precision %5.1f%%\n", l, o, t, b,
            (t ? 100 * b / t : 0), (o ? 100 * b / o : 0) }'
}

secsStart=$(start_secs)
echo "Wine's start (taken off the whole runs): $secsStart s"

# postgresql-15 is the tokenizer benchmark's tree.
[ -d "$base/postgresql" ] || bash "$ROOT/bench/tokbench.sh" "$BUILD_DIR" "$ROOT" >/dev/null
# NAME:PACKAGE:LANGUAGE[:FOLDER], FOLDER a pattern inside the fetched tree.
specs=("postgresql:postgresql-15:C" "cppcheck:cppcheck:C++" "junit4:junit4:Java" "keepass2:keepass2:C#"
    "pystdlib:python3-stdlib-extensions:Python" "libwww-perl:libwww-perl:Perl" "perltidy:perltidy:Perl"
    "wine-vbs:wine:VB" "7zip-asm:7zip:x86:*/Asm/x86" "nasm:nasm:x86" "ghdl-testsuite:ghdl:VHDL:*/testsuite")
for folder in "$@"; do
    [ -d "$folder" ] || { echo "parse: $folder is not a folder"; continue; }
    specs+=("$(basename "$folder")=$(cd "$folder" && pwd)::")
done
for spec in "${specs[@]}"; do
    IFS=: read -r name pkg lang sub <<<"$spec"
    if [ "${name#*=}" != "$name" ]; then
        dir=${name#*=} name=${name%%=*}
    else
        dir="$base/$name"
        if [ "$name" != postgresql ] && ! fetch_source "$pkg" "$dir"; then
            echo "parse: $name skipped (sources could not be fetched: no network or no deb-src)"
            continue
        fi
    fi
    if [ -n "$sub" ]; then
        dir=$(ls -d "$dir"/$sub 2>/dev/null | head -n1)
        [ -n "$dir" ] || { echo "parse: $name skipped (no $sub in its sources)"; continue; }
    fi
    [ -d "$dir" ] || { echo "parse: $name skipped (no sources)"; continue; }
    out="$base/$name-names.txt"
    kinds="$base/$name-kinds.txt"
    list="$base/$name-files.txt"
    figures="$base/$name-figures.txt"
    dump=()
    # The script languages' trees are read for their language's files alone.
    case "$lang" in Python|Perl|VB|x86|VHDL) dump=(--lang "$lang") ;; esac
    [ -n "${DUMP_DIR:-}" ] && mkdir -p "$DUMP_DIR" && dump+=(--dump "$(winpath "$(cd "$DUMP_DIR" && pwd)/$name-dump.bin")")
    # Headers are C in the C tree, as bench_parse reads them (ctags takes them for C++ otherwise);
    # the other languages' files are the ones bench_parse reads.
    map=() clang=$lang
    case "$lang" in
    C) map=(--langmap=C:+.h) ;;
    VB) clang=Basic map=(--langmap=Basic:+.vbs.cls.frm) ;;
    x86) clang=Asm map=(--langmap=Asm:.asm) ;;
    VHDL) map=(--langmap=VHDL:.vhd.vhdl) ;;
    esac
    # ctags crashes on a few files of some trees: a copy of the tree without them is read by both.
    if [ "$have_ctags" = 1 ] && [ -n "$lang" ] &&
        ! (cd "$dir" && ctags -R -f /dev/null "${map[@]}" --languages="$clang" --kinds-"$clang"="*") >/dev/null 2>&1; then
        crashes="$base/$name-ctags-crashes.txt"
        (cd "$dir" && find . -type f | while read -r f; do
            ctags -f /dev/null "${map[@]}" --languages="$clang" --kinds-"$clang"="*" "$f" >/dev/null 2>&1 || echo "$f"
        done) >"$crashes" 2>/dev/null
        rm -rf "$base/$name-pruned"
        cp -al "$dir" "$base/$name-pruned"
        (cd "$base/$name-pruned" && tr '\n' '\0' <"$crashes" | xargs -0 -r rm -f)
        dir="$base/$name-pruned"
        echo "parse: ctags crashes on $(wc -l <"$crashes") files of $name; both sides read the tree without them ($crashes)"
    fi
    t0=$(now)
    "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" --list "$(winpath "$list")" "${dump[@]}" "$(winpath "$dir")" \
        "$(winpath "$out")" "$(winpath "$kinds")" >"$figures"
    t1=$(now)
    # The language of a given folder is the one the program found for it.
    [ -n "$lang" ] || lang=$(sed -n 's/^\(C\|C++\|Java\|C#\) files .*parse rate.*/\1/p' "$figures")
    echo "== $name ($lang)"
    grep -v 'parse rate' "$figures"
    awk -v a="$t0" -v b="$t1" -v s="$secsStart" 'BEGIN { d = b - a - s;
        printf "whole run: seconds %.3f (wall %.3f less Wine start %.3f)\n", d < 0 ? 0 : d, b - a, s }'
    grep 'parse rate' "$figures"
    [ "$have_ctags" = 1 ] || continue
    tags="$base/$name-tags"
    t0=$(now)
    (cd "$dir" && ctags -R -f - "${map[@]}" --languages="$clang" --kinds-"$clang"='*' --fields=+K . 2>/dev/null) >"$tags"
    t1=$(now)
    names=$(grep -av '^!' "$tags" | cut -f1 | sort -u | wc -l)
    awk -v n="$names" -v a="$t0" -v b="$t1" 'BEGIN { printf "ctags: names %d, seconds %.3f\n", n, b - a }'
    theirs="$base/$name-kinds-ctags.txt"
    ctags_kinds "$lang" <"$tags" | LC_ALL=C sort -u >"$theirs"
    LC_ALL=C sort -u "$kinds" -o "$kinds"
    echo "(kind, name) pairs of the kinds ctags lists, ctags with every kind on:"
    export LC_ALL=C
    recall_precision "$kinds" "$theirs" "all kinds"
    case "$lang" in
    VB) letters="f v c" ;;
    x86) letters="m d f" ;;
    VHDL) letters="e a P C f Q t c v" ;;
    *) letters="f p c s u g e t d v m" ;;
    esac
    for k in $letters; do
        grep "^$k	" "$kinds" >"$kinds.$k"
        grep "^$k	" "$theirs" >"$theirs.$k"
        if [ -s "$kinds.$k" ] || [ -s "$theirs.$k" ]; then
            recall_precision "$kinds.$k" "$theirs.$k" "  kind $k"
        fi
        rm -f "$kinds.$k" "$theirs.$k"
    done
    unset LC_ALL
    # ctags' whole run over exactly the files the rate above counts.
    mb=$(tr '\n' '\0' <"$list" | du -cb --files0-from=- 2>/dev/null | tail -n1 | cut -f1)
    t0=$(now)
    ctags -L "$list" -f "$tags-list" "${map[@]}" --languages="$clang" --kinds-"$clang"='*' --fields=+K 2>/dev/null
    t1=$(now)
    rm -f "$tags-list"
    secsParse=$(sed -n 's/.*parse seconds \([0-9.]*\),.*/\1/p' "$figures")
    awk -v cb="${mb:-0}" -v a="$t0" -v b="$t1" -v p="${secsParse:-0}" -v l="$lang" 'BEGIN {
        mb = cb / 1048576; c = b - a
        ours = p > 0 ? mb / p : 0; theirs = c > 0 ? mb / c : 0
        printf "%s rate: MB %.1f, ours (parse alone) %.2f MB/s in %.3f s, ctags (whole run) %.2f MB/s in %.3f s, ours / ctags %.2fx\n",
            l, mb, ours, p, theirs, c, (theirs > 0 ? ours / theirs : 0) }'
done
