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
tools="valgrind python3" packages="valgrind python3"
. "$(dirname "$0")/offline_env.sh"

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
