#!/bin/sh
# The ask's picture road (read, kind test, decode, Lanczos3 to 1568, JPEG at
# quality 85, Base64) on a 4000 x 3000 JPEG, beside ImageMagick making the same
# resize and encode, in one hyperfine run: their medians and ratio, and the peak
# memory (GNU time) of each; then the peak memory of ours on the largest picture
# the limits allow, 16384 x 12288 (201,326,592 pixels).
# Usage: bench/ask_picture_vs_magick.sh [release build folder] [runs]
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release prepare_picture
set -eu
build=${1:-build-release}
runs=${2:-20}
bin=$build/bench/prepare_picture
[ -x "$bin" ] || { echo "missing $bin: build it first (see the head of $0)" >&2; exit 2; }
for tool in hyperfine convert cjpeg python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool (Debian: apt-get install hyperfine imagemagick libjpeg-turbo-progs python3 time)" >&2
    exit 2
  }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 4000x3000 -seed 3 plasma: -quality 92 "$tmp/photo.jpg"
magick_args="-filter Lanczos -resize 1568x1568 -sampling-factor 1x1 -quality 85 -strip"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$tmp/times.json" \
  -n tessarin "$bin $tmp/photo.jpg $tmp/ours.jpg" \
  -n imagemagick "convert $tmp/photo.jpg $magick_args $tmp/theirs.jpg"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
peak_ours=$(peak "$bin" "$tmp/photo.jpg" "$tmp/ours.jpg")
# shellcheck disable=SC2086 # the options are words
peak_theirs=$(peak convert "$tmp/photo.jpg" $magick_args "$tmp/theirs.jpg")

# The largest picture, streamed into cjpeg so that making it takes little memory.
python3 -c '
import sys
w, h = 16384, 12288
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (w, h))
row = bytes(range(256)) * (w * 3 // 256)
for _ in range(h):
    out.write(row)
' | cjpeg -quality 80 >"$tmp/largest.jpg"
peak_largest=$(peak "$bin" "$tmp/largest.jpg" "$tmp/largest-out.jpg")

python3 - "$tmp/times.json" "$peak_ours" "$peak_theirs" "$peak_largest" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["tessarin"]["median"], results["imagemagick"]["median"]
print(f"median: tessarin {ours * 1000:.1f} ms, ImageMagick {theirs * 1000:.1f} ms, ratio {ours / theirs:.2f}")
print(f"peak RSS (4000 x 3000): tessarin {sys.argv[2]} KiB, ImageMagick {sys.argv[3]} KiB")
print(f"peak RSS (16384 x 12288): tessarin {sys.argv[4]} KiB")
PY
