#!/usr/bin/env bash
# Runs every test: installs what a fresh Debian machine lacks (with apt-get,
# through sudo unless run as root; no web server's own service is started),
# builds Vellumo as it ships and with AddressSanitizer and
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

phase "Packages: installing what is missing"
# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
packages=(cmake g++ make gettext libgtest-dev libsodium-dev libfcgi-dev libutf8proc-dev libfcgi-bin clang libclang-rt-14-dev lighttpd apache2 nginx
  fcgiwrap chromium bsd-mailx dma python3-feedparser rsync)
# Node.js may come from elsewhere than Debian (its npm then comes with it).
if ! command -v node >/dev/null; then packages+=(nodejs); fi
if ! command -v npm >/dev/null; then packages+=(npm); fi
missing="$(missing_packages "${packages[@]}" | tr '\n' ' ')"
echo "Missing: ${missing:-nothing}"
install_missing_packages "${packages[@]}"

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
  echo "Installing the browser tests' packages (npm ci)"
  (cd "$e2e" && npm ci --no-audit --no-fund)
fi
(cd "$e2e" && npm test)

phase "All tests passed"
