#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and program
# tests, the real-window test under Xvfb, and a short run of the picture fuzzer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps --tests
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
# A minute of fuzzing the picture decoders and the resampler (in build-fuzz/).
../scripts/fuzz-pictures 60
