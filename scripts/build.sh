#!/usr/bin/env bash
# Configures and builds everything (program, tests, benchmarks).
# BUILD_DIR chooses the build directory (default: build, relative to the repo).
# Arguments go to the configure step, e.g. -DKIV_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)"
