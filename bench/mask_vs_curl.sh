#!/bin/sh
# What masking the credential costs where the client only copies bytes:
# `--json --steps` of a 4.9 MB and a 16 MB answer (small steps, about a
# million strings and names in the larger) against curl fetching the same
# body, side by side in one hyperfine run each (medians and their ratio);
# the share of the instructions spent masking (callgrind) when the 4.9 MB
# answer is printed as text, as the rich card and as Markdown; and an ask
# streaming 12 MiB of text in 1 KiB and in 64 KiB pieces against `curl -N`
# (bench/ask_stream_vs_curl.sh). Everything runs on the cores named by
# $cores (taskset), 2-5 unless set, when taskset is there.
# Usage: bench/mask_vs_curl.sh [release build folder] [runs]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-20}
here=$(dirname "$0")
cores=${cores:-2-5}
if [ -z "${MASK_VS_CURL_PINNED:-}" ] && command -v taskset >/dev/null; then
  MASK_VS_CURL_PINNED=1 exec taskset -c "$cores" "$0" "$@"
fi
tools="hyperfine curl python3 valgrind callgrind_annotate" packages="hyperfine curl python3 valgrind"
. "$here/client_tools.sh"

. "$here/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg" COLUMNS=100
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Writes the plan of an answer of `count` small steps to the file named
# second and prints the size of its body.
make_plan() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
count, path = int(sys.argv[1]), sys.argv[2]
steps = ",".join('{"id":%d,"rule":"","on":{}}' % i for i in range(1, count + 1))
text = ('{"id":"q_bench","status":"solved","result":{"input":"x^2/2"},"effort":{"level":"standard","cut":false},'
        '"steps":{"verified":true,"items":[%s]},'
        '"steps_available":true,"usage":{"credits":1}}' % steps)
json.dump({"method": "POST", "path": "/v1/query", "body": text}, open(path, "w"))
print(len(text))
EOF
}

printf '{"query":"integrate(x, x)"}' >"$tmp/body.json"
fetch="curl -s -X POST -H content-type:application/json --data @$tmp/body.json $url/v1/query"
for count in 160000 520000; do
  bytes=$(make_plan "$count" "$tmp/plan$count.json")
  prepare="curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan$count.json $url/__fake/plan"
  # Both must write the same body before they are timed.
  sh -c "$prepare" && "$bin" --json --steps 'integrate(x, x)' >"$tmp/client.json"
  sh -c "$prepare" && sh -c "$fetch" >"$tmp/curl.json"
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$tmp/client.json" "$tmp/curl.json" || { echo "the client's JSON is not the body" >&2; exit 1; }
  hyperfine -N --warmup 2 --runs "$runs" --prepare "$prepare" --export-json "$tmp/json$count.json" --output=null \
    -n "tessarin --json" "$bin --json --steps integrate(x,x)" -n curl "$fetch" >/dev/null
  python3 - "$tmp/json$count.json" "$bytes" <<'EOF'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
client, curl = results["tessarin --json"], results["curl"]
print(f"--json --steps of {int(sys.argv[2]) / 1e6:.1f} MB: tessarin {client * 1e3:.1f} ms, curl {curl * 1e3:.1f} ms"
      f" (medians), ratio {client / curl:.2f} (target at most 2)")
EOF
done

# The instructions of the functions that mask (each counted with what it
# calls), against those of the whole run.
for shape in text rich markdown; do
  sh -c "curl -sf -X POST -H content-type:application/json --data-binary @$tmp/plan160000.json $url/__fake/plan"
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
