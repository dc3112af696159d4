#!/bin/sh
# The surfaces of the shared objects of the build, from their dynamic symbol tables:
# - a global symbol of the runtime base is defined in one shared object only, Gorvath280
#   (and not in the main program): the runtime must exist once per process;
# - a module exports C names only (its table of entry points), nothing of its C++ insides;
# - no library exports a helper of an Internal namespace.
# Logs the number of symbols each library and module exports, and for each library the
# share of its exported functions and data that another program, library or module of the
# build uses (a library's exports should be what its callers use).
# Usage: single_runtime_check.sh <QorRtl archive> <bin folder>
set -eu
archive=$1
bin=$2
symbols=$(mktemp)
defined=$(mktemp)
one=$(mktemp)
used=$(mktemp)
trap 'rm -f "$symbols" "$defined" "$one" "$used"' EXIT
failed=0

# What the build's programs, libraries and modules take from shared objects.
for object in "$bin"/* "$bin"/*/*.M; do
  [ -f "$object" ] && [ "$(head -c 4 "$object" | tr -d '\177')" = "ELF" ] || continue
  nm -D --undefined-only "$object" 2>/dev/null | awk '{ print $NF }'
done | sort -u >"$used"
echo "exports used by other binaries of the build (functions and data):"
printf '%-28s %8s %8s %6s\n' library exported used share
for object in "$bin"/lib*.so; do
  [ -f "$object" ] || continue
  nm -D --defined-only "$object" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRVWi]$/ { print $3 }' | sort -u >"$one"
  total=$(wc -l <"$one")
  taken=$(comm -12 "$one" "$used" | wc -l)
  share=$(awk -v t="$total" -v u="$taken" 'BEGIN { if (t > 0) printf "%.0f%%", 100 * u / t; else print "-" }')
  printf '%-28s %8d %8d %6s\n' "$(basename "$object")" "$total" "$taken" "$share"
done

# Strong global definitions of the archive: code, data, read-only data, zero-initialised data.
nm --defined-only -g "$archive" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$symbols"
test -s "$symbols" || { echo "no symbols found in $archive"; exit 1; }

# Every library and module (also the modules in their own folders below bin).
for object in "$bin"/lib*.so "$bin"/*.M "$bin"/*/*.M; do
  [ -f "$object" ] || continue
  name=$(basename "$object")
  nm -D --defined-only "$object" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRVWu]$/ { print $3 }' >"$one" || true
  echo "$name: $(wc -l <"$one") exported symbols" >&2
  awk -v o="$name" '{ print $1, o }' "$one" >>"$defined"
  case $name in
  *.M)
    # Weak and unique symbols are no part of the module: its own code is hidden, so such an
    # export is a copy the compiler made of something a library or the standard library
    # declares visible (a class's vtable or type information, a template instantiation, a
    # static of an inline function), emitted wherever it is used.
    cplusplus=$(nm -D --defined-only "$object" 2>/dev/null |
      awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | grep '^_Z' || true)
    if [ -n "$cplusplus" ]; then
      echo "module $name exports C++ symbols (only its entry points, with C linkage, belong outside):"
      echo "$cplusplus" | head -20
      failed=1
    fi
    ;;
  *)
    helpers=$(grep -E '8Internal[0-9A-Z]' "$one" || true)
    if [ -n "$helpers" ]; then
      echo "library $name exports helpers of an Internal namespace:"
      echo "$helpers" | head -20
      failed=1
    fi
    ;;
  esac
done
if [ -f "$bin/TavrinERP" ]; then
  nm --defined-only "$bin/TavrinERP" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3, "TavrinERP" }' >>"$defined"
fi

duplicates=$(sort -u "$defined" | awk 'NR == FNR { want[$1] = 1; next } ($1 in want) { n[$1]++; where[$1] = where[$1] " " $2 } END { for (s in n) if (n[s] > 1) print s ":" where[s] }' "$symbols" -)
if [ -n "$duplicates" ]; then
  echo "runtime symbols defined more than once:"
  echo "$duplicates" | head -20
  failed=1
fi
owners=$(awk 'NR == FNR { want[$1] = 1; next } ($1 in want) { print $2 }' "$symbols" "$defined" | sort -u)
echo "runtime defined in: $owners"
[ "$owners" = "libGorvath280.so" ] || failed=1
exit $failed
