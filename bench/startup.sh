#!/bin/sh
# Start-up time and peak memory of whole processes: `tessarin --version` and
# `tessarin --help`. Usage: bench/startup.sh path/to/tessarin [runs]
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-50}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for args in --version --help; do
  : > "$tmp/times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    TESSARIN_CONFIG_DIR="$tmp/cfg" "$bin" $args >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 )) >> "$tmp/times"
    i=$((i + 1))
  done
  median=$(sort -n "$tmp/times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  peak=$(TESSARIN_CONFIG_DIR="$tmp/cfg" /usr/bin/time -f %M "$bin" $args 2>&1 >/dev/null | tail -1)
  echo "tessarin $args: median ${median} us over $runs runs, peak RSS ${peak} KiB"
done
