# shellcheck shell=bash
# Configuration templates filled in by the scripts. Source it, then:
#
#   replace_all template.conf @PORT@ 8080 /var/lib/vellumo "$work/program" >out.conf

# Prints a file with each "from" text replaced by its "to" text; quoted, the
# replacement is taken literally whatever the folder's name holds.
replace_all() {
  local text
  text="$(cat "$1")"
  shift
  while (($# >= 2)); do
    text="${text//"$1"/"$2"}"
    shift 2
  done
  printf '%s\n' "$text"
}
