#!/bin/sh
# Time of the client on large answers of wordy steps (about 1.1 kB each,
# with fractions, text past ASCII and escapes as the service's answers),
# printed as compact text and as JSON: medians over several runs (hyperfine),
# the ratio of text to JSON on the 4.4 MB answer, and how the time grows with
# the body (1x, 4x and 16x: 250, 1,000 and 4,000 steps). Growth is shown on
# the wall time and on the time above that of a one-step answer (start-up,
# the local check and the exchange), and on the CPU time (user + system).
# Usage: bench/big_answer_time.sh [build folder] [runs]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-15}
tools="curl python3 hyperfine" packages="curl python3 hyperfine"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Writes the plan of one answer with `count` wordy steps to the file named last.
make_plan() {
  python3 - "$1" "$2" <<'EOF2'
import json, sys
count, path = int(sys.argv[1]), sys.argv[2]
expr = "x^2 + 2*x*sin(x)*cos(x) - 3/(x+1) + exp(-x^2)*log(1+x) "
items = []
for i in range(1, count + 1):
    items.append({"id": i, "parent": (i - 1) // 4 if i > 4 else None, "rule": "integrate.substitution",
                  "on": {"input": expr * 4, "tex": expr * 3}, "to": {"input": expr * 4},
                  "bind": {"u": {"input": "sin(x)", "tex": "\\sin x"}, "v": {"input": "cos(x)"}},
                  "explanation": {"text": 'Substitute "u" = sin(x), u ≠ 0, in ' + expr * 3,
                                  "why": {"text": "it simplifies " + expr}}})
body = {"id": "q_bench", "status": "solved", "result": {"input": "x^2/2"},
        "effort": {"level": "standard", "cut": False},
        "steps": {"verified": True, "items": items}, "steps_available": True,
        "usage": {"credits": 0.4, "balance": 987.25}}
# As the service writes it: text past ASCII as it stands.
text = json.dumps(body, ensure_ascii=False, separators=(",", ":"))
json.dump({"method": "POST", "path": "/v1/query", "body": text}, open(path, "w"))
print(len(text.encode()))
EOF2
}

for count in 1 250 1000 4000; do
  bytes=$(make_plan "$count" "$tmp/plan$count.json")
  echo "$count steps: body $bytes bytes"
  for shape in text json; do
    flags="--steps"
    [ "$shape" = json ] && flags="--steps --json"
    hyperfine -N --runs "$runs" --warmup 2 --export-json "$tmp/$shape$count.json" \
      --prepare "curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan$count.json $url/__fake/plan" \
      --output=null "$bin $flags integrate(x,x)" >/dev/null
  done
done

python3 - "$tmp" <<'EOF2'
import json, sys
tmp = sys.argv[1]
def result(name):
    r = json.load(open(f"{tmp}/{name}.json"))["results"][0]
    return r["median"], r["user"] + r["system"]
t, cpu = {}, {}
for shape in ("text", "json"):
    for n in (1, 250, 1000, 4000):
        t[shape, n], cpu[shape, n] = result(f"{shape}{n}")
print(f"one step: text {t['text', 1] * 1e3:.1f} ms, --json {t['json', 1] * 1e3:.1f} ms (wall, median)")
for n, size in ((250, "1x"), (1000, "4x"), (4000, "16x")):
    print(f"{size:>3} ({n:>4} steps)  wall median: text {t['text', n] * 1e3:8.1f} ms  --json {t['json', n] * 1e3:8.1f} ms"
          f"  text/json {t['text', n] / t['json', n]:4.2f}   cpu: text {cpu['text', n] * 1e3:7.1f} ms"
          f"  --json {cpu['json', n] * 1e3:7.1f} ms  text/json {cpu['text', n] / cpu['json', n]:4.2f}")
for shape in ("text", "json"):
    above = lambda n: t[shape, n] - t[shape, 1]
    cpu_above = lambda n: cpu[shape, n] - cpu[shape, 1]
    print(f"{shape:>4} growth for 4x and 16x the body: wall {t[shape, 1000] / t[shape, 250]:5.2f}x {t[shape, 4000] / t[shape, 250]:5.2f}x"
          f"   wall above one step {above(1000) / above(250):5.2f}x {above(4000) / above(250):5.2f}x"
          f"   cpu above one step {cpu_above(1000) / cpu_above(250):5.2f}x {cpu_above(4000) / cpu_above(250):5.2f}x")
print(f"16x answer (4,000 steps): text/json wall {t['text', 4000] / t['json', 4000]:.2f}, "
      f"cpu {cpu['text', 4000] / cpu['json', 4000]:.2f} (target within 2)")
EOF2
