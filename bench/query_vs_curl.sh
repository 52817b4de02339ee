#!/bin/sh
# A whole query through the client against curl posting the same body, both to
# the standalone test service on 127.0.0.1: median times from one hyperfine
# run, their ratio, and the median peak memory of each (GNU time). With a
# reference program (an older build of the client), its runs join the same
# hyperfine run, and the two must write the same answer.
# Usage: bench/query_vs_curl.sh [release build folder] [runs] [reference tessarin]
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
runs=${2:-200}
ref=${3:-}
tools="hyperfine curl python3 /usr/bin/time" packages="hyperfine curl python3 time"
. "$(dirname "$0")/client_tools.sh"

. "$(dirname "$0")/fake_service.sh"

query='integrate(x, x)'
printf '{"query":"%s"}' "$query" >"$tmp/body.json"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Both must answer before they are timed.
"$bin" "$query" >/dev/null
curl -sf -X POST -H 'content-type: application/json' --data @"$tmp/body.json" "$url/v1/query" >/dev/null

client="$bin '$query'"
reference="curl -s -X POST -H 'content-type: application/json' --data @$tmp/body.json $url/v1/query"
set -- -n tessarin "$client" -n curl "$reference"
if [ -n "$ref" ]; then
  "$bin" "$query" >"$tmp/new_answer" 2>&1
  "$ref" "$query" >"$tmp/old_answer" 2>&1
  if cmp -s "$tmp/new_answer" "$tmp/old_answer"; then
    echo "the reference wrote the same answer"
  else
    echo "the reference wrote another answer:" && diff "$tmp/old_answer" "$tmp/new_answer" || true
  fi
  set -- "$@" -n reference "$ref '$query'"
fi
hyperfine -N --warmup 10 --runs "$runs" --export-json "$tmp/times.json" "$@"

# Peak memory varies by a few hundred KiB from run to run (where the kernel maps the
# program's and libraries' pages): the median of 9 runs of each.
peak() {
  for i in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
  done | sort -n | sed -n 5p
}
peak_client=$(peak "$bin" "$query")
peak_curl=$(peak curl -s -X POST -H 'content-type: application/json' --data @"$tmp/body.json" "$url/v1/query")

python3 - "$tmp/times.json" "$peak_client" "$peak_curl" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
client, curl = results["tessarin"]["median"], results["curl"]["median"]
peak_client, peak_curl = int(sys.argv[2]), int(sys.argv[3])
print(f"median: tessarin {client * 1000:.2f} ms, curl {curl * 1000:.2f} ms, ratio {client / curl:.2f} (target at most 1.15)")
if "reference" in results:
    old = results["reference"]["median"]
    print(f"median: reference {old * 1000:.2f} ms, ratio {old / curl:.2f} to curl; tessarin x{client / old:.2f} of it")
print(f"peak RSS: tessarin {peak_client} KiB, curl {peak_curl} KiB, ratio {peak_client / peak_curl:.2f} (target at most 1.3)")
EOF

# The threads the query starts and the symbols the loader binds for it.
if command -v strace >/dev/null; then
  strace -f -qq -e trace=clone,clone3 -o "$tmp/clones" "$bin" "$query" >/dev/null
  echo "threads started: $(grep -c -E '^[0-9]+ +clone3?[(]' "$tmp/clones")"
  # How long after the exec each opens libcurl (the median of 9 runs under strace, which slows
  # both alike): the client opens it itself, curl has the loader open it.
  opened() {
    for i in 1 2 3 4 5 6 7 8 9; do
      strace -f -qq -ttt -e trace=execve,openat -o "$tmp/opens" "$@" >/dev/null 2>&1
      awk '/execve\(/ && !start {start = $2} /openat\(.*libcurl[.]so/ && !done {done = $2}
           END {printf "%.0f\n", (done - start) * 1e6}' "$tmp/opens"
    done | sort -n | sed -n 5p
  }
  echo "libcurl opened after the exec: tessarin $(opened "$bin" "$query") us," \
    "curl $(opened curl -s -X POST -H 'content-type: application/json' --data @"$tmp/body.json" "$url/v1/query") us"
fi
LD_DEBUG=statistics "$bin" "$query" 2>&1 >/dev/null |
  awk '/final number of relocations:/ {end = $NF; next} /number of relocations:/ {start = $NF}
       END {print "symbol relocations: " start " at start-up, " end " by the exit"}'
