#!/bin/sh
# The offline catalogue commands as whole processes, side by side with /bin/true
# and `tessarin --version` in one hyperfine run: `functions --all` (every
# entry), `guide --level full` (the guide with every function's reference),
# `functions integrate` (one entry) and `functions limit` (a search). Prints
# each median and its ratio to /bin/true and to --version. With a second
# binary (say a build of the previous commit), its runs of the same commands
# join the same hyperfine run, so that old and new are measured alike.
# Usage: bench/functions_guide.sh path/to/tessarin [runs] [path/to/reference/tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-100}
ref=${3:-}
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install hyperfine python3)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg"
export TESSARIN_CONFIG_DIR="$tmp/cfg"
set -- /bin/true
for b in "$bin" ${ref:+"$ref"}; do
  set -- "$@" "$b --version" "$b functions --all" "$b guide --level full" "$b functions integrate" "$b functions limit"
done
hyperfine -N --warmup 10 --runs "$runs" --export-json "$tmp/times.json" "$@" >/dev/null
python3 - "$tmp/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
true = results[0]["median"]
version = {}
for r in results:
    command = r["command"]
    binary, _, args = command.partition(" ")
    if args == "--version":
        version[binary] = r["median"]
    against = f"   x{r['median'] / version[binary]:5.2f} of --version" if binary in version else ""
    print(f"{command:<60} median {r['median'] * 1e3:7.2f} ms   x{r['median'] / true:5.2f} of /bin/true{against}")
PY
