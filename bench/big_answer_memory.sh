#!/bin/sh
# Peak memory of the client on the largest answers it takes: bodies just under
# the 16 MiB cap made of very many small elements of each long list of an
# answer (the most records per byte), one of fewer, wordier steps, and bodies
# the client cannot read straight from their text (a repeated member name, a
# body cut short, the credential in a member name), each printed as compact
# text, as JSON, as styled text at a terminal (a pseudo-terminal with colour
# on), as the rich card and as Markdown.
# Reports the peak RSS (GNU time), the time, and the ratio of peak to body.
# Usage: bench/big_answer_memory.sh [build folder] [program]
# A program other than the folder's `tessarin` (an older build) can be measured.
# The folder needs `tessarin` and `fake_service`:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   ninja -C build-release tessarin fake_service
set -eu
build=${1:-build-release}
bin=${2:-$build/tessarin}
service=$build/fake_service
for tool in "$bin" "$service"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (see the head of $0)" >&2; exit 2; }
done
for tool in curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (Debian: apt-get install curl python3 time)" >&2; exit 2; }
done

. "$(dirname "$0")/fake_service.sh"
export TESSARIN_API_URL="$url" TESSARIN_ALLOW_HTTP=1 TESSARIN_CONFIG_DIR="$tmp/cfg"
export TESSARIN_API_KEY=tsk_bench_0123456789abcdefghijklmnop

