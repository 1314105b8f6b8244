#!/usr/bin/env bash
# Times what a visitor's request costs as the files that visitors can grow
# grow, each pair in one hyperfine run, so that the ratio compares like with
# like on the same machine at the same moment:
#   - a post with an empty post ledger against a post with the ledger of a
#     day of 200,000 posts (made by bench/make_ledger: every form line of
#     the day and the sender lines of the last ten minutes);
#   - a page view with an empty block list against a view with a block list
#     of 100,000 of the program's bans (its index made by an earlier view);
# and, for the record, a view right after the block list changed, which
# makes the list's index anew. The aim is a ratio within 1.1 for each pair.
# The ratios of the medians and of the processor time (user and system) are
# printed; on a machine busy with other work the processor time is the
# steadier figure, and a post's flush to disk varies from run to run.
# Every post is of an IPv6 client, so that it reads and writes a form file
# and three sender files, and is put back before each run with the ledger
# it is timed against. Not a test: run it by hand.
#
#   scripts/bench-scale.sh [posts] [bans]     (200000 and 100000 by default)
#
# Needs hyperfine, a C++ compiler and libsodium. Runs beside the build, on
# its disk (BENCH_DIR picks another folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
posts="${1:-200000}"
bans="${2:-100000}"
# shellcheck source=lib/bench.sh
source "$root/scripts/lib/bench.sh"
require_tools hyperfine python3
enter_bench_folder "$root"
"${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -I "$root/src" -o make_ledger \
  "$root/bench/make_ledger.cpp" "$root/build/libvellumo_core.a" -lsodium

mkdir fresh
./make_book fresh/Family.dat 100
# Two books that share the data file: one with an empty block list, one with
# the long one. Posts may be sent at once and as often as the runs need.
printf '[Config]\r\nSleepDelay=0\r\nMinFillSeconds=0\r\n[Family]\r\nRecordCount=100\r\n' \
  >fresh/Vellumo.ini
printf '[Empty]\r\nDataFile=%s/Family.dat\r\nIPBlockFile=%s/empty-ipblock.txt\r\n' \
  "$work" "$work" >>fresh/Vellumo.ini
printf '[Banned]\r\nDataFile=%s/Family.dat\r\nIPBlockFile=%s/long-ipblock.txt\r\n' \
  "$work" "$work" >>fresh/Vellumo.ini
: >empty-ipblock.txt
echo "Writing a block list of $bans bans..."
awk -v n="$bans" 'BEGIN {
  for (i = 0; i < n; i++) {
    if (i % 4 == 3) printf "2001:db8:%x:%x::/64", int(i / 65536), i % 65536
    else printf "172.%d.%d.%d", 16 + int(i / 65536) % 16, int(i / 256) % 256, i % 256
    printf " ; Blocked on 14/12/2026 at 14:03:09 by Vellumo for keyword \"spamword%05d\"\r\n", i % 10000
  }
}' >long-ipblock.txt

client="2001:db8:0:9::9"
environment="env -i REQUEST_METHOD=%s REMOTE_ADDR=$client HTTP_HOST=localhost \
SCRIPT_NAME=/cgi-bin/Vellumo HTTP_USER_AGENT=Bench QUERY_STRING=book=%s"
reset="cp fresh/Family.dat fresh/Vellumo.ini ."
eval "$reset"
# The first request makes the site secret, which the generated ledger is
# keyed with.
eval "$(printf "$environment" GET Family) ./Vellumo" >/dev/null
echo "Writing the ledger of a day of $posts posts..."
./make_ledger . "$posts"
mv Vellumo-posts fresh/full-ledger

token="$(eval "$(printf "$environment" GET Family) ./Vellumo" |
  sed -n 's/.*name="token" value="\([^"]*\)".*/\1/p')"
boundary="----VellumoBench7MA4YWxk"
{
  printf -- '--%s\r\nContent-Disposition: form-data; name="token"\r\n\r\n%s\r\n' "$boundary" "$token"
  printf -- '--%s\r\nContent-Disposition: form-data; name="name"\r\n\r\nAnn Example\r\n' "$boundary"
  printf -- '--%s\r\nContent-Disposition: form-data; name="message"\r\n\r\nGreetings from the other side of the river!\r\n' "$boundary"
  printf -- '--%s--\r\n' "$boundary"
} >post.body
post="$(printf "$environment" POST Family) CONTENT_TYPE='multipart/form-data; boundary=$boundary' \
CONTENT_LENGTH=$(stat -c %s post.body) ./Vellumo <post.body >/dev/null"
# The copies go to the disk before the run: the post's own flush of the
# data file would otherwise carry the thousands of files just copied.
empty_ledger="$reset && rm -rf Vellumo-posts && sync"
full_ledger="$reset && rm -rf Vellumo-posts && cp -a fresh/full-ledger Vellumo-posts && sync"
for ledger in "$empty_ledger" "$full_ledger"; do
  eval "$ledger" && eval "$post"
  [ "$(stat -c %s Family.dat)" -eq $((101 * 4235)) ] || { echo "the post was not stored" >&2; exit 1; }
done

echo
echo "A post, against the ledger it finds:"
hyperfine --warmup 10 --runs "${RUNS:-200}" --export-json times.json \
  --prepare "$empty_ledger" -n "post, empty ledger" "$post" \
  --prepare "$full_ledger" -n "post, ledger of $posts posts" "$post"
python3 "$root/scripts/bench-request.py" "post, empty ledger"

view() {  # book
  printf "$environment" GET "$1"
  echo " ./Vellumo >/dev/null"
}
eval "$reset"
eval "$(view Banned)"
[ -s long-ipblock.txt.index ] || { echo "the block list was not indexed" >&2; exit 1; }
echo
echo "A page view, against the block list it is checked against:"
hyperfine -N --warmup 20 --runs "${RUNS:-500}" --export-json times.json \
  -n "view, empty block list" "$(view Empty | sed 's/ >\/dev\/null$//')" \
  -n "view, $bans bans" "$(view Banned | sed 's/ >\/dev\/null$//')"
python3 "$root/scripts/bench-request.py" "view, empty block list"

echo
echo "The first view after the block list changed, which indexes it anew:"
hyperfine --warmup 2 --runs "${RUNS_REBUILD:-20}" --export-json times.json \
  -n "view, empty block list" "$(view Empty)" \
  --prepare "touch long-ipblock.txt" -n "view, $bans bans, list just changed" "$(view Banned)"
python3 "$root/scripts/bench-request.py" "view, empty block list"
