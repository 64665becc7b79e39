#!/usr/bin/env bash
# Host-side check of cordiff.exe under Wine against GNU diff and patch.
# Usage: cordiff.sh BUILD_DIR SOURCE_DIR
#  - exit codes, usage text and messages; exact output on small pairs; a file with a non-ASCII name;
#  - real pairs: a small pair committed beside the tests (tests/data/cordiff), always; then a Debian
#    source package's upstream files against the same files with the package's own patches applied
#    (downloaded once into BUILD_DIR/cache, unpacked at test time), plus two unrelated files of it as a
#    pair with many differences. For each pair cordiff never reports more changed lines than GNU diff
#    under the same equivalence, and its output, applied by GNU patch, turns A into B.
# Exit codes: 0 passed, 1 a check failed, 77 (skipped) every check passed but the package could not be
# fetched, so its pairs were not compared.
set -uo pipefail
BUILD_DIR=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$2" && pwd)
EXE="$BUILD_DIR/cordiff.exe"
WORK="$BUILD_DIR/host-cordiff"
CACHE="$BUILD_DIR/cache/debsrc"
PACKAGE=${CORDIFF_CHECK_PACKAGE:-pcre3}   # the environment may name another source package
export LC_ALL=C.UTF-8  # Wine turns the arguments into UTF-16 from the locale's charset

npass=0
nfail=0
pass() { npass=$((npass + 1)); }
fail() {  # with the last run's messages, which are all a CI log keeps of it
    nfail=$((nfail + 1))
    echo "FAIL: $*"
    echo "  last run: exit $RC, $(wc -c <"$WORK/out") bytes out"
    head -n 5 "$WORK/out" | sed 's/^/  stdout: /'
    [ -s "$WORK/err" ] && head -n 5 "$WORK/err" | sed 's/^/  stderr: /'
}
check() {  # check DESCRIPTION COMMAND...: one check passes when the command succeeds
    local what=$1; shift
    if "$@"; then pass; else fail "$what"; fi
}
ran_le() { [ "$RC" = 0 ] && [ "$1" -le "$2" ]; }  # the run succeeded and found no more than GNU diff

[ -f "$EXE" ] || { echo "FAIL: $EXE is not built"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK" "$CACHE"
cd "$WORK" || exit 1

# Runs cordiff with stdout to OUT and stderr to ERR; RC gets the exit code as a Unix caller sees it.
# A run whose stderr carries Wine's own diagnostics (the program never ran, or Wine broke under
# load) is tried again, twice at most; cordiff's own messages never start that way. So is a run
# that failed saying nothing: cordiff names every failure on stderr, so that is a launch that died.
run() {
    local try
    for try in 1 2 3; do
        "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" "$@" >"$WORK/out" 2>"$WORK/err"
        RC=$?
        if grep -qE '^(wine|wineserver|wine client error):|^[0-9a-f]{4}:err:' "$WORK/err"; then
            echo "note: Wine failed on try $try (exit $RC): $(head -n 1 "$WORK/err")"
        elif [ "$RC" != 0 ] && [ ! -s "$WORK/out" ] && ! err_has "" ; then
            echo "note: a silent failed run on try $try (exit $RC)"
        else
            return 0
        fi
    done
}
# The stderr filter of wine-run.sh may still be writing when wine has ended: wait for the text.
err_has() {
    local i
    for i in $(seq 20); do
        grep -qF -- "$1" "$WORK/err" && return 0
        sleep 0.1
    done
    return 1
}
# Changed lines named by the commands of a normal diff (from stdin): deleted plus inserted.
changed_by_commands() {
    awk '/^[0-9]/ {
            match($0, /[acd]/); op = substr($0, RSTART, 1)
            split(substr($0, 1, RSTART - 1), l, ","); split(substr($0, RSTART + 1), r, ",")
            nl = (2 in l) ? l[2] - l[1] + 1 : 1; nr = (2 in r) ? r[2] - r[1] + 1 : 1
            if (op != "a") n += nl
            if (op != "d") n += nr
         } END { print n + 0 }'
}
changed_by_lines() { grep -c '^[<>]' || true; }

# --- command line, usage and messages --------------------------------------------------------------
usage_text=$'usage: diff.exe [-i] [-b] [-B] [-n] <filename 1> <filename 2>\n\t-i: ignore case\n\t-b: ignore amount of whitespace\n\t-B: ignore blank lines\n\t-n: ignore line endings'
printf 'a\n' >one.txt
for args in "" "one.txt" "-x one.txt one.txt" "-I one.txt one.txt" "-bn one.txt one.txt"; do
    # shellcheck disable=SC2086
    run $args
    check "usage exit code for '$args' is $RC" [ "$RC" = 255 ]
    check "usage banner for '$args'" [ "$(head -c 12 out)" = "diff utility" ]
    check "usage text for '$args'" [ "$(tail -n +2 out)" = "$usage_text" ]
