#!/bin/sh
# Peak memory of the client on the largest answers it takes: a body just under
# the 16 MiB cap made of very many small steps (the most records per byte),
# and one of fewer, wordier steps, each printed as compact text and as JSON.
# Reports the peak RSS (GNU time), the time, and the ratio of peak to body.
# Usage: bench/big_answer_memory.sh [build folder]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
bin=$build/tessarin
service=$build/fake_service
for tool in "$bin" "$service"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (see the head of $0)" >&2; exit 2; }
done
for tool in curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install curl python3 time)" >&2; exit 2; }
done

. "$(dirname "$0")/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Writes the plan of one answer with `count` steps, each with `words` in its
# rendering, to the file named last.
make_plan() {
  python3 - "$1" "$2" "$3" <<'EOF'
import json, sys
count, words, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
items = []
for i in range(1, count + 1):
    step = {"id": i, "rule": "", "on": {}}
    if words:
        step = {"id": i, "rule": "power_rule", "on": {"input": words}, "to": {"input": words},
                "explanation": {"text": words}}
    items.append(step)
body = {"id": "q_bench", "status": "solved", "result": {"input": "x^2/2"},
        "effort": {"level": "standard", "cut": False},
        "steps": {"verified": True, "items": items}, "steps_available": True,
        "usage": {"credits": 1}}
text = json.dumps(body, separators=(",", ":"))
if len(text) > 16777216:
    sys.exit(f"body of {len(text)} bytes is over the cap")
json.dump({"method": "POST", "path": "/v1/query", "body": text}, open(path, "w"))
print(len(text))
EOF
}

# One run: plans the answer, runs the client under GNU time, prints a line.
measure() {
  label=$1 bytes=$2 plan=$3
  shift 3
  curl -sf -X POST -H "content-type: application/json" --data-binary @"$plan" "$url/__fake/plan" >/dev/null
  /usr/bin/time -v -o "$tmp/time" "$bin" "$@" 'integrate(x, x)' >"$tmp/out" 2>"$tmp/err" || {
    echo "$label: the client failed:" >&2
    cat "$tmp/err" >&2
    exit 1
  }
  python3 - "$label" "$bytes" "$tmp/time" "$tmp/out" <<'EOF'
import os, sys
label, body, timing, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
fields = dict(line.strip().split(": ", 1) for line in open(timing) if ": " in line)
peak = int(fields["Maximum resident set size (kbytes)"]) * 1024
elapsed = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"]
print(f"{label:<34} body {body / 1e6:5.1f} MB  output {os.path.getsize(out) / 1e6:5.1f} MB  "
      f"time {elapsed:>8}  peak {peak / 1e6:7.1f} MB  {peak / body:5.1f}x the body (target under 8x)")
EOF
}

small=$(make_plan 520000 "" "$tmp/small.json")
wordy=$(make_plan 80000 "x^2 + 2*x*sin(x)*cos(x) - 3/(x+1)" "$tmp/wordy.json")
measure "520,000 small steps, text" "$small" "$tmp/small.json" --steps
measure "520,000 small steps, --json" "$small" "$tmp/small.json" --steps --json
measure "80,000 wordy steps, text" "$wordy" "$tmp/wordy.json" --steps
measure "80,000 wordy steps, --json" "$wordy" "$tmp/wordy.json" --steps --json
