#!/usr/bin/env bash
# Times what a request does to a book of the current format (store/book.h) on
# a book of 10 entries and on one of 1,000,000, and prints each time with the
# ratio large/small: a page view (the newest page and one in the middle), the
# count, a signer lookup, deleting one entry, the day's first post with its
# backup, and an ordinary post. A post and a deletion each flush the log to
# the disk once, which is most of what they cost on either book.
#
#   scripts/bench-book3.sh [entries]     (1000000 by default)
#
# The books go beside the build (BENCH_DIR picks another folder) and are
# removed afterwards; the large one takes about 300 MB with its index,
# signer index and backups. Not a test: run it by hand.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
entries="${1:-1000000}"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 --target vellumo_core >/dev/null
work="$(mktemp -d "${BENCH_DIR:-$root/build}/bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
libraries="$(sed -n 's/^\(SODIUM\|FCGI\)_LIBRARY:FILEPATH=//p' "$root/build/CMakeCache.txt")"
# shellcheck disable=SC2086
"${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I "$root/src" -o "$work/book_bench" \
  "$root/bench/book_bench.cpp" "$root/build/libvellumo_core.a" $libraries
df -h "$work" | tail -1 | awk '{print "Free beside the build: " $4}'
mkdir "$work/small" "$work/large"
echo "Writing a book of 10 entries and one of $entries..."
"$work/book_bench" make "$work/small" 10
"$work/book_bench" make "$work/large" "$entries"
sync
echo "Timing the book of 10 entries..."
"$work/book_bench" time "$work/small" 10 >"$work/small.txt"
echo "Timing the book of $entries entries..."
"$work/book_bench" time "$work/large" "$entries" >"$work/large.txt"
du -sh "$work/large" | awk '{print "The large book and its files: " $1}'
echo
printf '%-20s %12s %14s %8s\n' "microseconds" "10 entries" "$entries" "ratio"
join "$work/small.txt" "$work/large.txt" |
  awk '{ printf "%-20s %12.1f %14.1f %8.2f\n", $1, $2, $3, ($2 > 0 ? $3 / $2 : 0) }'
