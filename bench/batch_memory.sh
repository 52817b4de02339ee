#!/bin/sh
# What a large batch costs before its first answer: peak memory (GNU time) and
# time (hyperfine medians) of `tessarin batch` on a 16 MiB file of
# one-character lines and on a million lines of `x+1`, against the
# standalone test service on 127.0.0.1. The service refuses the first query
# with 401, which ends the batch, so each run is the reading and checking of
# the whole file plus one request. The program's fixed floor is the same run
# on a file of one line; the figure to hold is (peak - floor) / file size,
# at most 3.
# Usage: bench/batch_memory.sh [release build folder] [runs]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-10}
tools="hyperfine curl python3 /usr/bin/time" packages="hyperfine curl python3 time"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"

python3 - "$tmp" <<'PY'
import sys
folder = sys.argv[1]
open(f"{folder}/one.txt", "w").write("x\n")
open(f"{folder}/short_lines.txt", "w").write("x\n" * (8 << 20))  # 16 MiB exactly
open(f"{folder}/sums.txt", "w").write("x+1\n" * 1_000_000)
PY
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg" TESSARIN_UPDATE=off
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop
# Before each run: the log emptied and the refusal planned.
cat >"$tmp/plan.sh" <<PLAN
curl -s -X POST "$url/__fake/reset"
curl -s -X POST -d '{"method":"POST","path":"/v1/query","status":401,"body":{"error":{"code":"unauthenticated","message":"no"}}}' "$url/__fake/plan"
PLAN

# One refused query, then the batch stops with exit status 3.
queries_sent() {
  curl -s "$url/__fake/requests" | python3 -c 'import json,sys; print(sum(r["target"] == "/v1/query" for r in json.load(sys.stdin)))'
}
first_only() {
  sh "$tmp/plan.sh"
  before=$(queries_sent)
  status=0
  "$bin" batch "$1" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 3 ] || { echo "batch $1 ended with $status, not at the first refusal" >&2; exit 1; }
  sent=$(($(queries_sent) - before))
  [ "$sent" -eq 1 ] || { echo "batch $1 sent $sent queries, not only its first" >&2; exit 1; }
}
peak() {
  sh "$tmp/plan.sh"
  /usr/bin/time -v "$bin" batch "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}

for file in one short_lines sums; do first_only "$tmp/$file.txt"; done

hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/times.json" -i \
  --prepare "sh $tmp/plan.sh" \
  -n "one line" "$bin batch $tmp/one.txt" \
  -n "16 MiB of one-character lines" "$bin batch $tmp/short_lines.txt" \
  -n "a million lines of x+1" "$bin batch $tmp/sums.txt"

# Medians of a few runs: one peak can be off by a page or two.
: >"$tmp/peaks"
for file in one short_lines sums; do
  for _ in 1 2 3 4 5; do echo "$file $(peak "$tmp/$file.txt")" >>"$tmp/peaks"; done
done

python3 - "$tmp" <<'PY'
import json, os, statistics, sys
folder = sys.argv[1]
results = {r["command"]: r for r in json.load(open(f"{folder}/times.json"))["results"]}
for name, r in results.items():
    print(f"time, {name}: median {r['median'] * 1000:.0f} ms")
peaks = {}
for line in open(f"{folder}/peaks"):
    name, kib = line.split()
    peaks.setdefault(name, []).append(int(kib))
floor = statistics.median(peaks["one"])
print(f"peak RSS, one line (the floor): {floor:.0f} KiB")
for name in ("short_lines", "sums"):
    size = os.path.getsize(f"{folder}/{name}.txt") / 1024
    peak = statistics.median(peaks[name])
    print(f"peak RSS, {name}.txt ({size:.0f} KiB): {peak:.0f} KiB, "
          f"(peak - floor) / size = {(peak - floor) / size:.2f}")
PY
