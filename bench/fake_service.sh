# Starts the standalone test service for a benchmark script; sourced, not run.
# Takes $service (the program); sets $tmp (a scratch folder, removed on exit)
# and $url (the service's address).
tmp=$(mktemp -d)
# The service runs until its stdin ends; a fifo held open on descriptor 3 keeps it.
mkfifo "$tmp/hold"
"$service" <"$tmp/hold" >"$tmp/port" &
pid=$!
exec 3>"$tmp/hold"
cleanup() {
  exec 3>&-
  wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
i=0
while [ ! -s "$tmp/port" ]; do
  i=$((i + 1))
  [ "$i" -lt 100 ] || { echo "the test service did not start" >&2; exit 1; }
  sleep 0.05
done
url="http://127.0.0.1:$(head -n 1 "$tmp/port")"
