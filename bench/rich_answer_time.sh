#!/bin/sh
# Time of the whole client printing one stacked answer as the rich card against
# printing it as compact text, in one hyperfine run against the local test
# service; prints the ratio of the medians.
# Usage: bench/rich_answer_time.sh [build folder] [runs]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-30}
tools="curl python3 hyperfine" packages="curl python3 hyperfine"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop LANG=C.UTF-8 COLUMNS=100

# A result that stacks: a sum of quotients with a root and a bounded sum.
python3 - "$tmp/plan.json" <<'EOF2'
import json, sys
body = {"id": "q_bench", "status": "solved",
        "result": {"input": "(x^2 + 1)/(2*sqrt(x + 1)) - sum(1/k^2, k = 1..n) + integrate(exp(-t^2), t = 0..x)",
                   "tex": "\\frac{x^2+1}{2\\sqrt{x+1}}"},
        "effort": {"level": "standard", "cut": False}, "methods": [{"id": "integrate.parts"}],
        "usage": {"credits": 3, "balance": 997}}
json.dump({"method": "POST", "path": "/v1/query", "body": json.dumps(body)}, open(sys.argv[1], "w"))
EOF2

plan="curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan.json $url/__fake/plan"
hyperfine -N --runs "$runs" --warmup 3 --export-json "$tmp/times.json" --prepare "$plan" \
  --output=pipe "$bin --output rich integrate(x,x)" "$bin --output text integrate(x,x)" >/dev/null

python3 - "$tmp/times.json" <<'EOF2'
import json, sys
rich, text = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"--output rich {rich * 1e3:.2f} ms, --output text {text * 1e3:.2f} ms (wall, median): rich/text {rich / text:.2f}")
EOF2
