# shellcheck shell=bash
# The common start of the benchmark scripts. Source it, then:
#
#   require_tools hyperfine strace
#   enter_bench_folder "$root"
#
# Stops the script, saying which, unless every named tool is on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool" >&2; exit 1; }
  done
}

# Builds the program, then moves into a new temporary folder that holds a
# copy of it and the book generator make_book; $work names the folder, which
# is removed when the script ends.
enter_bench_folder() {
  local root="$1"
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j2 --target Vellumo vellumo_core >/dev/null
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  "${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I "$root/src" -o "$work/make_book" \
    "$root/bench/make_book.cpp" "$root/build/libvellumo_core.a"
  cp "$root/build/Vellumo" "$work/Vellumo"
  cd "$work"
}
