#!/bin/sh
# A batch of 1,000 queries through the client against one curl process that
# posts the same 1,000 bodies in sequence, both to the
# standalone test service on 127.0.0.1: median times from one hyperfine run,
# the time per query of each and their ratio, and the peak memory of each
# (GNU time).
# Usage: bench/batch_vs_curl.sh [release build folder] [runs] [queries]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-10}
count=${3:-1000}
tools="hyperfine curl python3 /usr/bin/time" packages="hyperfine curl python3 time"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"

query='integrate(x, x)'
printf '{"query":"%s"}' "$query" >"$tmp/body.json"
# The batch file, and curl's list of the same requests (options apply to every URL).
# The client keeps one connection for the whole batch (a query rides a kept
# connection with a body that is handed out once, so it is never sent twice),
# and so does curl here.
i=0
: >"$tmp/queries.txt"
: >"$tmp/curl.cfg"
while [ "$i" -lt "$count" ]; do
  echo "$query" >>"$tmp/queries.txt"
  echo "url = \"$url/v1/query\"" >>"$tmp/curl.cfg"
  i=$((i + 1))
done
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

client="$bin batch $tmp/queries.txt"
reference="curl -s -X POST -H 'content-type: application/json' --data @$tmp/body.json -K $tmp/curl.cfg"
# Both must answer every query before they are timed.
[ "$(sh -c "$client" | wc -l)" -eq "$count" ] || { echo "the batch did not answer every query" >&2; exit 1; }
[ "$(sh -c "$reference" | grep -c '"status"')" -eq "$count" ] || { echo "curl did not get every answer" >&2; exit 1; }

hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/times.json" \
  -n tessarin "$client" -n curl "$reference"

peak_client=$(/usr/bin/time -v sh -c "exec $client" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
peak_curl=$(/usr/bin/time -v sh -c "exec $reference" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')

python3 - "$tmp/times.json" "$peak_client" "$peak_curl" "$count" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
client, curl = results["tessarin"]["median"], results["curl"]["median"]
peak_client, peak_curl, count = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"per query: tessarin {client / count * 1e6:.0f} us, curl {curl / count * 1e6:.0f} us, ratio {client / curl:.2f}")
print(f"peak RSS: tessarin {peak_client} KiB, curl {peak_curl} KiB, ratio {peak_client / peak_curl:.2f}")
PY
