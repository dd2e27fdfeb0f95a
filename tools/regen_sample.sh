#!/usr/bin/env bash
# Rebuilds the shipped sample design file, samples/sample.dgn, from tools/make_sample.cpp.
# The output is deterministic: rerunning it leaves the file unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target make_sample
./build/make_sample samples/sample.dgn
