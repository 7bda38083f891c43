#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and program
# tests and the real-window test under Xvfb; then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps --tests
echo "== Build and tests (build/)"
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
echo "== The tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
scripts/sanitized-tests address,undefined
echo "== The program under valgrind's memcheck (scripts/memcheck)"
scripts/memcheck
echo "== A short soak: memory and open files stay flat, headless and in a window (scripts/soak 1)"
scripts/soak 1
