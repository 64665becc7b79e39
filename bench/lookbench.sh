#!/usr/bin/env bash
# Jump to a definition over a real tree (Debian's postgresql-15 sources, fetched into the build
# folder once, or FOLDER when given): the program builds a project of the tree and times, in
# process, the reference at sampled carets and its lookup through the project's records, and
# repeated misses through the missing-symbol cache. Beside it, in the same run and over the first
# names the program looked up: GNU global (`global -x NAME`, the gtags index built first) and
# cscope (`cscope -d -L -1 NAME`, its cross-reference built first), one process per name as a
# user runs them, each process timed from its start to the end of its output. Their indexes hold
# the project's files (gtags -f, cscope -i, and -k: no system headers); their builds are not
# timed. The peers are installed when missing (global, cscope); one that cannot be is skipped and
# said. The whole run's wall time is shown with Wine's start taken off.
# MAXFILES bounds the files of the project (the first ones found; default: all).
# Usage: lookbench.sh BUILD_DIR ROOT [FOLDER [MAXFILES]]
set -u
BUILD_DIR=$(cd "$1" && pwd) ROOT=$2 FOLDER=${3:-} MAXFILES=${4:-0}
. "$ROOT/bench/fetchsource.sh"
exe="$BUILD_DIR/bench/bench_lookbench.exe"
bench_tree lookbench "$BUILD_DIR" "$FOLDER"
FOLDER=$tree
work="$BUILD_DIR/bench-data/lookbench"
rm -rf "$work"
mkdir -p "$work"

now() { date +%s.%N; }

wine_start "$ROOT" "$BUILD_DIR" "$exe"

names="$work/names.txt" files="$work/files.txt"
t0=$(now)
"$ROOT/scripts/wine-run.sh" "$BUILD_DIR" "$exe" "$(winpath "$FOLDER")" "$(winpath "$work/data")" \
    "$(winpath "$names")" "$(winpath "$files")" "$MAXFILES" 2>"$work/stderr.txt"
rc=$?
grep -v 'FS volume label' "$work/stderr.txt" >&2
wall=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')
awk -v w="$wall" -v s="$startSecs" 'BEGIN { d = w - s; printf "%-40s %8.3f s  (wall %.3f s, Wine'"'"'s start %.3f s taken off)\n",
    "whole run, build included", d < 0 ? 0 : d, w, s }'
if [ "$rc" != 0 ]; then
    echo "lookbench: the program failed (exit $rc); the peers are not run"
    exit 0
elif [ ! -s "$names" ] || [ ! -s "$files" ]; then
    echo "lookbench: no names were looked up; the peers are not run"
    exit 0
fi

# peer LABEL COMMAND...: each name of the list appended to COMMAND, one process each; the
# median, 99th percentile and worst, and how many names gave any line of output.
peer() {
    local label=$1
    shift
    perl -MTime::HiRes=time -e '
        my ($label, $names, @cmd) = @ARGV;
        open(my $in, "<", $names) or die "$names: $!";
        my (@ms, %ours, @missed);
        my ($cAny, $cBoth) = (0, 0);
        while (my $line = <$in>) {
            chomp $line;
            my ($name, $c) = split /\t/, $line;
            my $t0 = time;
            open(my $out, "-|", map({ $_ eq "NAME" ? $name : $_ } @cmd)) or die "@cmd: $!";
            my $n = 0;
            $n++ while <$out>;
            close $out;
            push @ms, (time - $t0) * 1000;
            $cAny++ if $n;
            push @missed, $name if $n && $c == 0;
        }
        @ms = sort { $a <=> $b } @ms;
        my $k = @ms;
        exit 0 unless $k;
        my $median = $k % 2 ? $ms[$k / 2] : ($ms[$k / 2 - 1] + $ms[$k / 2]) / 2;
        my $i99 = int(($k * 99 + 99) / 100) - 1;
        $i99 = $k - 1 if $i99 > $k - 1;
        printf "%-40s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms  (%d names, one process each)\n",
            $label, $median, $ms[$i99], $ms[-1], $k;
        my %seen;
        my @shown = grep { !$seen{$_}++ } @missed;
        printf "  %d of %d names found; found here but not by the lookup: %d%s\n", $cAny, $k, scalar @missed,
            @shown ? " (" . join(", ", @shown[0 .. ($#shown < 7 ? $#shown : 7)]) . ")" : "";
    ' "$label" "$names" "$@"
}

cName=$(wc -l <"$names")
echo "peers over the first $cName names looked up (a sample for the peers, not every lookup):"
if need global global; then
    mkdir -p "$work/gtags"
    t0=$(now)
    if (cd "$FOLDER" && gtags -q -f "$files" "$work/gtags") 2>"$work/gtags.err"; then
        echo "  gtags index built in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s (not timed in the rows)"
        (cd "$FOLDER" && export GTAGSROOT="$FOLDER" GTAGSDBPATH="$work/gtags" && peer "global -x NAME" global -x NAME)
    else
        echo "global -x: gtags failed ($(head -n 1 "$work/gtags.err")); no figures"
    fi
else
    echo "global -x: not installed and could not be installed; no figures"
fi
if need cscope cscope; then
    t0=$(now)
    if (cd "$FOLDER" && cscope -b -k -i "$files" -f "$work/cscope.out") 2>"$work/cscope.err"; then
        echo "  cscope cross-reference built in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s (not timed in the rows)"
        (cd "$FOLDER" && peer "cscope -d -L -1 NAME" cscope -d -f "$work/cscope.out" -L -1 NAME)
    else
        echo "cscope -d -L -1: cscope -b failed ($(head -n 1 "$work/cscope.err")); no figures"
    fi
else
    echo "cscope -d -L -1: not installed and could not be installed; no figures"
fi
rm -rf "$work/gtags" "$work/cscope.out" "$work/data"
