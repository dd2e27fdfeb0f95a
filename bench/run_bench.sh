#!/usr/bin/env bash
# Benchmark of dgnprobe against the irreducible work of a run (read every stream, inflate the
# compressed ones). Builds the Release programs when needed, writes two large design files into
# a scratch directory (50 models and 1,000 models, about 200 MB each), runs dgnprobe at colour 0
# and colour 49 and the irreducible program side by side, and prints the median wall time and
# peak memory of each, their ratios, the cost per byte, and the memory bound.
#
#   bench/run_bench.sh [RUNS]          (default 5 runs of each program on each file)
#
# BENCH_BUILD: build directory (default: build-bench beside the repository).
# BENCH_SCRATCH: scratch directory for the design files and work directories; kept when given
#   (the design files are then reused), otherwise a fresh one under /tmp, removed at the end.
# BENCH_MB: stored size of each design file in MB (default 200).
# BENCH_DGNPROBE: the dgnprobe program to time (default: the one of the build directory).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=${BENCH_BUILD:-$(dirname "$repo")/build-bench}
megabytes=${BENCH_MB:-200}

if [[ -n "${BENCH_SCRATCH:-}" ]]; then
    scratch=$BENCH_SCRATCH
    mkdir -p "$scratch"
else
    scratch=$(mktemp -d /tmp/dgnprobe-bench.XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
fi
scratch=$(cd "$scratch" && pwd)
case "$scratch/" in
"$repo"/*) echo "run_bench: the scratch directory must lie outside the repository" >&2; exit 2 ;;
esac

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDGNPROBE_BENCH=ON -DDGNPROBE_TESTS=OFF >/dev/null
fi
ninja -C "$build" dgnprobe make_big_design irreducible alloc_probe >/dev/null

dgnprobe=${BENCH_DGNPROBE:-$build/dgnprobe}
irreducible=$build/bench/irreducible
probe=$build/bench/alloc_probe.so

# generate FILE MODELS: writes the design file unless an up-to-date one is there.
generate() {
    local file=$scratch/$1 models=$2
    if [[ ! -f "$file" || "$build/bench/make_big_design" -nt "$file" ]]; then
        "$build/bench/make_big_design" "$file" "$models" "$megabytes" >"$file.info"
    fi
}

# measure OUT COMMAND...: runs the command once; appends "seconds kilobytes" to OUT.
measure() {
    local out=$1
    shift
    local tf
    tf=$(mktemp "$scratch/time.XXXXXX")
    if ! /usr/bin/time -f "%e %M" -o "$tf" "$@" >/dev/null; then
        echo "run_bench: failed: $*" >&2
        cat "$tf" >&2
        exit 1
    fi
    tail -n 1 "$tf" >>"$out"
    rm -f "$tf"
}

# run_dgnprobe OUT FILE COLOUR: one run in a fresh work directory, which must be empty afterwards.
run_dgnprobe() {
    local out=$1 file=$2 colour=$3 work
    work=$(mktemp -d "$scratch/work.XXXXXX")
    TEMP=$work measure "$out" "$dgnprobe" "$file" Default "$colour" 0 0 "$scratch/report-$colour.txt"
    if [[ -n "$(ls -A "$work")" ]]; then
        echo "run_bench: work files left in $work" >&2
        exit 1
    fi
    rmdir "$work"
}

calc() { awk "BEGIN { print $1 }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column_of() { awk -v c="$2" '{ print $c }' "$1"; }

generate big50.dgn 50
generate big1000.dgn 1000

printf 'machine: %s, %s cores; %s runs of each\n' "$(lscpu | sed -n 's/^Model name: *//p')" "$(nproc)" "$runs"
for name in big50.dgn big1000.dgn; do
    file=$scratch/$name
    bytes=$(stat -c %s "$file")
    cat "$file" >/dev/null  # the design file in the page cache for every run alike
    results=$scratch/results.$name
    rm -f "$results".*
    for ((i = 0; i < runs; ++i)); do
        measure "$results.irr" "$irreducible" "$file"
        run_dgnprobe "$results.c0" "$file" 0
        run_dgnprobe "$results.c49" "$file" 49
    done

    # The memory bound: twice the largest inflated stream plus the caches that loading holds.
    read -r largest caches < <("$irreducible" "$file" | awk '{ print $12, $14 }')
    bound_kb=$(((2 * largest + caches) / 1024))

    # The largest single allocation of a run (one more run, with the allocation probe).
    work=$(mktemp -d "$scratch/work.XXXXXX")
    ALLOC_PROBE_OUT=$scratch/alloc.txt TEMP=$work LD_PRELOAD=$probe "$dgnprobe" "$file" Default 0 0 0 \
        "$scratch/report-probe.txt" >/dev/null
    rm -rf "$work"
    read -r _ alloc_largest _ alloc_large <"$scratch/alloc.txt"

    irr_s=$(column_of "$results.irr" 1 | median)
    irr_kb=$(column_of "$results.irr" 2 | median)
    echo
    echo "$name: $bytes bytes; $(cut -d: -f2- "$file.info")"
    printf '  %-22s %10s %10s %12s %12s\n' program "median s" "peak MB" "time ratio" "ns per byte"
    printf '  %-22s %10.2f %10.0f %12s %12.2f\n' irreducible "$irr_s" "$(calc "$irr_kb / 1024")" "1.00" \
        "$(calc "$irr_s * 1000000000 / $bytes")"
    for colour in 0 49; do
        s=$(column_of "$results.c$colour" 1 | median)
        kb=$(column_of "$results.c$colour" 2 | median)
        printf '  %-22s %10.2f %10.0f %12.2f %12.2f\n' "dgnprobe colour $colour" "$s" "$(calc "$kb / 1024")" \
            "$(calc "$s / $irr_s")" "$(calc "$s * 1000000000 / $bytes")"
        echo "$s $bytes" >"$scratch/perbyte.$name.c$colour"
    done
    printf '  memory bound (2 x largest inflated stream %d + loaded caches %d): %.0f MB\n' "$largest" "$caches" \
        "$(calc "$bound_kb / 1024")"
    printf '  largest single allocation of a run: %d bytes; allocations of 50,000,000 bytes or more: %d\n' \
        "$alloc_largest" "$alloc_large"
    echo "$irr_s $bytes" >"$scratch/perbyte.$name.irr"
done

echo
echo "cost per byte, 1000-model file against 50-model file:"
for what in irr c0 c49; do
    read -r s50 b50 <"$scratch/perbyte.big50.dgn.$what"
    read -r s1000 b1000 <"$scratch/perbyte.big1000.dgn.$what"
    case $what in irr) label=irreducible ;; c0) label="dgnprobe colour 0" ;; *) label="dgnprobe colour 49" ;; esac
    printf '  %-22s %.2f\n' "$label" "$(calc "($s1000 / $b1000) / ($s50 / $b50)")"
done
