"""Checks an edited TOML file with an independent reader (tomllib).

Arguments: the original file (or "-" for none), the edited file, and a JSON
file {"server": NAME, "table": VALUE or null}. The edited file must hold the
original's values with mcp_servers.NAME set to the table, or, for a null
table, without it (and without mcp_servers when nothing else is left in it).
"""
import datetime
import json
import sys
import tomllib


def load(path):
    with open(path, "rb") as f:
        raw = f.read()
    return tomllib.loads(raw.removeprefix(b"\xef\xbb\xbf").decode())


def plain(value):
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    return value


def main():
    original_path, edited_path, spec_path = sys.argv[1:4]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    want = load(original_path) if original_path != "-" else {}
    edited = load(edited_path)
    server, table = spec["server"], spec["table"]
    if table is None:
        servers = want.get("mcp_servers")
        if isinstance(servers, dict) and server in servers:
            del servers[server]
            if not servers:
                del want["mcp_servers"]
    else:
        want.setdefault("mcp_servers", {})[server] = table
    if plain(edited) != plain(want):
        print("edited:", json.dumps(plain(edited), sort_keys=True))
        print("wanted:", json.dumps(plain(want), sort_keys=True))
        return 1
    return 0


sys.exit(main())
