#!/bin/sh
# Instructions (callgrind's total, the loader included) of the commands that
# should cost little more than starting a process, beside /bin/true: the same
# rows as floor_pairs.sh and functions_guide.sh (`doctor` with the service down
# at once, a 16 MiB query on stdin refused by its size), counted rather than
# timed, so that a loaded machine does not blur them. With a second program (an
# older build) each row gives both counts and their ratio.
# Usage: bench/instructions.sh path/to/tessarin [older tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
old=${2:-}
for tool in valgrind python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install valgrind python3)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg" "$tmp/home"
export TESSARIN_CONFIG_DIR="$tmp/cfg" HOME="$tmp/home"
# Port 9 (discard) is closed on a test machine: the check is refused at once.
export TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1
python3 -c 'import sys; sys.stdout.write(("integrate(x^2 + 3*x, x) " * 100 + "\n") * 6991)' | head -c 16777216 >"$tmp/query"

# count PROGRAM ARGS...: the instructions of one run, stdin from $input.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" -q "$@" <"$input" >/dev/null 2>&1 || true
  awk '/^summary:/ {print $2}' "$tmp/out"
}
input=/dev/null
printf '%-28s %14s\n' /bin/true "$(count /bin/true)"
for args in "--version" "config list" "setup --list" "doctor" "functions integrate" "functions --all" \
  "guide --level full" "-"; do
  [ "$args" = - ] && input=$tmp/query || input=/dev/null
  # shellcheck disable=SC2086
  new=$(count "$bin" $args)
  if [ -n "$old" ]; then
    # shellcheck disable=SC2086
    before=$(count "$old" $args)
    printf '%-28s %14s  before %14s  x%.2f\n' "$args" "$new" "$before" "$(echo "$new $before" | awk '{print $1 / $2}')"
  else
    printf '%-28s %14s\n' "$args" "$new"
  fi
done
