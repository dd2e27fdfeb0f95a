#!/usr/bin/env bash
# Fuzz checks of CI, run from the repository root. Builds the replay programs under
# AddressSanitizer and UndefinedBehaviorSanitizer, writes the seed corpus, and replays every seed,
# every past finding (fuzz/findings/<target>/) and the sample design files; then, when clang's
# libFuzzer runtime is there, runs each fuzz target for a fixed number of inputs from a fixed
# seed. Exits non-zero on any fault.
#   FUZZ_RUNS_SCALE=N multiplies the number of fuzzing inputs (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
scale=${FUZZ_RUNS_SCALE:-1}
targets=(cfb caches run)
# Inputs per target of the bounded fuzzing run (about half a minute each on this machine).
declare -A runs=([cfb]=60000 [caches]=8000 [run]=2500)
samples=../shared/samples

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "-- replay programs under the sanitizers"
cmake -S . -B build-fuzz-replay -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDGNPROBE_SANITIZE=ON \
  -DDGNPROBE_TESTS=OFF -DDGNPROBE_FUZZ=ON >/dev/null
cmake --build build-fuzz-replay -j "$jobs" --target replay_cfb replay_caches replay_run make_fuzz_seeds

seeds=build-fuzz-replay/seeds
rm -rf "$seeds"
build-fuzz-replay/fuzz/make_fuzz_seeds "$seeds"

for t in "${targets[@]}"; do
  inputs=("$seeds/$t")
  [ -d "fuzz/findings/$t" ] && inputs+=("fuzz/findings/$t")
  if [ "$t" != caches ] && [ -d "$samples" ]; then inputs+=("$samples"); fi
  echo "-- replay $t: ${inputs[*]}"
  build-fuzz-replay/fuzz/replay_"$t" "${inputs[@]}"
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "-- no clang++: bounded fuzzing runs skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "-- no libFuzzer runtime (libclang-rt-14-dev): bounded fuzzing runs skipped"
  exit 0
fi

echo "-- libFuzzer binaries"
cmake -S . -B build-fuzz-lf -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDGNPROBE_TESTS=OFF -DDGNPROBE_FUZZ=ON -DDGNPROBE_LIBFUZZER=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz-lf -j "$jobs" --target fuzz_cfb fuzz_caches fuzz_run

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz-lf/corpus/$t
  artifacts=build-fuzz-lf/artifacts/$t
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  dirs=("$corpus" "$seeds/$t")
  [ -d "fuzz/findings/$t" ] && dirs+=("fuzz/findings/$t")
  n=$((runs[$t] * scale))
  echo "-- fuzz $t: $n inputs from seed 1"
  if ! build-fuzz-lf/fuzz/fuzz_"$t" -seed=1 -runs="$n" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}" 2>build-fuzz-lf/fuzz_"$t".log; then
    tail -n 60 build-fuzz-lf/fuzz_"$t".log
    echo "FAULT: fuzz target $t; inputs in $artifacts/" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' build-fuzz-lf/fuzz_"$t".log || true
  fi
done
exit "$status"
