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
# is removed when the script ends. The folder lies beside the build, on the
# disk the program is built on, so that writes and flushes to disk cost what
# they cost there ($BENCH_DIR picks another place).
enter_bench_folder() {
  local root="$1"
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" -j2 --target Vellumo vellumo_core >/dev/null
  work="$(mktemp -d "${BENCH_DIR:-$root/build}/bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  "${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I "$root/src" -o "$work/make_book" \
    "$root/bench/make_book.cpp" "$root/build/libvellumo_core.a"
  cp "$root/build/Vellumo" "$work/Vellumo"
  cd "$work"
}

# Compiles "print_NAME", a trivial C program that writes the bytes of FILE
# to standard output and ends: what any CGI program costs that answers with
# those bytes, the yardstick the program's own answers are measured against.
#
#   make_printer view page.out
make_printer() {
  local name="$1" file="$2"
  python3 - "$file" >"print_$name.c" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
print("#include <unistd.h>")
print("static const unsigned char page[] = {" + ",".join(str(b) for b in data) + "};")
print("int main(void) { const unsigned char* p = page; size_t left = sizeof page;")
print("  while (left > 0) { ssize_t n = write(1, p, left); if (n <= 0) return 1; p += n; left -= (size_t)n; }")
print("  return 0; }")
PY
  "${CC:-cc}" -O2 -o "print_$name" "print_$name.c"
}

# The number of flushes to disk (fsync, fdatasync, sync_file_range) that a
# shell command line makes, counted with strace.
count_flushes() {
  strace -f -qq -e trace=fsync,fdatasync,sync_file_range -o flushes.txt sh -c "$1" >/dev/null 2>&1 || true
  grep -cE '^([0-9]+ +)?(fsync|fdatasync|sync_file_range)\(' flushes.txt || true
}
