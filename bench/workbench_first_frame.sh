#!/bin/sh
# The workbench's first frame against vim's, on a pseudo-terminal of 100x30:
# the time from starting the program until it has entered the alternate
# screen and written 400 bytes on it (more than either sets up, less than
# either's first frame of 100x30), then it is stopped. Prints the
# median of each over the runs and their ratio, run alternately.
# Usage: bench/workbench_first_frame.sh path/to/tessarin [runs] [older tessarin]
# Measure a Release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
set -eu
bin=${1:?path to the tessarin binary}
runs=${2:-30}
old=${3:-}
for tool in python3 vim; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install python3 vim)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cfg" "$tmp/home"
python3 - "$runs" "$tmp" "vim -u NONE -i NONE -N" "$bin tui" ${old:+"$old tui"} <<'PY'
import fcntl, os, pty, select, signal, statistics, struct, sys, termios, time
runs, tmp, commands = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
DRAWN = 400  # bytes after entering the screen: more than any setup, less than a frame
env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", HOME=tmp + "/home",
           TESSARIN_CONFIG_DIR=tmp + "/cfg", TESSARIN_API_URL="http://127.0.0.1:9", TESSARIN_ALLOW_HTTP="1")
for agent in ("AI_AGENT", "CLAUDECODE", "CLAUDE_CODE", "CODEX_CI", "CODEX_SANDBOX", "CODEX_THREAD_ID", "OPENCODE",
              "OPENCODE_CLIENT", "PI_CODING_AGENT", "GEMINI_CLI", "CURSOR_AGENT", "AMP_CURRENT_THREAD_ID",
              "AUGMENT_AGENT", "COPILOT_CLI", "NO_COLOR"):
    env.pop(agent, None)

def first_frame(command):
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.execvpe(command[0], command, env)
    seen, drawn = b"", None
    while drawn is None:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        seen += data
        at = seen.find(b"\x1b[?1049h")
        if at >= 0 and len(seen) - at >= DRAWN:
            drawn = time.perf_counter()
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return (drawn - start) if drawn else float("nan")

times = {c: [] for c in commands}
for _ in range(runs):
    for c in commands:
        times[c].append(first_frame(c.split()))
base = statistics.median(times[commands[0]])
for c in commands:
    m = statistics.median(times[c])
    print(f"{c}: first frame median {m * 1e3:.1f} ms, {m / base:.2f}x vim")
PY
