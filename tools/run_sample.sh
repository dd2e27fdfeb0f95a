#!/usr/bin/env bash
# Builds dgnprobe and runs it on the shipped sample design file, in a fresh work directory,
# then prints the report (report level 0, level name TITLE).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target dgnprobe
work=$(mktemp -d)
out=$(mktemp -d)
status=0
TEMP="$work" ./build/dgnprobe "$PWD/samples/sample.dgn" TITLE 0 0 0 "$out/sample-report.txt" || status=$?
cat "$out/sample-report.txt"
echo "exit code: $status (report: $out/sample-report.txt)"
rmdir "$work" 2>/dev/null || true
