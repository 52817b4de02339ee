#!/bin/sh
# A 100 MiB program taken out of a tar.gz and a zip release archive by the
# updater's extraction, beside `tar -xzf` and `unzip -p` doing the same, in one
# hyperfine run: the medians and the ratio of ours to each tool.
# Usage: bench/extract_vs_tools.sh [release build folder] [runs]
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release extract_program
set -eu
build=${1:-build-release}
runs=${2:-10}
bin=$build/bench/extract_program
[ -x "$bin" ] || { echo "missing $bin: build it first (see the head of $0)" >&2; exit 2; }
for tool in hyperfine tar gzip zip unzip python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install hyperfine tar gzip zip unzip python3)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# A program-like file: machine code from the system's binaries, as compressible
# as a real executable, repeated up to 100 MiB.
mkdir -p "$tmp/src/tessarin-1" "$tmp/out"
python3 - "$tmp/src/tessarin-1/tessarin.exe" <<'PY'
import glob, sys
size = 100 * 1024 * 1024
import os
pieces = [open(p, "rb").read() for p in sorted(glob.glob("/usr/bin/*"))[:400] if os.path.isfile(p)]
with open(sys.argv[1], "wb") as f:
    written = 0
    while written < size:
        for piece in pieces:
            piece = piece[: size - written]
            f.write(piece)
            written += len(piece)
            if written >= size:
                break
PY
(cd "$tmp/src" && tar -czf "$tmp/release.tar.gz" tessarin-1 && zip -q -r "$tmp/release.zip" tessarin-1)
ls -l "$tmp/release.tar.gz" "$tmp/release.zip" >&2

hyperfine --warmup 1 --runs "$runs" --export-json "$tmp/times.json" \
  -n ours-tar.gz "$bin $tmp/release.tar.gz tessarin.exe $tmp/out/a" \
  -n tar-xzf "tar -xzf $tmp/release.tar.gz -C $tmp/out tessarin-1/tessarin.exe" \
  -n ours-zip "$bin $tmp/release.zip tessarin.exe $tmp/out/b" \
  -n unzip-p "unzip -p $tmp/release.zip tessarin-1/tessarin.exe > $tmp/out/c"
cmp "$tmp/out/a" "$tmp/src/tessarin-1/tessarin.exe"
cmp "$tmp/out/b" "$tmp/src/tessarin-1/tessarin.exe"

python3 - "$tmp/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
for ours, tool in (("ours-tar.gz", "tar-xzf"), ("ours-zip", "unzip-p")):
    print(f"{ours}: {r[ours]*1000:.0f} ms, {tool}: {r[tool]*1000:.0f} ms, ratio {r[ours]/r[tool]:.2f}")
PY