done
run one.txt nosuch.txt
check "missing file exits 255 (got $RC)" [ "$RC" = 255 ]
check "missing file message" err_has "Could not open file nosuch.txt"
check "missing file prints nothing on stdout" [ ! -s out ]
printf '%04095d\n' 0 >long.txt
run one.txt long.txt
check "4096-byte line exits 255 (got $RC)" [ "$RC" = 255 ]
check "4096-byte line message" err_has "Line in file exceeded maximum length 4096"

# --- exact output on small pairs ---------------------------------------------------------------------
small() {  # small NAME A-BYTES B-BYTES EXPECTED-OUTPUT [OPTIONS...]
    local name=$1 a=$2 b=$3 want=$4; shift 4
    printf '%b' "$a" >sa.txt
    printf '%b' "$b" >sb.txt
    run "$@" sa.txt sb.txt
    check "$name: exit code $RC" [ "$RC" = 0 ]
    check "$name: output" cmp -s out <(printf '%b' "$want")
}
small "identical" 'a\nb\nc\n' 'a\nb\nc\n' ''
small "change of line 3" 'a\nb\nc\nd\n' 'a\nb\nX\nd\n' '3c3\n< c\n---\n> X\n'
small "commands only" 'a\nb\nc\nd\n' 'a\nb\nX\nd\n' '3c3\n' -C
small "two lines at the top" 'a\nb\n' 'x\ny\na\nb\n' '0a1,2\n> x\n> y\n'
small "delete range" 'a\nb\nc\nd\n' 'a\nd\n' '2,3d1\n< b\n< c\n'
small "no line end at the end" 'a\nb' 'a\nc\n' '2c2\n< b\n\\ No newline at end of file\n---\n> c\n'
small "line ends ignored" 'a\r\nb\r\nc' 'a\nb\nc\n' '' -n
small "line ends differ" 'a\r\nb\n' 'a\nb\n' '1c1\n' -C
small "blank runs" 'a  \tb\n x\n' 'a b\n\tx\n' '' -b
small "blank runs printed collapsed" 'k\nx   y\n' 'k\nz\n' '2c2\n< x y\n---\n> z\n' -b
small "case" 'Hello\n' 'hELLO\n' '' -i
small "-B changes nothing" 'a\n\nb\n' 'a\nb\n' '2d1\n< \n' -B

# A file whose name is not ASCII opens, and a missing one is named in UTF-8.
uname_a='données-ä-日本.txt'
printf 'one\ntwo\nthree\n' >"$uname_a"
printf 'one\n2\nthree\n' >plain.txt
run "$uname_a" plain.txt
check "non-ASCII name: exit code $RC" [ "$RC" = 0 ]
check "non-ASCII name: output" cmp -s out <(printf '2c2\n< two\n---\n> 2\n')
run plain.txt "missing-ü-日本.txt"
check "non-ASCII missing name: exit code $RC" [ "$RC" = 255 ]
check "non-ASCII missing name: message" err_has "Could not open file missing-ü-日本.txt"

# --- real pairs --------------------------------------------------------------------------------------
mkdir -p pairs committed
: >pairs/empty
pairs=()
# The committed pair: compared whatever the network allows.
cp "$SOURCE_DIR/tests/data/cordiff/before.c" committed/before.c
cp "$SOURCE_DIR/tests/data/cordiff/after.c" committed/after.c
pairs+=("$WORK/committed/before.c|$WORK/committed/after.c")

package_missing=""
dsc=""
if ! ls "$CACHE"/${PACKAGE}_*.dsc >/dev/null 2>&1 &&
   ! (cd "$CACHE" && apt-get source --download-only "$PACKAGE") >"$WORK/apt.log" 2>&1; then
    # Not a fault of the program: the package pairs are skipped, the committed pair still runs.
    cat "$WORK/apt.log"
    echo "SKIP: could not download the $PACKAGE source package (no network, or no deb-src entry:" \
         "see scripts/install-deps.sh); its pairs are not compared"
    package_missing=1
