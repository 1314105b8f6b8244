#!/usr/bin/env bash
# Times a book's Atom feed (?book=NAME&feed, the newest twenty entries) of a
# book of 10 entries and of one of 20 (a full feed) against that of a book of
# 1,000,000 entries (a real data file of about 4.2 GB), in one run, and a
# reader's conditional request that the large book answers with 304. A feed
# reads only the records it carries, so the large book's should cost what
# the 20-entry one's does. Also counts the bytes each request reads from its
# data file and, with valgrind, the instructions it runs: on a shared or
# virtual machine the clock wanders by more than the differences sought.
# Not a test: run it by hand.
#
#   scripts/bench-feed.sh [records]     (1000000 by default)
#
# Needs hyperfine, strace and records x 4235 bytes free beside the build
# (BENCH_DIR picks another folder), removed afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records="${1:-1000000}"
# shellcheck source=lib/bench.sh
source "$root/scripts/lib/bench.sh"
require_tools hyperfine strace python3
enter_bench_folder "$root"
echo "Writing Small.dat (10 entries), Full.dat (20) and Large.dat ($records entries)..."
./make_book Small.dat 10
./make_book Full.dat 20
./make_book Large.dat "$records"
printf '[Config]\r\n[Small]\r\n[Full]\r\n[Large]\r\n' >Vellumo.ini
sync

request() {
  echo "env -i REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 HTTP_HOST=localhost SCRIPT_NAME=/cgi-bin/Vellumo QUERY_STRING=$1 ${2:-} ./Vellumo"
}
# The large book's validator, as a reader that holds its feed sends it back.
tag="$($(request "book=Large&feed") | sed -n 's/^ETag: //p' | tr -d '\r')"
conditional="HTTP_IF_NONE_MATCH=$tag"

line_of() {
  case "$1" in
    small) request "book=Small&feed" ;;
    full) request "book=Full&feed" ;;
    large) request "book=Large&feed" ;;
    conditional) request "book=Large&feed" "$conditional" ;;
  esac
}
names=(small full large conditional)

echo
echo "Bytes read from the data file, one request each:"
for name in "${names[@]}"; do
  line="$(line_of "$name")"
  # shellcheck disable=SC2086
  strace -e trace=openat,read,pread64,close -o trace.txt $line >answer.txt 2>/dev/null
  bytes="$(awk '/openat\(.*\.dat"/ && /= [0-9]+$/ { match($0, /= [0-9]+$/); fd = substr($0, RSTART + 2); next }
         fd != "" && $0 ~ ("^close\\(" fd "\\)") { fd = ""; next }
         fd != "" && $0 ~ ("^p?read(64)?\\(" fd ",") { match($0, /= [0-9]+$/); sum += substr($0, RSTART + 2) }
         END { print sum + 0 }' trace.txt)"
  printf '  %-12s %-28s %8s bytes read, %s entries\n' "$name" "$(head -1 answer.txt | tr -d '\r')" \
    "$bytes" "$(grep -c '<entry>' answer.txt || true)"
done

# The instructions a request runs (valgrind follows env into the program).
instructions() {
  # shellcheck disable=SC2046
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --trace-children=yes $(line_of "$1") 2>&1 \
    >/dev/null | sed -n 's/.*refs: *//p' | tr -d , | tail -1
}
if command -v valgrind >/dev/null; then
  echo
  echo "Instructions run, one request each (valgrind), and their ratio to the 20-entry book's:"
  full="$(instructions full)"
  for name in "${names[@]}"; do
    count="$(instructions "$name")"
    awk -v n="$name" -v c="$count" -v f="$full" 'BEGIN { printf "  %-12s %10d  ratio %.3f\n", n, c, c / f }'
  done
fi

echo
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json times.json \
  -n "feed of the 10-entry book" "$(line_of small)" \
  -n "feed of the 20-entry book" "$(line_of full)" \
  -n "feed of the $records-entry book" "$(line_of large)" \
  -n "conditional feed, $records entries" "$(line_of conditional)"
python3 "$root/scripts/bench-request.py" "feed of the 20-entry book"
