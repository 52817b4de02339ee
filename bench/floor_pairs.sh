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
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install hyperfine python3)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg" "$tmp/home"
export TESSARIN_CONFIG_DIR="$tmp/cfg" HOME="$tmp/home"
# Port 9 (discard) is closed on a test machine: the check is refused at once.
export TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1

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

python3 -c 'import sys; sys.stdout.write(("integrate(x^2 + 3*x, x) " * 100 + "\n") * 6991)' | head -c 16777216 >"$tmp/query"
set -- "cat $tmp/query >/dev/null"
for program in "$bin" $old; do
  set -- "$@" "$program - <$tmp/query >/dev/null 2>&1"
done
hyperfine -i --warmup 3 --runs "$runs" --export-json "$tmp/stdin.json" "$@" >/dev/null 2>&1
report "$tmp/stdin.json"
