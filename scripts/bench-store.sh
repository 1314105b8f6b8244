#!/usr/bin/env bash
# Times the data file operations on a book of 100,000 records (about 424 MB):
# counting, reading a page, and compacting against `cp` of the same file.
# Builds the library as shipped, then the benchmark bench/store_bench.cpp
# against it. Needs about 1.3 GB free in the temporary directory ($TMPDIR or
# /tmp). Not a test: run it by hand.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 --target vellumo_core >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I "$root/src" -o "$work/store_bench" \
  "$root/bench/store_bench.cpp" "$root/build/libvellumo_core.a"
mkdir "$work/books"
"$work/store_bench" "$work/books"
