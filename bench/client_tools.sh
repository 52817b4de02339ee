# Finds the client and the test service in $build and checks the tools named
# in $tools (installed by the Debian packages in $packages); sourced, not run.
# Sets $bin and $service. $client names another build of the client
# (tessarin_test_key, which trusts the test service's release key).
bin=$build/${client:-tessarin}
service=$build/fake_service
for tool in "$bin" "$service"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (see the head of $0)" >&2; exit 2; }
done
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install $packages)" >&2; exit 2; }
done
