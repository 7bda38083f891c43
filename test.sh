#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and program
# tests and the real-window tests under Xvfb and, on Wayland, under weston
# (scripts/with-weston), all through CTest, in a Release build made with g++
# and in a Debug build made with clang (the benchmarks built too); the kit's
# tests in a build without SDL2; the kit installed and the examples built
# against it, taken from source and as a shared library; the README's lines
# for a program of one's own run as written; then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, valgrind's memcheck, a short soak, a short run of
# the picture fuzzer, the kit's platform-free parts built for 32-bit Windows,
# and the whole project built for 32-bit Windows with its tests run under
# Wine, the real window on Xvfb included, and its package made; then the
# project built for arm64 Linux with its tests run under qemu-aarch64, and its
# shown frames compared with the x86-64 build's; then the project built for
# the web with its tests run under node, and its page in headless Chromium
# against the Linux build's frames.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps --tests --bench
echo "== Release build and tests (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
echo "== Debug build with clang, benchmarks included, and its tests (build-debug/)"
CC=clang CXX=clang++ cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build build-debug -j"$(nproc)"
(cd build-debug && ctest --output-on-failure -j"$(nproc)")
echo "== The kit without SDL2, as on a machine that lacks it, and its tests (build-nosdl/)"
cmake -S . -B build-nosdl -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON >/dev/null
cmake --build build-nosdl -j"$(nproc)"
(cd build-nosdl && ctest --output-on-failure -j"$(nproc)")
echo "== The kit installed, from source and shared, and the programs of examples/ built on it and run (scripts/check-install)"
scripts/check-install build build-debug
echo "== The README's lines for a program of one's own, run as written in a fresh clone (scripts/check-readme)"
scripts/check-readme
echo "== The tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
scripts/sanitized-tests address,undefined
echo "== The program under valgrind's memcheck (scripts/memcheck)"
scripts/memcheck
echo "== A short soak: memory and open files stay flat, headless and in a window (scripts/soak 1)"
scripts/soak 1
echo "== A minute of fuzzing the picture decoders and the resampler (scripts/fuzz-pictures 60, in build-fuzz/)"
scripts/fuzz-pictures 60
echo "== The kit's platform-free parts built for 32-bit Windows with the MinGW-w64 cross compilers (scripts/cross-check-windows, in build-windows/)"
scripts/cross-check-windows
echo "== The project built for 32-bit Windows, its tests under Wine, animation.exe in a real window on Xvfb (scripts/windows-tests, in build-windows/)"
scripts/windows-tests
echo "== The Windows package (scripts/windows-package: dist/car-animation-win32.zip)"
scripts/windows-package
echo "== The project built for arm64, its tests under qemu-aarch64, its frames against x86-64's (scripts/arm64-tests, in build-arm64/)"
scripts/arm64-tests
echo "== The project built for the web, its tests under node, its page in headless Chromium (scripts/web-tests, in build-web/)"
scripts/web-tests
