#!/usr/bin/env bash
# Times a visitor's page view of a book of 10 entries against a trivial C
# program that prints the same bytes (what any CGI program costs), in one
# run, and counts the flushes to disk of a view (strace; a view should make
# none). Then times the view against one of a book of 1,000,000 entries (a
# real data file of about 4.2 GB), and of the large book with RecordsPerPage
# 100: a page reads only the records it shows, so the large book should cost
# what the small one does. Also counts the bytes each view reads from its
# data file (strace) and its peak memory. Not a test: run it by hand.
#
#   scripts/bench-view.sh [records]     (1000000 by default; 0 skips the large book)
#
# Needs hyperfine, strace, a C compiler and records x 4235 bytes free beside
# the build (BENCH_DIR picks another folder), removed afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records="${1:-1000000}"
# shellcheck source=lib/bench.sh
source "$root/scripts/lib/bench.sh"
require_tools hyperfine strace python3
enter_bench_folder "$root"
echo "Writing Small.dat (10 entries)..."
./make_book Small.dat 10
# The large book's second section shares its data file with 100 a page.
printf '[Config]\r\n[Small]\r\nRecordCount=10\r\n[Large]\r\nRecordCount=%s\r\n' "$records" >Vellumo.ini
printf '[Large100]\r\nDataFile=%s/Large.dat\r\nRecordsPerPage=100\r\nRecordCount=%s\r\n' \
  "$work" "$records" >>Vellumo.ini

request() {
  echo "env -i REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 HTTP_HOST=localhost SCRIPT_NAME=/cgi-bin/Vellumo QUERY_STRING=$1 ./Vellumo"
}

# The view of the small book against the yardstick, and its flushes.
$(request "book=Small&pos=last") >page.out
make_printer view page.out
echo
echo "Flushes to disk of one view of the 10-entry book: $(count_flushes "$(request "book=Small&pos=last")")"
echo
# Both started the same way, straight from hyperfine with the request's
# variables in the environment: nothing but the two programs differs.
(
  export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 HTTP_HOST=localhost SCRIPT_NAME=/cgi-bin/Vellumo \
    QUERY_STRING="book=Small&pos=last"
  hyperfine -N --warmup 50 --runs "${RUNS:-500}" --export-json times.json \
    -n "trivial C program, same bytes" ./print_view -n "view of the 10-entry book" ./Vellumo
)
python3 "$root/scripts/bench-request.py" "trivial C program, same bytes"
[ "$records" -gt 0 ] || exit 0

echo
echo "Writing Large.dat ($records entries)..."
./make_book Large.dat "$records"
ls -l Small.dat Large.dat
sync
middle=$((records / 2))
views=("book=Small&pos=last" "book=Large&pos=last" "book=Large&pos=$middle" "book=Large100&pos=last")

echo
echo "Bytes read from the data file and peak memory, one view each:"
for query in "${views[@]}"; do
  # shellcheck disable=SC2046
  bytes="$(strace -e trace=openat,read,pread64,close -o trace.txt $(request "$query") >page.html 2>/dev/null;
    awk '/openat\(.*\.dat"/ && /= [0-9]+$/ { match($0, /= [0-9]+$/); fd = substr($0, RSTART + 2); next }
         fd != "" && $0 ~ ("^close\\(" fd "\\)") { fd = ""; next }
         fd != "" && $0 ~ ("^p?read(64)?\\(" fd ",") { match($0, /= [0-9]+$/); sum += substr($0, RSTART + 2) }
         END { print sum + 0 }' trace.txt)"
  # shellcheck disable=SC2046
  peak="$( { /usr/bin/time -f %M $(request "$query") >/dev/null; } 2>&1 )"
  entries="$(grep -c '>Date</td>' page.html || true)"
  printf '  %-28s %3s entries shown, %8s bytes read, peak %6s KB\n' "$query" "$entries" "$bytes" "$peak"
done

echo
args=()
for query in "${views[@]}"; do args+=(-n "$query" "$(request "$query")"); done
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json times.json "${args[@]}"
python3 "$root/scripts/bench-request.py" "book=Small&pos=last"
