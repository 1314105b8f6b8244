#!/usr/bin/env bash
# Builds Vellumo twice, as it ships and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test against both builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake -S . -B build
cmake --build build -j2
(cd build && ctest --output-on-failure -j2)

cmake -S . -B build-asan -DVELLUMO_SANITIZE=ON
cmake --build build-asan -j2
(cd build-asan && ctest --output-on-failure -j2)
