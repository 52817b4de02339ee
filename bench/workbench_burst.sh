#!/bin/sh
# A burst of 200 typed characters into the workbench against the same burst
# into `cat`, both in tmux at 100x30: the time from sending the burst (one
# tmux send-keys) until the screen shows its last characters, read with
# capture-pane every 2 ms. Prints the median and the worst of each over the
# runs and the ratio of the medians, run alternately.
# Usage: bench/workbench_burst.sh path/to/tessarin [runs] [older tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-20}
old=${3:-}
for tool in python3 tmux; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install python3 tmux)" >&2; exit 2; }
done
tmp=$(mktemp -d)
socket="bench-burst-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg" "$tmp/home"
python3 - "$runs" "$tmp" "$socket" "cat" "$bin tui" ${old:+"$old tui"} <<'PY'
import os, statistics, subprocess, sys, time
runs, tmp, socket, commands = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", HOME=tmp + "/home",
           TESSARIN_CONFIG_DIR=tmp + "/cfg", TESSARIN_API_URL="http://127.0.0.1:9", TESSARIN_ALLOW_HTTP="1")
for agent in ("AI_AGENT", "CLAUDECODE", "CLAUDE_CODE", "CODEX_CI", "CODEX_SANDBOX", "CODEX_THREAD_ID", "OPENCODE",
              "OPENCODE_CLIENT", "PI_CODING_AGENT", "GEMINI_CLI", "CURSOR_AGENT", "AMP_CURRENT_THREAD_ID",
              "AUGMENT_AGENT", "COPILOT_CLI", "NO_COLOR", "TMUX"):
    env.pop(agent, None)
# 200 characters of a query, ending in a run that shows nowhere else on either screen.
tail = "+ 7654321"
burst = ("integrate(sin(x)^2, x) " * 10)[: 200 - len(tail)] + tail
assert len(burst) == 200

def tmux(*args):
    return subprocess.run(["tmux", "-L", socket, *args], env=env, capture_output=True, text=True).stdout

def screen():
    return tmux("capture-pane", "-p", "-t", "bench")

def wait_for(test, limit):
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        if test(screen()):
            return True
        time.sleep(0.002)
    return False

def one(command):
    tmux("new-session", "-d", "-s", "bench", "-x", "100", "-y", "30", command)
    try:
        # Ready once it has drawn (cat draws nothing: a short settle instead).
        if command == "cat":
            time.sleep(0.2)
        elif not wait_for(lambda s: s.strip() != "", 5):
            return float("nan")
        time.sleep(0.2)
        start = time.perf_counter()
        tmux("send-keys", "-t", "bench", "-l", burst)
        if not wait_for(lambda s: tail in s, 10):
            return float("nan")
        return time.perf_counter() - start
    finally:
        tmux("kill-session", "-t", "bench")

times = {c: [] for c in commands}
for _ in range(runs):
    for c in commands:
        times[c].append(one(c))
base = statistics.median(times[commands[0]])
for c in commands:
    m = statistics.median(times[c])
    print(f"{c}: burst shown median {m * 1e3:.1f} ms, worst {max(times[c]) * 1e3:.1f} ms, {m / base:.2f}x cat")
PY
