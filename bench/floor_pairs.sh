#!/bin/sh
# The commands that should cost little more than starting a process, side by
# side with their floor in one hyperfine run each: `--version`, `config list`,
# `setup --list` and `doctor` with the service down at once (nothing listens
# on its port) against /bin/true, and a 16 MiB query on stdin, refused by its
# size, against `cat` of the same file (both through sh, so each pays one
# shell). Prints each median and its ratio to the floor. With a second
# program (an older build) its rows run in the same hyperfine run.
# Usage: bench/floor_pairs.sh path/to/tessarin [runs] [older tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-100}
old=${3:-}
tools="hyperfine python3" packages="hyperfine python3"
. "$(dirname "$0")/offline_env.sh"

report() {
  python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
floor = results[0]["median"]
for r in results:
    print(f'{r["command"]}: median {r["median"] * 1e3:.2f} ms, {r["median"] / floor:.2f}x the first')
PY
}

set -- /bin/true
for program in "$bin" $old; do
  set -- "$@" "$program --version" "$program config list" "$program setup --list" "$program doctor"
done
hyperfine -N -i --warmup 10 --runs "$runs" --export-json "$tmp/start.json" "$@" >/dev/null 2>&1
report "$tmp/start.json"

set -- "cat $tmp/query >/dev/null"
for program in "$bin" $old; do
  set -- "$@" "$program - <$tmp/query >/dev/null 2>&1"
done
hyperfine -i --warmup 3 --runs "$runs" --export-json "$tmp/stdin.json" "$@" >/dev/null 2>&1
report "$tmp/stdin.json"
