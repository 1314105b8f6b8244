#!/usr/bin/env bash
# Keeps the README's settings reference in step with the settings table
# (src/settings/setting_table.h), which prints it:
#
#   scripts/update-settings-reference.sh          rewrites the part of
#                                                 README.md between its two
#                                                 marker comments
#   scripts/update-settings-reference.sh --check  changes nothing, and fails,
#                                                 showing the difference,
#                                                 when README.md holds another
#                                                 reference than the table's
#
# A further argument names the program that prints the reference (the tests
# pass the one they built); without it, build/ is configured and its
# settings_reference is built and run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
printer="${1:-}"
if [[ -z "$printer" ]]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j2 --target settings_reference >/dev/null
  printer=build/tests/settings_reference
fi

begin='<!-- settings reference: printed from src/settings/setting_table.h by scripts/update-settings-reference.sh; change the table, not this text -->'
end='<!-- end of the settings reference -->'
for marker in "$begin" "$end"; do
  if [[ "$(grep -cxF -- "$marker" README.md)" != 1 ]]; then
    echo "README.md must hold this line once: $marker" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$printer" >"$work/reference"
# The README with the lines between the markers replaced by the reference.
awk -v begin="$begin" -v end="$end" -v reference="$work/reference" '
  $0 == end { inside = 0 }
  !inside { print }
  $0 == begin {
    inside = 1
    while ((getline line < reference) > 0) print line
  }
' README.md >"$work/README.md"

if ((check)); then
  if ! diff -u README.md "$work/README.md" >&2; then
    echo "README.md's settings reference differs from the settings table (- README.md, + the table); run scripts/update-settings-reference.sh" >&2
    exit 1
  fi
  echo "README.md's settings reference matches the settings table"
  exit 0
fi
if ! cmp -s README.md "$work/README.md"; then
  cp "$work/README.md" README.md
  echo "README.md updated"
fi