fi
if [ -z "$package_missing" ]; then
    dsc=$(ls "$CACHE"/${PACKAGE}_*.dsc | sort -V | tail -n 1)
    if ! dpkg-source -x --skip-patches "$dsc" "$WORK/upstream" >"$WORK/dpkg.log" 2>&1 ||
       ! dpkg-source -x "$dsc" "$WORK/patched" >>"$WORK/dpkg.log" 2>&1; then
        cat "$WORK/dpkg.log"
        echo "FAIL: could not unpack $dsc"
        exit 1
    fi
    mapfile -t touched < <(grep -h '^+++ ' "$WORK"/patched/debian/patches/* | awk '{print $2}' |
                           sed -E 's#^[^/]+/##' | sort -u)
    check "the patches name files" [ "${#touched[@]}" -gt 3 ]
    for f in "${touched[@]}"; do
        a="$WORK/upstream/$f" b="$WORK/patched/$f"
        [ -f "$a" ] || a=pairs/empty
        [ -f "$b" ] || b=pairs/empty
        [ "$a" = pairs/empty ] && [ "$b" = pairs/empty ] && continue
        pairs+=("$a|$b")
    done
    # Unrelated files: many differences, heavy on the engine.
    pairs+=("$WORK/upstream/pcre_compile.c|$WORK/upstream/pcre_exec.c")
    pairs+=("$WORK/upstream/pcretest.c|$WORK/patched/pcre_jit_compile.c")
fi

# Relative paths keep Wine's argument handling out of the picture.
rel() { realpath --relative-to="$WORK" "$1"; }
collapse() { sed -E 's/[ \t]+/ /g' "$1"; }

printf '%-36s %7s %7s | %6s %6s | %6s %6s | %6s %6s | %6s %6s\n' pair linesA linesB diff cordiff \
       'diff-i' '-i' 'dif-b' '-b' 'd-crlf' '-n' >pairs/table
for p in "${pairs[@]}"; do
    a=$(rel "${p%|*}") b=$(rel "${p#*|}")
    if [ "${a#committed/}" != "$a" ]; then name="(committed) $(basename "$a") vs $(basename "$b")"
    elif [ "${a#upstream/}" = "${b#patched/}" ]; then name=${b#patched/}
    elif [ "$a" = pairs/empty ]; then name="(new) ${b#patched/}"
    elif [ "$b" = pairs/empty ]; then name="(gone) ${a#upstream/}"
    else name="$(basename "$a") vs $(basename "$b")"; fi

    # Plain: minimal against GNU diff, and patch turns A into B.
    gnu=$(diff "$a" "$b" | changed_by_lines)
    run "$a" "$b"
    check "$name: exit code $RC" [ "$RC" = 0 ]
    ours=$(changed_by_lines <out)
    check "$name: cordiff changed $ours lines, GNU diff $gnu" [ "$ours" -le "$gnu" ]
    check "$name: changed lines agree with the commands" [ "$(changed_by_commands <out)" = "$ours" ]
    cp out pairs/plain.diff
    if cmp -s "$a" "$b"; then
        check "$name: identical files print nothing" [ ! -s out ]
    else
        rm -f pairs/result
        patch --normal --binary --silent --force -r pairs/rej -o pairs/result "$a" pairs/plain.diff >pairs/patch.log 2>&1
        check "$name: patch turns A into B ($(head -c 200 pairs/patch.log))" cmp -s pairs/result "$b"
    fi

    # -C: the same commands without the lines.
    run -C "$a" "$b"
    check "$name: -C prints the same commands" cmp -s out <(grep '^[0-9]' pairs/plain.diff)

    # -i: the same equivalence as GNU diff -i in the C locale.
    gnu_i=$(LC_ALL=C diff -i "$a" "$b" | changed_by_lines)
    run -i -C "$a" "$b"
    ours_i=$(changed_by_commands <out)
    check "$name: -i changed $ours_i lines, GNU diff -i $gnu_i" ran_le "$ours_i" "$gnu_i"

    # -b compares collapsed lines exactly: GNU diff on collapsed copies is the same problem, and the
    # printed (collapsed) lines patch the collapsed A into the collapsed B.
    collapse "$a" >pairs/ca
    collapse "$b" >pairs/cb
    gnu_b=$(diff pairs/ca pairs/cb | changed_by_lines)
    run -b "$a" "$b"
    ours_b=$(changed_by_lines <out)
    check "$name: -b changed $ours_b lines, GNU diff of collapsed copies $gnu_b" ran_le "$ours_b" "$gnu_b"
    if [ -s out ]; then
        cp out pairs/b.diff
        rm -f pairs/result
        patch --normal --binary --silent --force -r pairs/rej -o pairs/result pairs/ca pairs/b.diff >/dev/null 2>&1
        check "$name: -b output patches the collapsed A into the collapsed B" cmp -s pairs/result pairs/cb
    fi

    # -n against a CR LF copy of B: at most what GNU diff --strip-trailing-cr finds.
    sed 's/$/\r/' "$b" >pairs/bcrlf
    gnu_n=$(diff --strip-trailing-cr "$a" pairs/bcrlf | changed_by_lines)
    run -n -C "$a" pairs/bcrlf
    ours_n=$(changed_by_commands <out)
    check "$name: -n changed $ours_n lines, GNU diff --strip-trailing-cr $gnu_n" ran_le "$ours_n" "$gnu_n"

    printf '%-36s %7d %7d | %6d %6d | %6d %6d | %6d %6d | %6d %6d\n' "${name:0:36}" "$(wc -l <"$a")" \
           "$(wc -l <"$b")" "$gnu" "$ours" "$gnu_i" "$ours_i" "$gnu_b" "$ours_b" "$gnu_n" "$ours_n" >>pairs/table
done

echo
echo "Changed lines, GNU diff against cordiff, on ${#pairs[@]} real pairs${dsc:+ (package: $(basename "$dsc"))}:"
cat pairs/table
echo
echo "cordiff host check: $npass passed, $nfail failed${package_missing:+, package pairs skipped}"
[ "$nfail" = 0 ] || exit 1
[ -z "$package_missing" ] || exit 77
