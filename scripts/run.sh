#!/usr/bin/env bash
# Builds Vellumo and answers one request from the command line, the way a web
# server would start it, from an installation in .work/run/ (where its files
# stay from one run to the next).
#
#   scripts/run.sh '?help'          the help page
#   scripts/run.sh 'book=Family'    a request for the book "Family"
#   scripts/run.sh --console        a start from a console: the banner
#
# REMOTE_ADDR, HTTP_HOST and REQUEST_METHOD may be set to try other clients.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$root/build" && cmake --build "$root/build" -j2; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

work="$root/.work/run"
mkdir -p "$work"
cp "$root/build/Vellumo" "$work/Vellumo"
cd "$work"

status=0
if [[ "${1:-}" == "--console" ]]; then
  env -i PATH="$PATH" TERM="${TERM:-dumb}" ./Vellumo || status=$?
else
  query="${1:-}"
  query="${query#\?}"
  env -i PATH="$PATH" TZ="${TZ:-}" \
    REQUEST_METHOD="${REQUEST_METHOD:-GET}" REQUEST_URI="/cgi-bin/Vellumo?$query" \
    QUERY_STRING="$query" REMOTE_ADDR="${REMOTE_ADDR:-127.0.0.1}" \
    HTTP_HOST="${HTTP_HOST:-localhost}" SCRIPT_NAME="/cgi-bin/Vellumo" \
    HTTP_USER_AGENT="scripts/run.sh" ./Vellumo || status=$?
  echo
fi
echo "[exit status $status]" >&2
exit "$status"
