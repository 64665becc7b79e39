#!/usr/bin/env bash
# References and callers beside cscope's, over a C tree (Debian's lua5.4 sources) and a C++ tree
# (Debian's leveldb sources), each fetched into the build folder once: for 30 functions of each,
# the program's references (the reference check on) against `cscope -d -L -0 NAME` as (file,
# line) pairs, and its callers (Jump To Caller's list) against `cscope -d -L -3 NAME` as (file,
# calling function) pairs, on the same C and C++ files (cscope -k: no system headers). Per name
# and per tree: the pairs of each side, those both found, and precision and recall with cscope
# taken as the reference; then every disagreement with the line it names, for reading. cscope
# is installed when missing; without it the script says so and stops. Prints figures; asserts
# nothing.
# Usage: xrefcmp.sh BUILD_DIR ROOT
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_xrefcmp.exe"
work="$BUILD_DIR/bench-data/xrefcmp"
rm -rf "$work"
mkdir -p "$work"

if ! need cscope cscope; then
    echo "xrefcmp: cscope is not installed and could not be installed; skipped"
    exit 0
fi

luaNames="luaX_next luaK_code luaH_get luaS_new luaD_call luaG_runerror luaC_fullgc luaV_execute
luaL_checkinteger lua_pushnil lua_settop lua_gettop luaL_error luaF_close luaK_exp2anyreg luaK_jump
luaK_patchtohere check_match checknext match luaO_pushfstring luaT_gettmbyobj luaH_resize luaS_newlstr
lua_pushvalue luaL_checkstack luaD_throw luaG_typeerror luaK_concat expr"
leveldbNames="PutVarint32 GetVarint32 DecodeFixed32 PutLengthPrefixedSlice GetLengthPrefixedSlice BuildTable
TableFileName LogFileName DescriptorFileName CurrentFileName SetCurrentFile ParseFileName AppendNumberTo
EscapeString ConsumeDecimalNumber NewLRUCache NewBloomFilterPolicy DestroyDB RepairDB ReadBlock LogAndApply
MakeRoomForWrite CompactMemTable WriteLevel0Table MaybeScheduleCompaction RecordBackgroundError PickCompaction
NewMergingIterator NewTwoLevelIterator ExtractUserKey"

# compare KIND LABEL OURS THEIRS TREE: per name and in all, the pairs of KIND ("ref": file TAB line,
# "caller": file TAB function) of each side; then the disagreements, a ref with its line's text.
compare() {
    local kind=$1 label=$2 ours=$3 theirs=$4 tree=$5
    awk -F'\t' -v kind="$kind" -v label="$label" -v tree="$tree" '
        FNR == NR { if ($1 == kind) { o[$2 "\t" $3 "\t" $4] = 1; names[$2] = 1 } next }
        { t[$1 "\t" $2 "\t" $3] = 1; names[$1] = 1 }
        function text(file, ln,    line, i, cmd) {
            line = ""
            cmd = "sed -n " ln "p \"" tree "/" file "\""
            cmd | getline line
            close(cmd)
            gsub(/^[ \t]+/, "", line)
            return substr(line, 1, 90)
        }
        END {
            printf "%s, %s against cscope:\n", label, kind == "ref" ? "references" : "callers"
            printf "  %-24s %6s %6s %6s %9s %7s\n", "name", "ours", "cscope", "both", "precision", "recall"
            n = 0
            for (k in names) sorted[++n] = k
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (sorted[j] < sorted[i]) { x = sorted[i]; sorted[i] = sorted[j]; sorted[j] = x }
            for (i = 1; i <= n; i++) {
                nm = sorted[i]; no = nt = nb = 0
                for (k in o) { split(k, f, "\t"); if (f[1] == nm) { no++; if (k in t) nb++ } }
                for (k in t) { split(k, f, "\t"); if (f[1] == nm) nt++ }
                To += no; Tt += nt; Tb += nb
                printf "  %-24s %6d %6d %6d %9s %7s\n", nm, no, nt, nb, no ? sprintf("%.3f", nb / no) : "-",
                    nt ? sprintf("%.3f", nb / nt) : "-"
            }
            printf "  %-24s %6d %6d %6d %9s %7s\n", "all", To, Tt, Tb, To ? sprintf("%.3f", Tb / To) : "-",
                Tt ? sprintf("%.3f", Tb / Tt) : "-"
            printf "  disagreements:\n"
            c = 0
            for (i = 1; i <= n; i++) {
                nm = sorted[i]
                for (k in o) { split(k, f, "\t"); if (f[1] == nm && !(k in t)) { c++
                    printf "    only ours    %-22s %s:%s%s\n", nm, f[2], f[3], kind == "ref" ? "  " text(f[2], f[3]) : "" } }
                for (k in t) { split(k, f, "\t"); if (f[1] == nm && !(k in o)) { c++
                    printf "    only cscope  %-22s %s:%s%s\n", nm, f[2], f[3], kind == "ref" ? "  " text(f[2], f[3]) : "" } }
            }
            if (!c) printf "    none\n"
        }' "$ours" "$theirs"
}

