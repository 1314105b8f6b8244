#!/usr/bin/env bash
# Measures what a `?help` request costs: Vellumo (the normal build) against a
# trivial C program that prints the same bytes with one fwrite. Both run from
# a scratch directory with the same CGI environment. Uses hyperfine when it is
# installed (apt-get install hyperfine), else times 1000 runs of each in a
# shell loop. Not a test: run it by hand.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${RUNS:-1000}"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/build/Vellumo" "$work/Vellumo"
cd "$work"
export REQUEST_METHOD=GET QUERY_STRING=help REMOTE_ADDR=127.0.0.1 HTTP_HOST=localhost

./Vellumo >help.out
{
  echo '#include <stdio.h>'
  echo 'static const char page[] ='
  od -An -v -tx1 help.out | sed -e 's/ *$//' -e 's/^ */"\\x/' -e 's/ \+/\\x/g' -e 's/$/"/'
  echo ';'
  echo 'int main(void) { fwrite(page, 1, sizeof page - 1, stdout); return 0; }'
} >trivial.c
cc -O2 -o trivial trivial.c
./trivial | cmp - help.out

echo "Vellumo $(stat -c %s Vellumo) bytes, trivial $(stat -c %s trivial) bytes; page $(stat -c %s help.out) bytes"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 50 --runs "$runs" ./Vellumo ./trivial
else
  TIMEFORMAT='%R s'
  for program in ./Vellumo ./trivial; do
    echo "$runs runs of $program:"
    time (for ((i = 0; i < runs; i++)); do "$program" >/dev/null; done)
  done
fi
