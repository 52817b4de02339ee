"""Checks an edited JSON-with-comments file with an independent reader (json5).

Arguments: the original file (or "-" for none), the edited file, and a JSON
file {"key_path": [...], "server": NAME, "entry": VALUE or null}. The edited
file must hold the original's values with the server's entry set under the key
path (objects of the path added as needed), or, for a null entry, removed
together with the path's objects that it leaves empty. json5 keeps the last
of a name given twice, as the harnesses' readers do.
"""
import json
import sys

import json5


def load(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.removeprefix("\ufeff")
    return json5.loads(text) if text.strip() else {}


def main():
    original_path, edited_path, spec_path = sys.argv[1:4]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    want = load(original_path) if original_path != "-" else {}
    edited = load(edited_path)
    key_path, server, entry = spec["key_path"], spec["server"], spec["entry"]
    if entry is None:
        chain = [want]
        for key in key_path:
            if not isinstance(chain[-1].get(key), dict):
                break
            chain.append(chain[-1][key])
        else:
            # Removing a server that is not there leaves nothing empty.
            if server in chain[-1]:
                del chain[-1][server]
                for depth in range(len(key_path), 0, -1):
                    if chain[depth]:
                        break
                    del chain[depth - 1][key_path[depth - 1]]
    else:
        node = want
        for key in key_path:
            node = node.setdefault(key, {})
        node[server] = entry
    if edited != want:
        print("edited:", json.dumps(edited, sort_keys=True))
        print("wanted:", json.dumps(want, sort_keys=True))
        return 1
    return 0


sys.exit(main())
