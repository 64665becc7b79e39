#!/usr/bin/env bash
# The benchmarks over a folder given to them refuse one that is not there, without running the
# program: an empty path would hand it the whole drive. The scripts run against a stand-in tree
# whose program runner only notes that it was called.
# Usage: benchfolder.sh BUILD_DIR SOURCE_DIR
set -u
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/root/bench" "$tmp/root/scripts" "$tmp/build"
cp "$src/bench/fetchsource.sh" "$tmp/root/bench/"
printf '#!/usr/bin/env bash\necho "$@" >>"%s/called"\n' "$tmp" >"$tmp/root/scripts/wine-run.sh"
chmod +x "$tmp/root/scripts/wine-run.sh"
fail=0
for n in lookbench projbench projbuild; do
    rm -f "$tmp/called"
    out=$(timeout 60 bash "$src/bench/$n.sh" "$tmp/build" "$tmp/root" "$tmp/not-there" 2>&1)
    rc=$?
    if [ "$rc" = 0 ] || [ -e "$tmp/called" ] || [[ "$out" != *"is not a folder"* ]]; then
        echo "$n with a missing folder: exit $rc, program called: $(cat "$tmp/called" 2>/dev/null | head -n 1)"
        echo "$out" | head -n 5
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "a missing folder is refused"
exit $fail
