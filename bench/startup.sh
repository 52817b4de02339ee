#!/bin/sh
# Start-up time and peak memory of whole processes: `tessarin --version`,
# `tessarin --help` and `tessarin config list` (in an empty configuration
# folder), beside /bin/true as the floor of any process, with the
# symbol relocations the loader makes for each (LD_DEBUG=statistics).
# Usage: bench/startup.sh path/to/tessarin [runs]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers):
# that is the build the targets are stated for. With hyperfine installed the
# medians are its own (no shell between runs); otherwise a loop of date calls
# gives them, with a little of the loop's own cost in each run.
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-200}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg"
export TESSARIN_CONFIG_DIR="$tmp/cfg"
# measure LABEL COMMAND...
measure() {
  label=$1
  shift
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$tmp/run.json" "$*" >/dev/null 2>&1
    median=$(python3 -c 'import json,sys; print(round(json.load(open(sys.argv[1]))["results"][0]["median"] * 1e6))' \
      "$tmp/run.json")
  else
    : > "$tmp/times"
    i=0
    while [ "$i" -lt "$runs" ]; do
      start=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      echo $(( (end - start) / 1000 )) >> "$tmp/times"
      i=$((i + 1))
    done
    median=$(sort -n "$tmp/times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  fi
  peak=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
  relocations=$(LD_DEBUG=statistics "$@" 2>&1 >/dev/null | awk '/final number of relocations:/ {print $NF}')
  [ "$label" = /bin/true ] && base=$median
  ratio=$(awk -v m="$median" -v b="$base" 'BEGIN { printf "%.2f", m / b }')
  echo "$label: median ${median} us over $runs runs (${ratio}x /bin/true), peak RSS ${peak} KiB, ${relocations} symbol relocations"
}
measure /bin/true /bin/true
for args in --version --help "config list"; do
  measure "tessarin $args" "$bin" $args
done
