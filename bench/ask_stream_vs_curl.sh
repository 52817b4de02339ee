#!/bin/sh
# An ask whose answer streams 16 MiB of events (just under the body cap)
# through the client, against curl -N posting the same body and reading the
# same stream, both from the standalone test service on 127.0.0.1: median
# times from one hyperfine run, their ratio, and the peak memory of each.
# Usage: bench/ask_stream_vs_curl.sh [release build folder] [runs] [stream bytes] [chunk bytes] [form] [event]
# Without chunk bytes each event goes out as its own chunk; with them the
# stream is cut into pieces of that size whatever the events' bounds. The
# event is `many` (the default: text events of 8,000 bytes) or `one` (the
# whole text in one event, as a service may send a long answer). The form
# is `text` (the default: stdout is no terminal, and the answer streams as
# plain text) or `rich` (`--output rich`: the answer is laid out at its end).
# The goals: 12 MiB in 1 KiB pieces at most 1.3 times curl, in 64 KiB pieces
# at most 1.5 times:
#   bench/ask_stream_vs_curl.sh build-release 20 12582912 1024
#   bench/ask_stream_vs_curl.sh build-release 20 12582912 65536
# One event of 12 MiB in 64 KiB pieces, at most 1.5 times curl, its peak at
# most twice the text above the client's floor:
#   bench/ask_stream_vs_curl.sh build-release 20 12582912 65536 text one
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-20}
stream_bytes=${3:-16777216}
chunk_bytes=${4:-0}
form=${5:-text}
event=${6:-many}
case $event in
  many | one) ;;
  *) echo "the event is many or one, not $event" >&2; exit 2 ;;
esac
case $form in
  text) output= ;;
  rich) output="--output rich" ;;
  *) echo "the form is text or rich, not $form" >&2; exit 2 ;;
esac
tools="hyperfine curl python3 /usr/bin/time" packages="hyperfine curl python3 time"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Each plan answers one ask; every run plans its own before it starts.
python3 - "$tmp/plan.json" "$stream_bytes" "$chunk_bytes" "$event" <<'EOF'
import json, sys
total, chunk, one = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "one"
def event(data):
    return "data: " + json.dumps(data, separators=(",", ":"), ensure_ascii=False) + "\n\n"
done = event({"type": "done", "primary": 1, "usage": {"credits": 3, "model_credits": 1, "engine_credits": 2}})
status = event({"type": "status", "phase": "writing"})
if one:
    # Text as an answer carries it: non-ASCII letters, escaped quotes and line feeds.
    words = 'the answer goes on, with \u00e9, \u222b and "quotes"\n'
    size = lambda s: len(s.encode())
    room = total - size(status) - size(done) - size(event({"type": "text", "delta": ""}))
    text = words * (room // (size(json.dumps(words, ensure_ascii=False)) - 2))
    plan = {"method": "POST", "path": "/v1/ask", "content_type": "text/event-stream", "delivery": "events",
            "events": [status, event({"type": "text", "delta": text}), done]}
else:
    piece = event({"type": "text", "delta": ("the answer goes on " * 400)[:8000]})
    times = (total - len(status) - len(done)) // len(piece)
    plan = {"method": "POST", "path": "/v1/ask", "content_type": "text/event-stream", "delivery": "events",
            "events": [status, piece, done], "repeat_event": [1, times]}
if chunk > 0:
    plan["chunk_bytes"] = chunk
json.dump(plan, open(sys.argv[1], "w"))
EOF
printf '{"text":"integrate x"}' >"$tmp/body.json"
prepare="curl -sS -f -H content-type:application/json --data-binary @$tmp/plan.json $url/__fake/plan"

client="$bin $output ask 'integrate x'"
reference="curl -sN -X POST -H 'accept: text/event-stream' -H 'content-type: application/json' \
-H 'authorization: Bearer $TESSARIN_API_KEY' --data @$tmp/body.json $url/v1/ask"
sh -c "$prepare" && sh -c "$client" >/dev/null
sh -c "$prepare" && sh -c "$reference" >/dev/null
hyperfine --warmup 2 --runs "$runs" --prepare "$prepare" --export-json "$tmp/times.json" \
  -n tessarin "$client" -n curl "$reference"

sh -c "$prepare"
peak_client=$(/usr/bin/time -v sh -c "exec $client" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
sh -c "$prepare"
peak_curl=$(/usr/bin/time -v sh -c "exec $reference" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')

python3 - "$tmp/times.json" "$peak_client" "$peak_curl" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
client, curl = results["tessarin"]["median"], results["curl"]["median"]
peak_client, peak_curl = int(sys.argv[2]), int(sys.argv[3])
print(f"median: tessarin {client * 1000:.1f} ms, curl {curl * 1000:.1f} ms, ratio {client / curl:.2f}")
print(f"peak RSS: tessarin {peak_client} KiB, curl {peak_curl} KiB")
EOF
