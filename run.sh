#!/usr/bin/env bash
# Installs what is missing, builds, and runs the animation with the project's
# own pictures.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
cd build/pictures
exec ../animation/animation
