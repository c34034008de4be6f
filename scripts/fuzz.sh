#!/usr/bin/env bash
# Builds the libFuzzer target of the statement builder with clang and runs it
# for a bounded time, starting from the small corpus in tests/fuzz/corpus.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
# FUZZ_BUILD_DIR chooses the build directory (default: build-fuzz). Inputs the
# run finds go to a temporary directory, never into the committed corpus; an
# input that fails is kept as "$FUZZ_BUILD_DIR"/crash-* and printed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/kivfuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# One process: the fuzzer's own workers would share the two cores with the
# tests. Texts of up to 256 bytes: the entries take 32 characters.
"$build"/statement_fuzz -max_total_time="$seconds" -max_len=256 -print_final_stats=1 \
  -artifact_prefix="$build"/ "$work" tests/fuzz/corpus 2>"$work/log" || {
  rc=$?
  cat "$work/log" >&2
  exit "$rc"
}
grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$work/log" || true
