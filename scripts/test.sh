#!/usr/bin/env bash
# Runs every test: builds Vellumo as it ships and with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit and request tests against both
# builds, fuzzes each untrusted input for a minute (scripts/fuzz.sh), then
# the end-to-end tests (tests/e2e): the shipped build behind
# lighttpd, Apache httpd and nginx, driven by plain HTTP and by Chromium.
# Stops at the first phase that fails, with a non-zero exit status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

phase() {
  printf '\n=== %s (%ss so far)\n' "$1" "$SECONDS"
}

phase "Shipped build: unit and request tests"
cmake -S . -B build
cmake --build build -j2
(cd build && ctest --output-on-failure -j2)

phase "Sanitizer build: unit and request tests"
cmake -S . -B build-asan -DVELLUMO_SANITIZE=ON
cmake --build build-asan -j2
(cd build-asan && ctest --output-on-failure -j2)

phase "Fuzzing: each target for 60 seconds"
scripts/fuzz.sh 60

phase "End-to-end tests"
e2e=tests/e2e
# npm ci again whenever the lock file is newer than the installed packages.
if [[ ! -f "$e2e/node_modules/.package-lock.json" ||
      "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]]; then
  (cd "$e2e" && npm ci --no-audit --no-fund)
fi
(cd "$e2e" && npm test)

phase "All tests passed"
