#!/bin/sh
# Peak memory of `tessarin update` installing from a 200 MiB release archive
# and from a small one, beside curl fetching the same 200 MiB archive from the
# test service, in one run: the update's peak must not grow with the archive.
# Usage: bench/update_memory.sh [build folder] [MiB]
# The folder needs the test-key build and the test service:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin_test_key fake_service
set -eu
build=${1:-build-release}
mib=${2:-200}
bin=$build/tessarin_test_key
service=$build/fake_service
for tool in "$bin" "$service"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (see the head of $0)" >&2; exit 2; }
done
for tool in curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install curl time)" >&2; exit 2; }
done

. "$(dirname "$0")/fake_service.sh"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# One installed copy per measurement, with the install record naming its folder.
update_peak() {
  padding=$1
  curl -s -X POST "$url/__fake/release" -d "{\"latest\":\"0.2.0\",\"padding\":$padding}" >/dev/null
  home=$tmp/home-$padding
  mkdir -p "$home/.tessarin" "$home/bin" "$home/tmp"
  cp "$bin" "$home/bin/tessarin"
  printf '{"method":"script","dir":"%s","version":"0.1.1"}' "$home/bin" >"$home/.tessarin/install.json"
  peak env HOME="$home" TMPDIR="$home/tmp" TESSARIN_CONFIG_DIR="$home/cfg" TESSARIN_API_URL="$url" \
    TESSARIN_ALLOW_HTTP=1 TESSARIN_UPDATE=off "$home/bin/tessarin" update -y
}

small=$(update_peak 0)
large=$(update_peak $((mib * 1024 * 1024)))
archive="$url/cli/v0.2.0/tessarin-x86_64-unknown-linux-gnu.tar.gz"
fetch=$(peak curl -s -o "$tmp/archive.tar.gz" "$archive")
size=$(wc -c <"$tmp/archive.tar.gz")
echo "archive of $size bytes"
echo "peak RSS: update (small archive) $small KiB, update ($mib MiB archive) $large KiB, curl $fetch KiB"
