#!/bin/sh
# What masking the credential costs where the client only copies bytes:
# `--json --steps` of a 4.9 MB and a 16.5 MB answer (small steps, about a
# million strings and names in the larger) against curl fetching the same
# body, the key echoed nowhere in it and, in the larger, once; medians over
# interleaved rounds of hyperfine, and their ratio. The bodies are as the
# service writes them: fractions (`"credits":0.4`), text past ASCII and
# strings with escapes. Then the share of the instructions spent masking
# (callgrind) when the 4.9 MB answer is printed as text, as the rich card and
# as Markdown; and an ask streaming 12 MiB of text in 1 KiB and in 64 KiB
# pieces against `curl -N` (bench/ask_stream_vs_curl.sh). The script runs on
# the cores named by $cores (taskset), 2-5 unless set, when taskset is there;
# in the `--json` comparison the client and curl each have cores of their own
# ($client_cores, 2-3, and $peer_cores, 4-5) and the test service others
# ($service_cores, 6-7).
# Usage: bench/mask_vs_curl.sh [release build folder] [runs] [rounds]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-20}
rounds=${3:-4}
here=$(dirname "$0")
cores=${cores:-2-5}
client_cores=${client_cores:-2-3} peer_cores=${peer_cores:-4-5} service_cores=${service_cores:-6-7}
if [ -z "${MASK_VS_CURL_PINNED:-}" ] && command -v taskset >/dev/null; then
  MASK_VS_CURL_PINNED=1 exec taskset -c "$cores" "$0" "$@"
fi
tools="hyperfine curl python3 valgrind callgrind_annotate" packages="hyperfine curl python3 valgrind"
. "$here/client_tools.sh"

. "$here/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg" COLUMNS=100
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop
pin_client='' pin_peer=''
if command -v taskset >/dev/null; then
  taskset -a -pc "$service_cores" "$pid" >/dev/null
  pin_client="taskset -c $client_cores " pin_peer="taskset -c $peer_cores "
fi

# Writes the plan of an answer of small steps, about `bytes` long, to the
# file named second and prints the size of its body; with a third argument,
# one step in the middle echoes the key.
make_plan() {
  python3 - "$1" "$2" "${3:-}" "$TESSARIN_API_KEY" <<'EOF'
import json, sys
size, path, keyed, key = int(sys.argv[1]), sys.argv[2], sys.argv[3] != "", sys.argv[4]
rules = ("power_rule", "integrate.parts", "chain", "sum")
texts = ("x^%d + 3*x", "∫ x^%d dx, x ≠ 0", 'say "u = x^%d"\nthen du = dx', "π/2 − x^%d")
head = ('{"id":"q_bench","status":"solved","result":{"input":"x^2/2","tex":"\\\\frac{x^{2}}{2}"},'
        '"effort":{"level":"standard","cut":false},"steps":{"verified":true,"items":[')
tail = ']},"steps_available":true,"usage":{"credits":0.4,"balance":987.25}}'
items, total, i = [], len(head) + len(tail), 0
while total < size:
    i += 1
    step = {"id": i, "rule": rules[i % 4], "on": {"input": texts[i % 4] % (i % 97)}}
    if i > 4:
        step["parent"] = (i - 1) // 4
    item = json.dumps(step, ensure_ascii=False, separators=(",", ":"))
    items.append(item)
    total += len(item.encode()) + 1
if keyed:
    items[len(items) // 2] = items[len(items) // 2].replace('"on":{', '"on":{"tex":"%s",' % key, 1)
text = head + ",".join(items) + tail
json.dump({"method": "POST", "path": "/v1/query", "body": text}, open(path, "w"))
print(len(text.encode()))
EOF
}

printf '{"query":"integrate(x, x)"}' >"$tmp/body.json"
fetch="curl -s -X POST -H content-type:application/json --data @$tmp/body.json $url/v1/query"
for answer in 4900000 16500000 16500000:key; do
  size=${answer%:key} keyed=''
  [ "$size" = "$answer" ] || keyed=1
  name=$size${keyed:+key}
  bytes=$(make_plan "$size" "$tmp/plan$name.json" "$keyed")
  prepare="curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan$name.json $url/__fake/plan"
  # Both must write the same body, the key masked, before they are timed.
  sh -c "$prepare" && "$bin" --json --steps 'integrate(x, x)' >"$tmp/client.json"
  sh -c "$prepare" && sh -c "$fetch" >"$tmp/curl.json"
  python3 - "$tmp/client.json" "$tmp/curl.json" "$TESSARIN_API_KEY" <<'EOF' ||
import json, sys
client, body, key = (open(sys.argv[1], encoding="utf-8").read(), open(sys.argv[2], encoding="utf-8").read(),
                     sys.argv[3])
# The key's mask: its first 8 characters and an ellipsis.
sys.exit(key in client or json.loads(client) != json.loads(body.replace(key, key[:8] + "\u2026")))
EOF
    { echo "the client's JSON is not the body" >&2; exit 1; }
  # Rounds of both, one after the other, so that a change of the machine's
  # load falls on both alike.
  round=1
  while [ "$round" -le "$rounds" ]; do
    hyperfine -N --warmup 1 --runs $(((runs + rounds - 1) / rounds)) --prepare "$prepare" \
      --export-json "$tmp/json$name.$round.json" --output=null \
      -n "tessarin --json" "$pin_client$bin --json --steps integrate(x,x)" -n curl "$pin_peer$fetch" >/dev/null
    round=$((round + 1))
  done
  python3 - "$bytes" "$keyed" "$tmp"/json"$name".*.json <<'EOF'
import json, statistics, sys
times = {}
for path in sys.argv[3:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
client, curl = statistics.median(times["tessarin --json"]), statistics.median(times["curl"])
where = "once" if sys.argv[2] else "nowhere"
print(f"--json --steps of {int(sys.argv[1]) / 1e6:.1f} MB, the key echoed {where}: tessarin {client * 1e3:.1f} ms,"
      f" curl {curl * 1e3:.1f} ms (medians of {len(times['curl'])}), ratio {client / curl:.2f} (target at most 2)")
EOF
done

# The instructions of the functions that mask (each counted with what it
# calls), against those of the whole run.
for shape in text rich markdown; do
  sh -c "curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan4900000.json $url/__fake/plan"
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$shape.out" -q \
    "$bin" --steps --output "$shape" 'integrate(x, x)' >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --threshold=100 "$tmp/$shape.out" 2>/dev/null | python3 -c '
import re, sys
shape = sys.argv[1]
total, masking = 0, 0
entries = ("tessarin::platform::SecretMask::operator()", "tessarin::platform::SecretMask::in_place",
           "tessarin::platform::SecretMask::at_cut", "tessarin::platform::mask_secret(",
           "tessarin::platform::mask_secret_in_place(", "tessarin::platform::mask_secret_at_cut(",
           "tessarin::platform::StreamMask::push(")
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(.*)", line)
    if not m:
        continue
    count, name = int(m.group(1).replace(",", "")), m.group(2)
    if "PROGRAM TOTALS" in name:
        total = count
    elif any(e in name for e in entries):
        masking += count
print(f"--output {shape} of the 4.9 MB answer: {masking / total * 100:.1f} % of {total:,} instructions in masking"
      " (target under 10 %)")
' "$shape"
done

# The ask: 12 MiB of text in pieces of 1 KiB and of 64 KiB.
for chunk in 1024 65536; do
  echo "ask of 12 MiB in pieces of $chunk bytes:"
  "$here/ask_stream_vs_curl.sh" "$build" "$runs" 12582912 "$chunk" | grep -E '^(median|peak)'
done
