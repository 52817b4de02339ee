#!/usr/bin/env python3
"""Turn builtin_data.in.txt into builtin_data.cpp.

Usage: gen_builtin_data.py [INPUT [OUTPUT]]   (defaults: the files beside this script)

The normal build never runs this; the generated file is committed. Run it after
editing the input and commit both files together.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
UNBOUNDED = "kUnbounded"

# Suffix letters of the compact notation and the SlotKind tags they stand for.
KIND_OF = {
    "V": "Variables",
    "I": "Iterator",
    "P": "Point",
    "L": "VariableList",
    "X": "Variable",
}
NAME_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
POSITION_RE = re.compile(r"^(?P<name>.*?)(?::(?P<kind>[VIPLX]|K=\w+|PK=\w+))?$")
COUNT_RE = re.compile(r"^\{(\d+)(?:(\.\.)(\d*))?\}$")


class InputError(Exception):
    pass


def read_sections(text):
    sections = {}
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r"\[(\w+)\]", line)
        if m:
            current = m.group(1)
            if current in sections:
                raise InputError(f"section [{current}] given twice")
            sections[current] = []
            continue
        if current is None:
            raise InputError(f"text before the first section: {line!r}")
        sections[current].append(line)
    return sections


def split_top_level(text):
    """Split at commas that are not inside brackets or double quotes."""
    items, depth, start, quoted = [], 0, 0, False
    for i, ch in enumerate(text):
        if ch == '"':
            quoted = not quoted
        elif quoted:
            continue
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth < 0:
                raise InputError(f"unbalanced bracket near {text[max(0, i - 30):i + 1]!r}")
        elif ch == "," and depth == 0:
            items.append(text[start:i].strip())
            start = i + 1
    if depth != 0 or quoted:
        raise InputError("unbalanced bracket or quote at the end of the list")
    items.append(text[start:].strip())
    return items


def parse_slot(kind):
    if kind is None:
        return ("Positional", None)
    if kind.startswith("K="):
        return ("Keyword", kind[2:])
    if kind.startswith("PK="):
        return ("PointWithKeyword", kind[3:])
    return (KIND_OF[kind], None)


def parse_entry(item):
    m = re.fullmatch(r"(?P<name>[^\s({]+)\s*(?:\((?P<params>[^)]*)\))?\s*(?P<count>\{[^}]*\})?", item)
    if not m:
        raise InputError(f"cannot read the item {item!r}")
    name = m.group("name")
    if not NAME_RE.match(name):
        raise InputError(f"bad function name {name!r}")
    positions = []
    if m.group("params") is not None:
        for part in m.group("params").split(","):
            part = part.strip()
            pm = POSITION_RE.match(part)
            pname = pm.group("name").strip()
            if pname == "·":
                pname = ""
            if ":" in pname:
                raise InputError(f"{name}: unknown kind suffix in {part!r}")
            if not pname and pm.group("name").strip() != "·":
                raise InputError(f"{name}: empty position (write · for no name)")
            positions.append((pname, parse_slot(pm.group("kind"))))
    count = None
    if m.group("count"):
        cm = COUNT_RE.match(m.group("count"))
        if not cm:
            raise InputError(f"{name}: bad count {m.group('count')!r}")
        least = int(cm.group(1))
        if cm.group(2) is None:
            most = least
        elif cm.group(3) == "":
            most = None  # unbounded
        else:
            most = int(cm.group(3))
        if most is not None and most < least:
            raise InputError(f"{name}: count range runs backwards")
        count = (least, most)
    entry = {"name": name, "positions": positions, "count": count,
             "had_parens": m.group("params") is not None}
    if notation(entry) != " ".join(item.split()):
        raise InputError(f"the item {item!r} reads back as {notation(entry)!r}")
    return entry


SUFFIX_OF = {v: k for k, v in KIND_OF.items()}


def notation(entry):
    """The entry written back in the compact notation, to prove the reading."""
    text = entry["name"]
    if entry["had_parens"]:
        parts = []
        for pname, (tag, keyword) in entry["positions"]:
            suffix = {"Positional": "", "Keyword": f":K={keyword}",
                      "PointWithKeyword": f":PK={keyword}"}.get(tag)
            if suffix is None:
                suffix = ":" + SUFFIX_OF[tag]
            parts.append((pname or "·") + suffix)
        text += "(" + ", ".join(parts) + ")"
    if entry["count"]:
        least, most = entry["count"]
        text += " {" + (str(least) if most == least else f"{least}..{'' if most is None else most}") + "}"
    return text


def pairs(lines, section):
    out = {}
    for line in lines:
        parts = line.split()
        if len(parts) < 2:
            raise InputError(f"[{section}] needs a name and a value: {line!r}")
        if parts[0] in out:
            raise InputError(f"[{section}] names {parts[0]} twice")
        out[parts[0]] = parts[1:]
    return out


def build(text):
    sec = read_sections(text)
    for required in ("functions", "unreserved", "canonical", "arity", "rest", "family"):
        if required not in sec:
            raise InputError(f"missing section [{required}]")

    body = " ".join(sec["functions"]).strip()
    if not body.endswith("."):
        raise InputError("the function list must end with a full stop")
    entries = [parse_entry(item) for item in split_top_level(body[:-1])]
    names = [e["name"] for e in entries]
    by_name = {e["name"]: e for e in entries}
    if len(by_name) != len(entries):
        dup = sorted({n for n in names if names.count(n) > 1})
        raise InputError(f"repeated function names: {dup}")

    def known(name, section):
        if name not in by_name:
            raise InputError(f"[{section}] names {name}, which is not in the function list")
        return by_name[name]

    unreserved_text = " ".join(sec["unreserved"]).strip().rstrip(".")
    unreserved = [n.strip() for n in unreserved_text.split(",")]
    if len(set(unreserved)) != len(unreserved):
        raise InputError("[unreserved] repeats a name")
    for n in unreserved:
        known(n, "unreserved")["unreserved"] = True

    for n, (canonical,) in pairs(sec["canonical"], "canonical").items():
        known(n, "canonical")["canonical"] = canonical
        known(canonical, "canonical")
    for n, vals in pairs(sec["arity"], "arity").items():
        known(n, "arity")["arity"] = (int(vals[0]), int(vals[1]))
    for n, (kind,) in pairs(sec["rest"], "rest").items():
        if kind not in KIND_OF:
            raise InputError(f"[rest] {n}: unknown kind {kind}")
        known(n, "rest")["rest"] = KIND_OF[kind]
    codes = set()
    for n, (code,) in pairs(sec["family"], "family").items():
        code = int(code)
        if not 1 <= code <= 255 or code in codes:
            raise InputError(f"[family] {n}: bad or repeated code {code}")
        codes.add(code)
        known(n, "family")["family"] = code

    for e in entries:
        e.setdefault("canonical", e["name"])
        e.setdefault("arity", None)
        e.setdefault("rest", "Positional")
        e.setdefault("unreserved", False)
        e.setdefault("family", 0)
        # A trailing position of the rest kind is shown for its name only; it
        # lies beyond the leading slots, which keeps the slot list as written.
        slots = [p[1] for p in e["positions"]]
        if e["rest"] != "Positional":
            while slots and slots[-1] == (e["rest"], None):
                slots.pop()
        e["slots"] = slots
        e["params"] = [p[0] for p in e["positions"]]

    rows = sorted(((e["name"], e["count"]) for e in entries if e["count"]),
                  key=lambda r: r[0].encode())
    return entries, rows


def cpp_string(s):
    if not re.fullmatch(r"[ -~]*", s) or '"' in s or "\\" in s:
        raise InputError(f"text outside plain ASCII: {s!r}")
    return f'"{s}"'


def render(entries, rows, source_name):
    # Every text once in one string; the tables hold offsets into it, so the
    # program's image holds no pointer that the loader must relocate.
    text, at = [], {}

    def place(s):
        cpp_string(s)
        if s not in at:
            at[s] = sum(map(len, text))
            text.append(s)
        return f"{{{at[s]}, {len(s)}}}"

    def packed_slot(slot):
        tag, keyword = slot
        return f"{{SlotKind::{tag}, {place(keyword) if keyword is not None else '{}'}}}"

    slot_pool, param_pool = [], []
    lines = []
    for e in entries:
        s_off, p_off = len(slot_pool), len(param_pool)
        slot_pool.extend(e["slots"])
        param_pool.extend(e["params"])
        arity = "false, 0, 0" if e["arity"] is None else f"true, {e['arity'][0]}, {e['arity'][1]}"
        lines.append(
            f"    {{{arity}, SlotKind::{e['rest']}, {place(e['name'])}, {place(e['canonical'])}, "
            f"{{{s_off if e['slots'] else 0}, {len(e['slots'])}}}, {{{p_off if e['params'] else 0}, {len(e['params'])}}}, "
            f"{'true' if e['unreserved'] else 'false'}, {e['family']}}},")
    slot_lines = [f"    {packed_slot(slot)}," for slot in slot_pool]
    param_lines = []
    for i in range(0, len(param_pool), 6):
        param_lines.append("    " + " ".join(place(p) + "," for p in param_pool[i:i + 6]))
    row_lines = []
    for name, (least, most) in rows:
        most_text = UNBOUNDED if most is None else str(most)
        row_lines.append(f"    {{{place(name)}, {least}, {most_text}}},")

    out = []
    out.append(f"// Generated by gen_builtin_data.py from {source_name}. Do not edit by hand:")
    out.append("// edit the input, run the script and commit both files.")
    out.append("// clang-format off")
    out.append("")
    out.append('#include "syntax/builtin_data.hpp"')
    out.append("")
    out.append("namespace tessarin::syntax::detail {")
    out.append("namespace {")
    out.append("")
    out.append("constexpr char kText[] =")
    for t in text:
        out.append(f"    {cpp_string(t)}")
    out.append("    ;")
    out.append("")
    out.append("constexpr PackedSlot kSlots[] = {")
    out.extend(slot_lines)
    out.append("};")
    out.append("")
    out.append("constexpr PackedText kParams[] = {")
    out.extend(param_lines)
    out.append("};")
    out.append("")
    out.append("// has_arity, least, most, rest_slot, name, canonical, slots, param_names, unreserved, family")
    out.append("constexpr PackedFunction kFunctions[] = {")
    out.extend(lines)
    out.append("};")
    out.append("")
    out.append("// Sorted by name in byte order, for search by halving.")
    out.append("constexpr PackedArityRow kArityRows[] = {")
    out.extend(row_lines)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("PackedBuiltins packed_builtins() {")
    out.append("    return {std::string_view{kText, sizeof kText - 1}, kSlots, kParams, kFunctions, kArityRows};")
    out.append("}")
    out.append("")
    out.append("}  // namespace tessarin::syntax::detail")
    out.append("")
    return "\n".join(out)


def main(argv):
    src = Path(argv[1]) if len(argv) > 1 else HERE / "builtin_data.in.txt"
    dst = Path(argv[2]) if len(argv) > 2 else HERE / "builtin_data.cpp"
    try:
        entries, rows = build(src.read_text(encoding="utf-8"))
    except InputError as err:
        print(f"{src}: {err}", file=sys.stderr)
        return 1
    dst.write_text(render(entries, rows, src.name), encoding="utf-8")
    unbounded = sum(1 for _, (_, most) in rows if most is None)
    print(f"{dst.name}: {len(entries)} functions, {len(rows)} count rows "
          f"({unbounded} unbounded), {sum(e['unreserved'] for e in entries)} unreserved, "
          f"{sum(1 for e in entries if e['family'])} with a family")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
