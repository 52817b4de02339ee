#!/bin/sh
# What the local check adds to a whole run: the largest query (61,440 bytes, a
# long sum of calls of several functions) sent with `--no-check` and checked,
# both to the standalone test service on 127.0.0.1; and `check` of that query
# beside `check x`, the whole run of the smallest check. Prints the medians of
# one hyperfine run, their difference and ratio and the peak memory of each
# (GNU time).
# Usage: bench/check_cost.sh [release build folder] [runs]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-100}
tools="hyperfine python3 /usr/bin/time" packages="hyperfine python3 time"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"

# The same text as BM_CheckLongSumOfCalls in check_bench.cpp.
query=$(python3 -c '
terms = ["sin(x)", "cos(2*x)", "exp(-x^2)", "log(1 + x)", "sqrt(x)", "tan(x/2)"]
out, k = terms[0], 1
while len(out) + 3 + len(terms[k % 6]) <= 61440:
    out += " + " + terms[k % 6]
    k += 1
print(out + " " * (61440 - len(out)), end="")')
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Both must answer before they are timed.
"$bin" --no-check "$query" >/dev/null
"$bin" "$query" >/dev/null || { echo "the checked run failed: the query must check clean" >&2; exit 1; }

printf '%s' "$query" >"$tmp/query.txt"
hyperfine -N --warmup 10 --runs "$runs" --export-json "$tmp/times.json" \
  -n unchecked "$bin --no-check '$(cat "$tmp/query.txt")'" -n checked "$bin '$(cat "$tmp/query.txt")'" \
  -n "check x" "$bin check x" -n "check long" "$bin check '$(cat "$tmp/query.txt")'" >/dev/null

peak_unchecked=$(/usr/bin/time -v "$bin" --no-check "$query" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
peak_checked=$(/usr/bin/time -v "$bin" "$query" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
peak_check_x=$(/usr/bin/time -v "$bin" check x 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
peak_check_long=$(/usr/bin/time -v "$bin" check "$query" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')

python3 - "$tmp/times.json" "$peak_unchecked" "$peak_checked" "$peak_check_x" "$peak_check_long" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
unchecked, checked = results["unchecked"]["median"], results["checked"]["median"]
print(f"median: --no-check {unchecked * 1000:.2f} ms, checked {checked * 1000:.2f} ms, "
      f"the check adds {(checked - unchecked) * 1000:.2f} ms")
print(f"peak RSS: --no-check {sys.argv[2]} KiB, checked {sys.argv[3]} KiB")
small, long = results["check x"]["median"], results["check long"]["median"]
print(f"median: check x {small * 1000:.2f} ms, check of the long query {long * 1000:.2f} ms, "
      f"{long / small:.2f} times as long")
print(f"peak RSS: check x {sys.argv[4]} KiB, check of the long query {sys.argv[5]} KiB")
PY
