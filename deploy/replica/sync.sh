#!/bin/sh
# Feeds a read-only replica of a Vellumo installation from its writer: copies
# the files a page view reads (the settings, the site secret, the books' data
# files and indexes, the block list) from the writer's folder into the
# replica's, and nothing a writer alone keeps (the post ledger, event logs,
# held entries, backups, locks, temporary files). See docs/scaling.md.
#
#   deploy/replica/sync.sh WRITER REPLICA            copy once
#   deploy/replica/sync.sh WRITER REPLICA SECONDS    copy every SECONDS, for ever
#
# WRITER may be a folder on this machine or host:/folder (rsync over ssh).
# The books must live in the program's folder (DataFile not set, the
# default); a book kept elsewhere needs its own line of this script.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 WRITER REPLICA [SECONDS]" >&2
  exit 2
fi
writer="${1%/}/"
replica="${2%/}/"
every="${3:-}"

# A writer that has never served a page has no site secret yet; a replica
# started from it would make a secret of its own, and the writer would then
# refuse the forms of the replica's pages until the next copy.
case "$writer" in
  *:*) ;;
  *) if [ ! -f "${writer}Vellumo-secret.key" ]; then
       echo "$0: ${writer}Vellumo-secret.key is missing: open a page of the writer once first" >&2
       exit 1
     fi ;;
esac

copy() {
  # --delay-updates puts every file in place at the end, in the order of
  # their names, so a book's entry log (Family.dat) comes before its index
  # (Family.idx): a reader that meets a log longer than its index reads the
  # rest of the log itself. Book names hold no dots, so Family.compact.dat
  # and the like are a writer's temporary files and stay behind.
  rsync -a --delay-updates \
    --include='/Vellumo.ini' \
    --include='/Vellumo-secret.key' \
    --include='/Vellumo-ipblock.txt' \
    --exclude='/*.*.dat' --exclude='/*.*.idx' \
    --include='/*.dat' --include='/*.idx' \
    --exclude='*' \
    "$writer" "$replica"
}

if [ -z "$every" ]; then
  copy
  exit 0
fi
while :; do
  copy || echo "$0: copying from $writer failed; trying again in $every s" >&2
  sleep "$every"
done
