# The set-up of the benchmarks of commands that reach no service; sourced, not
# run. Checks the tools in $tools (installed by the Debian packages in
# $packages), makes $tmp (removed on exit) with a fresh settings folder and
# home, points the client at a port where nothing listens, and writes
# $tmp/query: a query text of 16 MiB, the most stdin may hold.
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install $packages)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg" "$tmp/home"
export TESSARIN_CONFIG_DIR="$tmp/cfg" HOME="$tmp/home"
# Port 9 (discard) is closed on a test machine: the check is refused at once.
export TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1
python3 -c 'import sys; sys.stdout.write(("integrate(x^2 + 3*x, x) " * 100 + "\n") * 6991)' | head -c 16777216 >"$tmp/query"
