#!/usr/bin/env bash
# Rewrites the expected answers of the page tests (tests/golden) from what
# the program answers now, then runs every case again, as a CGI request and
# through the FastCGI responder, to show that the new files hold. A changed
# page is then a change of files: review it with `git diff tests/golden`
# before committing it.
#
#   scripts/update-golden.sh              every case
#   scripts/update-golden.sh feed help    only these cases (folder names)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake -S . -B build >/dev/null
cmake --build build -j2 --target golden_tests

if [[ $# -eq 0 ]]; then
  VELLUMO_UPDATE_GOLDEN=1 build/tests/golden_tests --gtest_brief=1
else
  for name in "$@"; do
    if [[ ! -f "tests/golden/$name/request" ]]; then
      echo "tests/golden/$name/request does not exist" >&2
      exit 1
    fi
    VELLUMO_GOLDEN_CASE="$name" VELLUMO_UPDATE_GOLDEN=1 build/tests/golden_tests --gtest_brief=1
  done
fi

# A value that changes from run to run and is not masked fails here.
(cd build && ctest -R '^(ViaFastCgi\.)?Golden\.' -j2 --output-on-failure)
git status --short tests/golden
