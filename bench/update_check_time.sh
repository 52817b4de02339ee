#!/bin/sh
# What the daily update check adds to a quick query in auto mode on an
# installation the install script did not make: with a fresh cache (no
# network work), and with a stale cache and a release folder that never
# answers (bounded by 850 ms), beside TESSARIN_UPDATE=off, in one hyperfine run.
# Usage: bench/update_check_time.sh [build folder] [runs]
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin_test_key fake_service
set -eu
build=${1:-build-release}
runs=${2:-20}
bin=$build/tessarin_test_key
service=$build/fake_service
for tool in "$bin" "$service"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (see the head of $0)" >&2; exit 2; }
done
for tool in hyperfine curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install hyperfine curl python3)" >&2; exit 2; }
done

. "$(dirname "$0")/fake_service.sh"
export HOME="$tmp/home" TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop
mkdir -p "$tmp/fresh" "$tmp/stale" "$tmp/off" "$HOME"
# Every run of the stale case finds its latest.json hanging (for longer than the
# check waits, and short enough that the service keeps threads for the queries).
i=0
while [ "$i" -lt $((runs + 10)) ]; do
  curl -s -X POST "$url/__fake/plan" -d '{"method":"GET","path":"/cli/latest.json","delay_ms":3000}' >/dev/null
  i=$((i + 1))
done
now=$(date +%s)
fresh="{\"checked_at\":$now,\"latest\":\"0.1.1\",\"min_supported\":null,\"notes_url\":null}"
stale="{\"checked_at\":$((now - 90000)),\"latest\":\"0.1.1\",\"min_supported\":null,\"notes_url\":null}"
query="'integrate(x, x)'"
printf %s "$fresh" >"$tmp/fresh.json"
printf %s "$stale" >"$tmp/stale.json"
# One preparation per command, in the commands' order: each run starts from its cache.
hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/times.json" \
  --prepare "true" \
  --prepare "cp $tmp/fresh.json $tmp/fresh/update-check.json" \
  --prepare "cp $tmp/stale.json $tmp/stale/update-check.json" \
  -n off "env TESSARIN_CONFIG_DIR=$tmp/off TESSARIN_UPDATE=off $bin $query" \
  -n fresh "env TESSARIN_CONFIG_DIR=$tmp/fresh TESSARIN_UPDATE=auto $bin $query" \
  -n stale "env TESSARIN_CONFIG_DIR=$tmp/stale TESSARIN_UPDATE=auto $bin $query"

python3 - "$tmp/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
off = results["off"]
for name in ("fresh", "stale"):
    print(f"{name}: median {results[name] * 1000:.1f} ms, {1000 * (results[name] - off):+.1f} ms over off")
PY
