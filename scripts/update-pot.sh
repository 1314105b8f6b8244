#!/usr/bin/env bash
# Keeps the translation catalogs in step with the sources (gettext's tools,
# Debian's gettext):
#
#   scripts/update-pot.sh          gathers the texts marked in src/ into
#                                  po/vellumo.pot and merges it into each
#                                  po/<language>.po (a changed text turns
#                                  fuzzy, a new one is left to translate)
#   scripts/update-pot.sh --check  changes nothing, and fails, saying why,
#                                  when po/vellumo.pot lacks a text of the
#                                  sources or holds one they no longer
#                                  have, or a po/<language>.po differs from
#                                  it in its texts, leaves one untranslated
#                                  or fuzzy, or fails msgfmt's checks
#
# The texts are compared by their context, original and plural, never by
# their place in the sources, so moving code around changes nothing. The
# tests run --check; the unit tests (tests/unit/catalog_test.cpp) check
# what lies beyond it: every plural form, the printf conversions in their
# order, and the plural rule of each Plural-Forms line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The lookups and markers of src/text/translation.h. The empty --keyword
# drops xgettext's own defaults (gettext, _, ...), which the program never
# means.
keywords=(--keyword= --keyword=Tr:2 --keyword=TrC:2c,3 --keyword=TrN:2,3 --keyword=N_:1 --keyword=NC_:1c,2 --keyword=NN_:1,2)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

extract() {
  local -a sources
  mapfile -t sources < <(find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
  xgettext --language=C++ --from-code=UTF-8 "${keywords[@]}" --add-comments=TRANSLATORS: \
    --package-name=Vellumo --copyright-holder="the Vellumo developers" \
    --msgid-bugs-address=https://vellumo.org/ --force-po --output="$1" "${sources[@]}"
  sed -i '1s/.*/# The texts of Vellumo, to be translated./' "$1"
}

# The texts of a catalog, one entry after another in a fixed order: the
# msgctxt, msgid and msgid_plural lines with their continuations, nothing of
# the translations, comments or places.
texts() {
  msgcat --no-wrap --no-location --sort-output "$1" |
    awk '/^(msgctxt|msgid|msgid_plural) /{keep=1} /^msgstr/{keep=0} keep'
}

extract "$work/vellumo.pot"

if [[ "${1:-}" != "--check" ]]; then
  # The creation date alone makes no new template.
  if [[ ! -f po/vellumo.pot ]] ||
     ! cmp -s <(grep -v '^"POT-Creation-Date:' po/vellumo.pot) <(grep -v '^"POT-Creation-Date:' "$work/vellumo.pot"); then
    cp "$work/vellumo.pot" po/vellumo.pot
    echo "po/vellumo.pot updated"
  fi
  for po in po/*.po; do
    [[ -e "$po" ]] || continue
    msgmerge --quiet --update --backup=none --previous "$po" po/vellumo.pot
  done
  exit 0
fi

failed=0
fail() {
  echo "$1" >&2
  failed=1
}

if ! diff <(texts po/vellumo.pot) <(texts "$work/vellumo.pot") >"$work/diff"; then
  fail "po/vellumo.pot is out of date with the sources (< the committed template, > the sources); run scripts/update-pot.sh:"
  cat "$work/diff" >&2
fi
for po in po/*.po; do
  [[ -e "$po" ]] || continue
  if ! diff <(texts po/vellumo.pot) <(texts "$po") >"$work/diff"; then
    fail "$po holds other texts than po/vellumo.pot (< the template, > $po); run scripts/update-pot.sh and translate:"
    cat "$work/diff" >&2
  fi
  if ! msgfmt --check --output-file=/dev/null "$po" 2>"$work/msgfmt"; then
    fail "$po fails msgfmt --check:"
    cat "$work/msgfmt" >&2
  fi
  # msgfmt counts the entries (the header aside); msgattrib shows them.
  statistics="$(LC_ALL=C msgfmt --statistics --output-file=/dev/null "$po" 2>&1)"
  if [[ "$statistics" == *fuzzy* || "$statistics" == *untranslated* ]]; then
    fail "$po: $statistics"
    msgattrib --untranslated --no-obsolete --no-wrap "$po" >&2
    msgattrib --only-fuzzy --no-obsolete --no-wrap "$po" >&2
  fi
done
if ((failed)); then exit 1; fi
echo "po/vellumo.pot matches the sources; every catalog in po/ translates all its texts"
