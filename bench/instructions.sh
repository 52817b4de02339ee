#!/bin/sh
# Instructions (callgrind's total, the loader included) of the commands that
# should cost little more than starting a process, beside /bin/true: the same
# rows as floor_pairs.sh and functions_guide.sh (`doctor` with the service down
# at once, a 16 MiB query on stdin refused by its size), counted rather than
# timed, so that a loaded machine does not blur them. With a second program (an
# older build) each row gives both counts and their ratio, and says whether the
# two wrote the same bytes to stdout and stderr (`--help` joins the rows then),
# but for the commit that each names in its version text.
# Usage: bench/instructions.sh path/to/tessarin [older tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
old=${2:-}
tools="valgrind python3" packages="valgrind python3"
. "$(dirname "$0")/offline_env.sh"

# count PROGRAM ARGS...: the instructions of one run, stdin from $input; its
# output is kept in $tmp/stdout and $tmp/stderr.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --log-file="$tmp/valgrind" -q "$@" <"$input" \
    >"$tmp/stdout" 2>"$tmp/stderr" || true
  awk '/^summary:/ {print $2}' "$tmp/out"
}
# output: what the last run wrote, with its build's commit as the same word.
output() {
  cat "$tmp/stdout" "$tmp/stderr" | sed -E 's/ \(([0-9a-f]{7,}|unknown), / (COMMIT, /'
}
input=/dev/null
printf '%-28s %14s\n' /bin/true "$(count /bin/true)"
rows='--version|config list|setup --list|doctor|functions integrate|functions --all|guide --level full|-'
[ -n "$old" ] && rows="--help|$rows"
IFS='|'
# shellcheck disable=SC2086
set -- $rows
unset IFS
for args in "$@"; do
  [ "$args" = - ] && input=$tmp/query || input=/dev/null
  # shellcheck disable=SC2086
  new=$(count "$bin" $args)
  if [ -n "$old" ]; then
    output >"$tmp/new_output"
    # shellcheck disable=SC2086
    before=$(count "$old" $args)
    output >"$tmp/old_output"
    same="same output"
    cmp -s "$tmp/new_output" "$tmp/old_output" || same="OUTPUT DIFFERS"
    printf '%-28s %14s  before %14s  x%.2f  %s\n' "$args" "$new" "$before" \
      "$(echo "$new $before" | awk '{print $1 / $2}')" "$same"
  else
    printf '%-28s %14s\n' "$args" "$new"
  fi
done
