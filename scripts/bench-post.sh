#!/usr/bin/env bash
# Times a visitor's post of a typical entry against a trivial C program that
# prints the same bytes as the post's answer (what any CGI program costs), a
# page view of the same book (100 entries), and the same post checked against
# a keyword list of 10,000 lines instead of the six default words, with
# hyperfine, in one run; and counts the flushes to disk of a post (strace:
# one, for the entry; the post ledger is replaced without one, and the
# settings file is not written). Before each run the book and its settings are put back as
# they were, so every post appends to the same book. Also shows the peak
# memory of a typical post and of a post with a message field of 10 MB
# (which the entry cuts to 4096 characters). Each post carries the form
# token of its book's page, loaded once beforehand; the settings let it be
# sent at once and as often as the runs need, and the reset empties the
# post ledger, so that the same form is new to every run. Not a test: run
# it by hand.
#
#   scripts/bench-post.sh            (RUNS=200 by default)
#
# Needs hyperfine, strace, a C compiler and /usr/bin/time. Runs beside the
# build, on its disk (BENCH_DIR picks another folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=lib/bench.sh
source "$root/scripts/lib/bench.sh"
require_tools hyperfine /usr/bin/time python3 strace
enter_bench_folder "$root"
mkdir fresh
./make_book fresh/Family.dat 100
cp fresh/Family.dat fresh/Spam.dat
# Ten thousand words, none of which the message below holds.
awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "spamword%05d\r\n", i }' >fresh/keywords-10000.txt
printf '[Config]\r\nSleepDelay=0\r\nMinFillSeconds=0\r\nPostLimit=0\r\n[Family]\r\nRecordCount=100\r\n' \
  >fresh/Vellumo.ini
printf '[Spam]\r\nRecordCount=100\r\nKeywordFile=%s/keywords-10000.txt\r\n' "$work" >>fresh/Vellumo.ini
printf 'cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\n' \
  >fresh/Vellumo-keywords.txt
cp fresh/keywords-10000.txt .

environment="env -i REQUEST_METHOD=%s REMOTE_ADDR=10.0.0.9 HTTP_HOST=localhost \
SCRIPT_NAME=/cgi-bin/Vellumo HTTP_USER_AGENT=Bench QUERY_STRING=book=%s"
reset="cp fresh/Family.dat fresh/Spam.dat fresh/Vellumo.ini fresh/Vellumo-keywords.txt . && rm -rf Vellumo-posts"
eval "$reset"
token_of() {  # book: the form token on the book's page
  eval "$(printf "$environment" GET "$1") ./Vellumo" | sed -n 's/.*name="token" value="\([^"]*\)".*/\1/p'
}
boundary="----VellumoBench7MA4YWxk"
form() {  # book name email message
  printf -- '--%s\r\nContent-Disposition: form-data; name="token"\r\n\r\n%s\r\n' "$boundary" \
    "$(token_of "$1")"
  shift
  printf -- '--%s\r\nContent-Disposition: form-data; name="name"\r\n\r\n%s\r\n' "$boundary" "$1"
  printf -- '--%s\r\nContent-Disposition: form-data; name="email"\r\n\r\n%s\r\n' "$boundary" "$2"
  printf -- '--%s\r\nContent-Disposition: form-data; name="message"\r\n\r\n%s\r\n' "$boundary" "$3"
  printf -- '--%s--\r\n' "$boundary"
}
message="We found your guestbook through a friend and spent the whole evening reading. \
The photographs of the old mill brought back memories of my grandfather, who worked there \
for thirty years. Is the recipe for the plum cake still on the page somewhere? \
Greetings from the other side of the river, and keep up the good work!"
form Family "Ann Example" "ann@example.org" "$message" >post.body
form Spam "Ann Example" "ann@example.org" "$message" >spam.body
form Family "Ann Example" "ann@example.org" "$(head -c 10485760 /dev/zero | tr '\0' x)" >large.body

view="$(printf "$environment" GET Family) ./Vellumo >/dev/null"
post() {  # book body
  printf "$environment CONTENT_TYPE='multipart/form-data; boundary=%s' CONTENT_LENGTH=%s ./Vellumo <%s >/dev/null" \
    POST "$1" "$boundary" "$(stat -c %s "$2")" "$2"
}
eval "$reset"
eval "$(post Family post.body)"
[ "$(stat -c %s Family.dat)" -eq $((101 * 4235)) ] || { echo "the post was not stored" >&2; exit 1; }
eval "$reset"
eval "$(post Spam spam.body)"
[ "$(stat -c %s Spam.dat)" -eq $((101 * 4235)) ] || { echo "the post was not stored" >&2; exit 1; }

echo "Peak memory:"
for body in post.body large.body; do
  eval "$reset"
  peak="$( { eval "/usr/bin/time -f %M $(post Family "$body" | sed 's/ >\/dev\/null$//')" >/dev/null; } 2>&1 )"
  printf '  post of %-10s (%9s bytes): %6s KB\n' "$body" "$(stat -c %s "$body")" "$peak"
done
eval "$reset"
peak="$( { eval "/usr/bin/time -f %M $(printf "$environment" GET Family) ./Vellumo" >/dev/null; } 2>&1 )"
printf '  page view                            : %6s KB\n' "$peak"

eval "$reset"
eval "$(post Family post.body | sed 's/ >\/dev\/null$//')" >answer.out
make_printer post answer.out
eval "$reset"
echo
echo "Flushes to disk of one post: $(count_flushes "$(post Family post.body)")"
eval "$reset"
echo "Flushes to disk of one view: $(count_flushes "$view")"

echo
# The post against the yardstick, both started the same way (by the shell,
# which reads the body into them, with the request's variables in the
# environment), so that nothing but the two programs differs. A flush to
# disk varies a lot from run to run: the median is the steadier figure.
(
  export REQUEST_METHOD=POST REMOTE_ADDR=10.0.0.9 HTTP_HOST=localhost SCRIPT_NAME=/cgi-bin/Vellumo \
    HTTP_USER_AGENT=Bench QUERY_STRING=book=Family \
    CONTENT_TYPE="multipart/form-data; boundary=$boundary" CONTENT_LENGTH="$(stat -c %s post.body)"
  hyperfine --warmup 10 --runs "${RUNS:-200}" --prepare "$reset" --export-json times.json \
    -n "trivial C program, same bytes" "./print_post <post.body >/dev/null" \
    -n post "./Vellumo <post.body >/dev/null"
)
python3 "$root/scripts/bench-request.py" "trivial C program, same bytes"

echo
hyperfine --warmup 10 --runs "${RUNS:-200}" --prepare "$reset" --export-json times.json \
  -n view "$view" -n post "$(post Family post.body)" \
  -n "post, 10000 keywords" "$(post Spam spam.body)"
python3 "$root/scripts/bench-request.py" view
