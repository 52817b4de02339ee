#!/bin/sh
# The layer check must fail on a tree that breaks the layers, naming each fault.
set -eu
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/base" "$tree/src/ui" "$tree/src/newfolder" "$tree/src/api" "$tree/src/checker" "$tree/platform"
echo '#include "src/ui/look.hpp"' > "$tree/src/base/a.cpp"
echo '#include "src/base/a.hpp"' > "$tree/src/ui/b.cpp"
echo '#include "assist/text.hpp"' > "$tree/platform/c.cpp"
: > "$tree/src/newfolder/d.cpp"
# The API client and what is below it stay clear of the checker; the layer above may use it.
echo '#include "assist/check.hpp"' > "$tree/src/api/e.cpp"
echo '#include "assist/check.hpp"' > "$tree/src/base/f.cpp"
echo '#include "assist/check.hpp"' > "$tree/src/checker/g.cpp"
if out="$(python3 "$check" "$tree" 2>&1)"; then
  echo "the check passed a tree that breaks the layers" >&2
  exit 1
fi
# The folders are walked in the file system's order: compare the faults sorted.
out="$(printf '%s\n' "$out" | LC_ALL=C sort)"
expected="platform/c.cpp:1: platform includes assist/text.hpp, which is above it
src/api/e.cpp:1: src/api includes assist/check.hpp, which is above it
src/base/a.cpp:1: src/base includes src/ui/look.hpp, which is above it
src/base/f.cpp:1: src/base includes assist/check.hpp, which is above it
src/newfolder/d.cpp: src/newfolder is in no layer: add it to LAYERS in scripts/check-layers"
[ "$out" = "$expected" ] || { printf 'got:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2; exit 1; }
