"""Reads a JSON file as the harnesses do, with Python's json and with node's
JSON.parse, and checks the server's entry that each of them sees.

Arguments: the file and a JSON file {"key_path": [...], "server": NAME,
"entry": VALUE or null}. Both readers must find the entry at the key path, or,
for a null entry, no member of the server's name there.
"""
import json
import subprocess
import sys

NODE_READ = "process.stdout.write(JSON.stringify(JSON.parse(require('fs').readFileSync(0, 'utf8'))))"


def seen(document, key_path, server):
    for key in key_path:
        document = document.get(key) if isinstance(document, dict) else None
    return document.get(server) if isinstance(document, dict) else None


def main():
    path, spec_path = sys.argv[1:3]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    node = subprocess.run(["node", "-e", NODE_READ], input=text, capture_output=True, text=True, check=True)
    readers = {"python json": json.loads(text), "node JSON.parse": json.loads(node.stdout)}
    failed = 0
    for reader, document in readers.items():
        entry = seen(document, spec["key_path"], spec["server"])
        if entry != spec["entry"]:
            print(f"{reader} sees {json.dumps(entry)}, wanted {json.dumps(spec['entry'])}")
            failed = 1
    return failed


sys.exit(main())