# Writes the plan of one answer to the file named last and prints the size of
# its body. `kind` names the list that fills it: `steps` (`count` steps, each
# with `words` in its rendering), `alternatives`, `assumptions`, `alternative
# assumptions` (two alternatives of `count` / 2 each), `methods` or `messages`
# (`count` empty elements each), `binds` (one step with `count` bindings) or
# `members` (a member this client does not know, an object of `count`
# members), `notice members` (the usage notice with `count` members this
# client does not know, its kind last), `notice elements` (the notice as an
# array of its kind, its one member and `count` more elements), `notice value`
# (the notice's one member given as an array of `count` elements), `error
# extra` (the answer's error with a member this client does not know, an
# object of `count` members), `error details` (a refusal, status 400, whose details are an object of `count`
# members) or `error details list` (the same with details an array of `count` elements). `shape` makes the body one the client cannot read straight from
# its text: `repeated` (a member name twice), `repeated detail` (a member name of the details twice), `broken` (cut short by one
# byte), `wrong` (a member of the wrong type, after the rest), `late` (one step
# near the end of the list with a rule of the wrong type, or with `binds` one
# binding near the end of the wrong type), `late repeated`
# (that and a member name twice), `status map` (the status given as an object
# of `count` members instead of the steps), `named` (the credential in a
# member name), `wrong notice` (the notice's member of the wrong type) or
# `wrong last` (the status, moved after the usage, of the wrong type).
make_plan() {
  python3 - "$@" <<'EOF2'
import json, sys
kind, count, words, shape, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
steps = {"verified": True, "items": []}
body = {"id": "q_bench", "status": "solved", "result": {"input": "x^2/2"},
        "effort": {"level": "standard", "cut": False},
        "steps": steps, "steps_available": True, "usage": {"credits": 1}}
if kind == "steps":
    for i in range(1, count + 1):
        step = {"id": i, "rule": "", "on": {}}
        if words:
            step = {"id": i, "rule": "power_rule", "on": {"input": words}, "to": {"input": words},
                    "explanation": {"text": words}}
        steps["items"].append(step)
elif kind == "alternatives":
    steps["alternatives"] = [{"method": "", "items": []} for _ in range(count)]
elif kind == "assumptions":
    steps["assumptions"] = [{} for _ in range(count)]
elif kind == "alternative assumptions":
    steps["alternatives"] = [{"method": "", "items": [], "assumptions": [{} for _ in range(count // 2)]}
                             for _ in range(2)]
elif kind == "binds":
    steps["items"].append({"id": 1, "rule": "", "on": {}, "bind": {str(i): {} for i in range(count)}})
elif kind == "members":
    body["x"] = {str(i): 0 for i in range(count)}
elif kind == "notice members":
    notice = {str(i): 0 for i in range(count)}
    notice["url"] = "https://example.invalid/pay"
    notice["kind"] = "renewal_failed"
    body["usage"]["notice"] = notice
elif kind == "notice elements":
    body["usage"]["notice"] = ["renewal_failed", "https://example.invalid/pay"] + [0] * count
elif kind == "notice value":
    body["usage"]["notice"] = {"kind": "renewal_failed", "url": [0] * count}
elif kind == "error extra":
    body["error"] = {"kind": "k", "message": "m", "extra": {str(i): 0 for i in range(count)}}
elif kind == "error details":
    body = {"error": {"code": "invalid_request", "message": "refused", "details": {str(i): 0 for i in range(count)}}}
elif kind == "error details list":
    body = {"error": {"code": "invalid_request", "message": "refused", "details": [0] * count}}
elif kind == "methods":
    body["methods"] = [{"id": ""} for _ in range(count)]
elif kind == "messages":
    body["messages"] = [{"head": "", "text": ""} for _ in range(count)]
else:
    sys.exit(f"no such kind {kind}")
if shape.startswith("late") and kind == "binds":
    steps["items"][0]["bind"][str(count - 10)] = 3
elif shape.startswith("late"):
    steps["items"][-10]["rule"] = None
elif shape == "wrong notice":
    body["usage"]["notice"]["url"] = 5
elif shape == "wrong last":
    body.pop("status")
    body["status"] = 5
elif shape == "status map":
    steps["items"] = []
    body["status"] = {str(i): None for i in range(count)}
text = json.dumps(body, separators=(",", ":"))
if shape in ("repeated", "late repeated"):
    text = text[:-1] + ',"status":"solved"}'
elif shape == "repeated detail":
    text = text[:-3] + ',"0":1}}}'
elif shape == "broken":
    text = text[:-1]
elif shape == "wrong":
    text = text[:-1] + ',"usage":{"credits":"one"}}'
elif shape == "named":
    text = text[:-1] + ',"tsk_bench_0123456789abcdefghijklmnop":1}'
if len(text) > 16777216:
    sys.exit(f"body of {len(text)} bytes is over the cap")
plan = {"method": "POST", "path": "/v1/query", "body": text}
if kind.startswith("error details"):
    plan["status"] = 400
json.dump(plan, open(path, "w"))
print(len(text))
EOF2
}

# Runs a program with its stdout on a pseudo-terminal in raw mode (the bytes
# as written), as a colour terminal with no coding agent about; what it writes
# there goes to the file named first, its stderr to the second.
cat >"$tmp/at_terminal.py" <<'EOF2'
import os, pty, subprocess, sys, tty
out, err, command = sys.argv[1], sys.argv[2], sys.argv[3:]
agents = ("AI_AGENT", "CLAUDECODE", "CLAUDE_CODE", "CODEX_CI", "CODEX_SANDBOX", "CODEX_THREAD_ID", "OPENCODE",
          "OPENCODE_CLIENT", "PI_CODING_AGENT", "GEMINI_CLI", "CURSOR_AGENT", "AMP_CURRENT_THREAD_ID",
          "AUGMENT_AGENT", "COPILOT_CLI")
env = {k: v for k, v in os.environ.items() if k not in agents and k != "NO_COLOR"}
env.update(TERM="xterm-256color", COLORTERM="truecolor", LANG="C.UTF-8")
master, slave = pty.openpty()
tty.setraw(slave)
with open(err, "wb") as errors:
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave, stderr=errors, env=env)
os.close(slave)
with open(out, "wb") as shown:
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:
            break
        if not data:
            break
        shown.write(data)
sys.exit(child.wait())
EOF2

# One run: plans the answer, runs the client under GNU time (at a terminal
# when `how` is `styled`), prints a line. A client that fails is reported,
# unless `fails` is given (a broken body).
measure() {
  name=$1 bytes=$2 plan=$3 fails=$4 how=$5
  shift 5
  curl -sf -X POST -H "content-type: application/json" --data-binary @"$plan" "$url/__fake/plan" >/dev/null
  if [ "$how" = styled ]; then
    set -- python3 "$tmp/at_terminal.py" "$tmp/out" "$tmp/err" /usr/bin/time -v -o "$tmp/time" "$bin" "$@" 'integrate(x, x)'
  else
    set -- /usr/bin/time -v -o "$tmp/time" "$bin" "$@" 'integrate(x, x)'
  fi
  if ! "$@" >"$tmp/out" 2>"$tmp/err"; then
    if [ -z "$fails" ]; then
      echo "$name: the client failed:" >&2
      cat "$tmp/err" >&2
      exit 1
    fi
  fi
  python3 - "$name" "$bytes" "$tmp/time" "$tmp/out" <<'EOF2'
import os, sys
label, body, timing, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
fields = dict(line.strip().split(": ", 1) for line in open(timing) if ": " in line)
peak = int(fields["Maximum resident set size (kbytes)"]) * 1024
elapsed = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"]
print(f"{label:<58} body {body / 1e6:5.1f} MB  output {os.path.getsize(out) / 1e6:5.1f} MB  "
      f"time {elapsed:>8}  peak {peak / 1e6:7.1f} MB  {peak / body:5.1f}x the body (target under 8x)")
EOF2
}

# Each case: a label, the plan's kind, count, words and shape, whether the
# client fails on it, and the flags of the text run (the JSON run adds --json,
# the rich and Markdown runs their --output; the styled run is the text run at
# a terminal).
while IFS='|' read -r label kind count words shape fails flags; do
  [ -n "$label" ] || continue
  bytes=$(make_plan "$kind" "$count" "$words" "$shape" "$tmp/plan.json")
  # shellcheck disable=SC2086
  measure "$label, text" "$bytes" "$tmp/plan.json" "$fails" plain $flags
  # shellcheck disable=SC2086
  measure "$label, --json" "$bytes" "$tmp/plan.json" "$fails" plain $flags --json
  # shellcheck disable=SC2086
  measure "$label, styled" "$bytes" "$tmp/plan.json" "$fails" styled $flags
  # shellcheck disable=SC2086
  measure "$label, --output rich" "$bytes" "$tmp/plan.json" "$fails" plain $flags --output rich
  # shellcheck disable=SC2086
  measure "$label, --output markdown" "$bytes" "$tmp/plan.json" "$fails" plain $flags --output markdown
done <<'CASES'
520,000 small steps|steps|520000||||--steps
80,000 wordy steps|steps|80000|x^2 + 2*x*sin(x)*cos(x) - 3/(x+1)|||--steps
600,000 empty alternatives|alternatives|600000||||--steps --alternatives 2
4 million empty assumptions|assumptions|4000000||||--steps
2 alternatives of 2 million assumptions|alternative assumptions|4000000||||--steps --alternatives 2
1.5 million empty methods|methods|1500000||||--show all
700,000 empty messages|messages|700000||||--show all
one step of 1.2 million bindings|binds|1200000||||--steps --verbose
an unknown object of 1.4 million members|members|1400000||||--steps
520,000 small steps, a repeated member|steps|520000||repeated||--steps
520,000 small steps, cut short|steps|520000||broken|fails|--steps
520,000 small steps, a member of the wrong type|steps|520000||wrong|fails|--steps
520,000 small steps, one late step of the wrong type|steps|520000||late|fails|--steps
520,000 small steps, a late wrong step and a repeated member|steps|520000||late repeated|fails|--steps
one step of 1.2 million bindings, one late of the wrong type|binds|1200000||late|fails|--steps --verbose
a status of a million members|steps|1000000||status map|fails|--steps
520,000 small steps, the key as a member name|steps|520000||named||--steps
a notice of 1.4 million unknown members|notice members|1400000||||--steps
a notice of 1.4 million unknown members, its member of the wrong type|notice members|1400000||wrong notice|fails|--steps
a notice of 1.4 million unknown members, a later member of the wrong type|notice members|1400000||wrong last|fails|--steps
a notice of 8 million elements|notice elements|8000000|||fails|--steps
a notice whose member is 8 million elements|notice value|8000000|||fails|--steps
an answer's error of 1.4 million unknown members|error extra|1400000||||--steps
an answer's error of 1.4 million unknown members, a later member of the wrong type|error extra|1400000||wrong last|fails|--steps
a refusal whose details have 1.4 million members|error details|1400000|||fails|--steps
a refusal whose details have 1.4 million members, one repeated|error details|1400000||repeated detail|fails|--steps
a refusal whose details are 8 million elements|error details list|8000000|||fails|--steps
CASES
