#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and program
# tests and the real-window test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps --tests
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
