#!/bin/sh
# Whether the daily update check and the command wait on each other, with a
# release folder whose latest.json answers in 0.75 s and whose signature
# stalls, beside TESSARIN_UPDATE=off, in one hyperfine run: `usage` against a
# service that answers in 1 s (goal: at most 1.05 times its time with updates
# off), and `license`, which needs no network (goal: over within 0.9 s).
# Usage: bench/update_check_beside.sh [build folder] [runs]
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin_test_key fake_service
set -eu
build=${1:-build-release}
runs=${2:-20}
client=tessarin_test_key tools="hyperfine python3" packages="hyperfine python3"
. "$(dirname "$0")/client_tools.sh"
fixtures=$(dirname "$0")/../tests/fake_service/fixtures

. "$(dirname "$0")/fake_service.sh"
export HOME="$tmp/home" TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop
mkdir -p "$tmp/off" "$tmp/auto" "$HOME"
# Auto mode starts the check without a terminal; with no install record the
# program never updates itself. Plans are used once each: enough for every run.
python3 - "$url" "$fixtures/usage.json" $((4 * (runs + 2))) <<'PY'
import json, sys, urllib.request
url, usage, count = sys.argv[1], open(sys.argv[2]).read(), int(sys.argv[3])
plans = [
    {"method": "GET", "path": "/v1/usage", "delay_ms": 1000, "body": usage},
    {"method": "GET", "path": "/cli/latest.json", "delay_ms": 750, "body": "{}"},
    # Stalls past every wait, short enough that the service keeps threads for the rest.
    {"method": "GET", "path": "/cli/latest.json.minisig", "delay_ms": 3000, "body": "", "content_type": "text/plain"},
]
for plan in plans:
    for _ in range(count):
        request = urllib.request.Request(url + "/__fake/plan", data=json.dumps(plan).encode(), method="POST")
        urllib.request.urlopen(request).read()
PY
# Each run of the auto cases starts without a cache, so that its check asks the release folder.
hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/times.json" \
  --prepare "true" \
  --prepare "rm -f $tmp/auto/update-check.json" \
  --prepare "true" \
  --prepare "rm -f $tmp/auto/update-check.json" \
  -n "usage, off" "env TESSARIN_CONFIG_DIR=$tmp/off TESSARIN_UPDATE=off $bin usage" \
  -n "usage, check" "env TESSARIN_CONFIG_DIR=$tmp/auto TESSARIN_UPDATE=auto $bin usage" \
  -n "license, off" "env TESSARIN_CONFIG_DIR=$tmp/off TESSARIN_UPDATE=off $bin license" \
  -n "license, check" "env TESSARIN_CONFIG_DIR=$tmp/auto TESSARIN_UPDATE=auto $bin license"

python3 - "$tmp/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
median = {name: r["median"] for name, r in results.items()}
print(f"usage: off {median['usage, off'] * 1000:.0f} ms, with the check {median['usage, check'] * 1000:.0f} ms, "
      f"ratio {median['usage, check'] / median['usage, off']:.3f} (goal <= 1.05)")
slowest = max(results["license, check"]["times"])
print(f"license: off {median['license, off'] * 1000:.0f} ms, with the check {median['license, check'] * 1000:.0f} ms, "
      f"slowest {slowest * 1000:.0f} ms (goal <= 900 ms)")
PY