# one LABEL PACKAGE NAMES: the tree fetched, the program run over it, cscope over its files.
one() {
    local label=$1 pkg=$2 names=$3
    local dir="$BUILD_DIR/bench-data/$pkg"
    if ! fetch_source "$pkg" "$dir"; then
        echo "$label: skipped ($pkg sources could not be fetched: no network or no deb-src)"
        return
    fi
    local tree
    tree=$(cd "$dir"/*/ 2>/dev/null && pwd) || tree=$dir
    local w="$work/$pkg"
    mkdir -p "$w"
    printf '%s\n' $names >"$w/names.txt"
    echo "== $label: $tree"
    "$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$tree")" "$(winpath "$w/data")" \
        "$(winpath "$w/names.txt")" "$(winpath "$w/files.txt")" "$(winpath "$w/ours.txt")" 2>"$w/stderr.txt"
    local rc=$?
    grep -v 'FS volume label' "$w/stderr.txt" >&2
    if [ "$rc" != 0 ] || [ ! -s "$w/files.txt" ] || [ ! -s "$w/ours.txt" ]; then
        echo "$label: the program failed (exit $rc); cscope is not run"
        return
    fi
    tr -d '\r' <"$w/ours.txt" >"$w/ours.tsv"
    grep '^missing' "$w/ours.tsv" | cut -f2 | sed 's/^/  not found by the program: /'
    tr -d '\r' <"$w/files.txt" >"$w/files.lst"
    if ! (cd "$tree" && cscope -b -k -i "$w/files.lst" -f "$w/cscope.out") 2>"$w/cscope.err"; then
        echo "$label: cscope -b failed ($(head -n 1 "$w/cscope.err")); no figures"
        return
    fi
    : >"$w/refs.cscope"
    : >"$w/callers.cscope"
    : >"$w/global.count"
    : >"$w/lines.count"
    local n
    for n in $names; do
        (cd "$tree" && cscope -d -f "$w/cscope.out" -L -0 "$n") >"$w/one.cscope"
        awk '$2 == "<global>"' "$w/one.cscope" | wc -l >>"$w/global.count"
        wc -l <"$w/one.cscope" >>"$w/lines.count"
        awk -v n="$n" '{ print n "\t" $1 "\t" $3 }' "$w/one.cscope" | sort -u >>"$w/refs.cscope"
        (cd "$tree" && cscope -d -f "$w/cscope.out" -L -3 "$n") |
            awk -v n="$n" '{ print n "\t" $1 "\t" $2 }' | sort -u >>"$w/callers.cscope"
    done
    compare ref "$label" "$w/ours.tsv" "$w/refs.cscope" "$tree"
    compare caller "$label" "$w/ours.tsv" "$w/callers.cscope" "$tree"
    # cscope's -3 knows a caller only where its -0 lines name a function.
    awk 'FNR == NR { g += $1; next } { l += $1 }
        END { printf "  cscope named no function (<global>) for %d of its %d reference lines\n", g, l }' \
        "$w/global.count" "$w/lines.count"
    rm -rf "$w/data" "$w/cscope.out"
}

one "lua5.4 (C)" lua5.4 "$luaNames"
one "leveldb (C++)" leveldb "$leveldbNames"
