#!/bin/sh
# The layer check must fail on a tree that breaks the layers, naming each fault.
set -eu
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/base" "$tree/src/ui" "$tree/src/newfolder" "$tree/platform"
echo '#include "src/ui/look.hpp"' > "$tree/src/base/a.cpp"
echo '#include "src/base/a.hpp"' > "$tree/src/ui/b.cpp"
echo '#include "assist/text.hpp"' > "$tree/platform/c.cpp"
: > "$tree/src/newfolder/d.cpp"
if out="$(python3 "$check" "$tree" 2>&1)"; then
  echo "the check passed a tree that breaks the layers" >&2
  exit 1
fi
expected="platform/c.cpp:1: platform includes assist/text.hpp, which is above it
src/newfolder/d.cpp: src/newfolder is in no layer: add it to LAYERS in scripts/check-layers
src/base/a.cpp:1: src/base includes src/ui/look.hpp, which is above it"
[ "$out" = "$expected" ] || { printf 'got:\n%s\nexpected:\n%s\n' "$out" "$expected" >&2; exit 1; }
