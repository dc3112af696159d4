#!/bin/sh
# Fails when a global symbol of the runtime base is defined in more than one shared object
# of the build (or in the main program): the runtime must exist once per process.
# Usage: single_runtime_check.sh <QorRtl archive> <bin folder>
set -eu
archive=$1
bin=$2
symbols=$(mktemp)
defined=$(mktemp)
trap 'rm -f "$symbols" "$symbols.one" "$defined"' EXIT

# Strong global definitions of the archive: code, data, read-only data, zero-initialised data.
nm --defined-only -g "$archive" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$symbols"
test -s "$symbols" || { echo "no symbols found in $archive"; exit 1; }

# Every library and module (also the modules in their own folders below bin), with the
# number of symbols it exports: the size of each library's interface shows in the test log.
for object in "$bin"/lib*.so "$bin"/*.M "$bin"/*/*.M; do
  [ -f "$object" ] || continue
  nm -D --defined-only "$object" >"$symbols.one" 2>/dev/null || true
  echo "$(basename "$object"): $(wc -l <"$symbols.one") exported symbols" >&2
  awk -v o="$(basename "$object")" 'NF == 3 && $2 ~ /^[TDBRVWu]$/ { print $3, o }' "$symbols.one"
done >"$defined"
rm -f "$symbols.one"
if [ -f "$bin/TavrinERP" ]; then
  nm --defined-only "$bin/TavrinERP" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3, "TavrinERP" }' >>"$defined"
fi

duplicates=$(sort -u "$defined" | awk 'NR == FNR { want[$1] = 1; next } ($1 in want) { n[$1]++; where[$1] = where[$1] " " $2 } END { for (s in n) if (n[s] > 1) print s ":" where[s] }' "$symbols" -)
if [ -n "$duplicates" ]; then
  echo "runtime symbols defined more than once:"
  echo "$duplicates" | head -20
  exit 1
fi
owners=$(awk 'NR == FNR { want[$1] = 1; next } ($1 in want) { print $2 }' "$symbols" "$defined" | sort -u)
echo "runtime defined in: $owners"
[ "$owners" = "libGorvath280.so" ]
