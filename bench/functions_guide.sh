#!/bin/sh
# The offline catalogue commands as whole processes: `tessarin functions limit`
# (a search that builds the catalogue) and `tessarin guide --level full` (the
# guide with every function's reference), side by side with `tessarin --version`
# in one hyperfine run. Prints the medians and each one's ratio to --version.
# Usage: bench/functions_guide.sh path/to/tessarin [runs]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-100}
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install hyperfine python3)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg"
export TESSARIN_CONFIG_DIR="$tmp/cfg"
hyperfine -N --warmup 10 --runs "$runs" --export-json "$tmp/times.json" \
  "$bin --version" "$bin functions limit" "$bin guide --level full" >/dev/null
python3 - "$tmp/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
for r in results:
    print(f"{r['command'].split(' ', 1)[1] if ' ' in r['command'] else r['command']:<24} "
          f"median {r['median'] * 1e3:7.2f} ms   x{r['median'] / base:5.2f} of --version")
PY
