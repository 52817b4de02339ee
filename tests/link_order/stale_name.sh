#!/bin/sh
# The ordering check must fail on a list that names a symbol the program lacks, naming it, and
# pass the names that the program has, also as the optimiser's copies (".constprop.0").
set -eu
check="$1"
program="$2"
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
printf '# a comment line\nmain\nmain.cold\n_ZN8tessarin12no_such_nameEv.isra.0\n' >"$list"
if out="$(python3 "$check" "$list" "$program" 2>&1)"; then
  echo "the check passed a list with a name the program lacks" >&2
  exit 1
fi
expected="stale: _ZN8tessarin12no_such_nameEv.isra.0
1 of 3 names of $list are in no symbol of $program: remake the list with scripts/link-order from a Release build"
[ "$out" = "$expected" ] || { printf 'got:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2; exit 1; }
printf 'main\nmain.cold\n' >"$list"
python3 "$check" "$list" "$program" >/dev/null
