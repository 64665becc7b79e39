#!/usr/bin/env bash
# Benchmark: cordiff.exe under Wine against this machine's GNU diff on the same pairs of large files.
# Prints figures only; asserts nothing. Usage: bench/cordiff.sh BUILD_DIR
# Pairs (made once into BUILD_DIR/bench-cordiff, with fixed seeds):
#   real-edit  the Python standard library's largest modules joined into one ~100k-line source file,
#              against itself with 300 scattered line edits (changed, inserted, deleted lines);
#   unique-30  two 200k-line files differing in 30% of their lines, the changed lines all new;
#   vocab-30   two 50k-line files drawn from 5000 distinct lines, 30% replaced by other lines of the
#              same set: no line is unique, the hard case for an exact O(ND) search.
#   pcre-c     a large real pair, fetched once with apt-get source when the network allows (else
#              skipped): pcre_compile.c of PCRE 8.39 (Debian's pcre3) against pcre2_compile.c of
#              PCRE2 (Debian's pcre2), two releases of one library's compiler.
# "less start" is cordiff's time minus its time on the empty pair: Wine's start taken off.
# Peak memory is the maximum resident set of the process (/usr/bin/time %M). For cordiff that is the
# Wine process, so it includes the Wine loader and DLLs: the "empty" row shows that baseline.
set -uo pipefail
BUILD_DIR=$(cd "${1:?usage: bench/cordiff.sh BUILD_DIR}" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
EXE="$BUILD_DIR/cordiff.exe"
DATA="$BUILD_DIR/bench-cordiff"
[ -f "$EXE" ] || { echo "build cordiff first: cmake --build $BUILD_DIR --target cordiff"; exit 1; }
mkdir -p "$DATA"
cd "$DATA" || exit 1

if [ ! -f .made ]; then
    python3 - <<'EOF'
import os, random, sysconfig
r = random.Random(4711)
def word():
    return ''.join(r.choice('abcdefghijklmnopqrstuvwxyz_ ') for _ in range(r.randint(8, 40)))

# real-edit: a large real source file with scattered edits.
lib = sysconfig.get_paths()['stdlib']
mods = sorted((os.path.join(lib, f) for f in os.listdir(lib) if f.endswith('.py')),
              key=os.path.getsize, reverse=True)
lines = []
for m in mods:
    with open(m, encoding='utf-8', errors='replace') as f:
        lines += f.readlines()
    if len(lines) >= 100000:
        break
a = lines[:100000]
b = list(a)
for pos in sorted(r.sample(range(len(b) - 10), 300), reverse=True):
    kind = r.randrange(3)
    if kind == 0:
        b[pos] = b[pos].rstrip('\n') + '  # edited\n'
    elif kind == 1:
        b[pos:pos] = ['    inserted_%d = %d\n' % (pos, r.randrange(1000))] * r.randint(1, 3)
    else:
        del b[pos:pos + r.randint(1, 3)]
open('real-edit.a', 'w').write(''.join(a))
open('real-edit.b', 'w').write(''.join(b))

# unique-30: 30% of the lines differ, each change a new line (mostly replaced, some inserted or deleted).
a = ['%d %s\n' % (i, word()) for i in range(200000)]
b = []
for line in a:
    x = r.random()
    if x < 0.24:
        b.append(word() + ' changed\n')
    elif x < 0.27:
        pass
    elif x < 0.30:
        b += [line, word() + ' inserted\n']
    else:
        b.append(line)
open('unique-30.a', 'w').write(''.join(a))
open('unique-30.b', 'w').write(''.join(b))

# vocab-30: no unique lines at all.
vocab = ['token %d %s\n' % (k, word()) for k in range(5000)]
a = [r.choice(vocab) for _ in range(50000)]
b = [line if r.random() > 0.3 else r.choice(vocab) for line in a]
open('vocab-30.a', 'w').write(''.join(a))
open('vocab-30.b', 'w').write(''.join(b))
open('empty.a', 'w').close()
open('empty.b', 'w').close()
EOF
    touch .made
fi

# The real pair: two releases of one large C file from Debian source packages.
if [ ! -s pcre-c.a ] || [ ! -s pcre-c.b ]; then
    fetch=$(mktemp -d)
    (
        cd "$fetch" || exit 1
        # Only the upstream tarballs are needed; a missing Debian patch file does not matter.
        for pkg in pcre3 pcre2; do timeout 120 apt-get source --download-only "$pkg" >/dev/null 2>&1; done
        for tarball in pcre3_*.orig.tar.* pcre2_*.orig.tar.*; do
            [ -f "$tarball" ] && tar -xf "$tarball" --wildcards '*/pcre_compile.c' '*/pcre2_compile.c' 2>/dev/null
        done
        true
    )
    a=$(find "$fetch" -name pcre_compile.c | head -n 1)
    b=$(find "$fetch" -name pcre2_compile.c | head -n 1)
    if [ -n "$a" ] && [ -n "$b" ]; then cp "$a" pcre-c.a && cp "$b" pcre-c.b; else
        rm -f pcre-c.a pcre-c.b
        echo "(pcre-c: the source packages could not be fetched; pair skipped)"
    fi
    rm -rf "$fetch"
fi

# Warm the Wine server so the first row does not pay for its start.
"$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" empty.a empty.b >/dev/null 2>&1

secs=0
measure() {  # measure COMMAND...: prints "changed seconds peak-MiB" of one run; leaves secs set
    /usr/bin/time -o "$DATA/time.txt" -f '%e %M' "$@" >"$DATA/out.txt" 2>/dev/null
    local changed kib
    changed=$(grep -c '^[<>]' "$DATA/out.txt")
    # GNU time puts "Command exited with non-zero status 1" first when the files differ.
    read -r secs kib < <(tail -n 1 "$DATA/time.txt")
    printf '%9s %7s %8s' "$changed" "$secs" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')"
}

echo "cordiff.exe (Wine $(wine --version 2>/dev/null)) against $(diff --version | head -n 1)"
echo "changed = lines printed with < or >; time in seconds; peak = max resident MiB (cordiff: of the Wine process)"
printf '%-10s %7s %7s | %-27s | %-27s | %-27s | %s\n' "" "" "" "GNU diff" "GNU diff --minimal" "cordiff under Wine" \
    "less start"
printf '%-10s %7s %7s |' pair "lines A" "lines B"
for _ in 1 2 3; do printf ' %9s %7s %8s |' changed time peak; done
printf ' %7s\n' time
secsStart=0
for pair in empty real-edit unique-30 vocab-30 pcre-c; do
    [ -s "$pair.a" ] || [ "$pair" = empty ] || continue
    printf '%-10s %7d %7d |' "$pair" "$(wc -l <"$pair.a")" "$(wc -l <"$pair.b")"
    measure diff "$pair.a" "$pair.b"; printf ' |'
    measure diff --minimal "$pair.a" "$pair.b"; printf ' |'
    measure "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" "$pair.a" "$pair.b"; printf ' |'
    [ "$pair" = empty ] && secsStart=$secs
    awk -v s="$secs" -v s0="$secsStart" 'BEGIN { d = s - s0; printf " %7.2f\n", d < 0 ? 0 : d }'
done

# The same two figures as the best of three runs each, which keeps one slow start out of the ratio.
best3() {  # best3 COMMAND...: prints the least elapsed seconds of three runs
    local best=""
    for _ in 1 2 3; do
        /usr/bin/time -o "$DATA/time.txt" -f '%e' "$@" >/dev/null 2>&1
        local t; t=$(tail -n 1 "$DATA/time.txt")
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    echo "$best"
}
echo "best of three runs, seconds:"
printf '%-10s %9s %10s %10s\n' pair "GNU diff" cordiff "less start"
start3=$(best3 "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" empty.a empty.b)
for pair in real-edit unique-30 vocab-30 pcre-c; do
    [ -s "$pair.a" ] || continue
    gnu3=$(best3 diff "$pair.a" "$pair.b")
    cor3=$(best3 "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" "$pair.a" "$pair.b")
    awk -v p="$pair" -v g="$gnu3" -v c="$cor3" -v s="$start3" \
        'BEGIN { d = c - s; printf "%-10s %9.2f %10.2f %10.2f\n", p, g, c, d < 0 ? 0 : d }'
done

# Where cordiff's time goes, step by step (best of three runs in one process).
STEPS="$BUILD_DIR/bench/bench_cordiffsteps.exe"
if [ -f "$STEPS" ]; then
    echo "cordiff steps (in one process, Wine start excluded):"
    for pair in real-edit unique-30 vocab-30 pcre-c; do
        [ -s "$pair.a" ] || continue
        printf '%-10s ' "$pair"
        "$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$STEPS" "$pair.a" "$pair.b"
    done
fi
