#!/usr/bin/env python3
"""Turn catalog_docs.in.txt into the documentation files docs/<category>.json.

Usage: gen_catalog_docs.py [INPUT [OUTPUT_DIR]]   (defaults: beside this script)

The normal build never runs this; the generated files are committed and
embedded. Run it after editing the input and commit the input and the files
together. It prints the figures of the records it wrote.
"""

import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE.parent / "syntax"))
from gen_builtin_data import InputError, split_top_level  # noqa: E402

# The category keys in catalogue order; each is one [section] and one file.
CATEGORIES = [
    "calculus", "series_and_sums", "equation_solving", "optimization",
    "differential_and_difference_equations", "linear_algebra", "algebra",
    "elementary_functions", "trigonometry", "special_functions", "transforms",
    "number_theory", "abstract_algebra", "probability_and_stochastic_processes",
    "logic_and_comparison", "lists", "strings", "programming", "assumptions",
    "numerical_computation", "presentation", "language",
]
SHAPES = {
    "expr", "number", "integer", "equation", "equation_list", "condition", "function", "list",
    "matrix", "polynomial", "rule", "rule_list", "text", "word", "case", "variable",
    "variable_list", "range", "bound", "keyword", "locals",
}
VISIBILITIES = {"core", "advanced", "internal", "unknown"}
NAME_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
COUNT_RE = re.compile(r"^\{(\d+)(?:(\.\.)(\d*))?\}$")
FORM_RE = re.compile(r"^(?P<name>[A-Za-z_][A-Za-z0-9_]*)\((?P<params>.*)\)$")


def parse_header(words, where):
    name = words[0]
    if not NAME_RE.match(name):
        raise InputError(f"{where}: bad function name {name!r}")
    record = {"name": name, "summary": None, "steps": False, "visibility": "advanced",
              "arity_override": None, "variants": []}
    for word in words[1:]:
        m = COUNT_RE.match(word)
        if word in VISIBILITIES:
            record["visibility"] = word
        elif word == "steps":
            record["steps"] = True
        elif m:
            least = int(m.group(1))
            most = least if m.group(2) is None else (None if m.group(3) == "" else int(m.group(3)))
            if most is not None and most < least:
                raise InputError(f"{where}: count range runs backwards")
            record["arity_override"] = [least, most]
        else:
            raise InputError(f"{where}: unknown flag {word!r}")
    return record


def parse_form(text, where):
    head, _, about = text.partition(" | ")
    m = FORM_RE.match(head.strip())
    if not m:
        raise InputError(f"{where}: cannot read the form {head!r}")
    form = {"name": m.group("name"), "about": about.strip(), "params": [], "examples": [], "rest": False}
    params = m.group("params").strip()
    items = split_top_level(params) if params else []
    if items and items[-1] == "...":
        form["rest"] = True
        items.pop()
    for item in items:
        label, sep, shapes = item.rpartition(":") if re.search(r":[a-z_+]+$", item) else (item, "", "")
        label = label.strip()
        if not label or "..." == label:
            raise InputError(f"{where}: empty or misplaced parameter in {head!r}")
        keys = shapes.split("+") if sep else []
        for key in keys:
            if key not in SHAPES:
                raise InputError(f"{where}: unknown shape {key!r}")
        form["params"].append({"name": label, "shapes": keys, "about": ""})
    return form


def read_input(text):
    sections = {}
    current = record = None
    seen = set()
    for number, raw in enumerate(text.splitlines(), 1):
        where = f"line {number}"
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = re.fullmatch(r"\[(\w+)\]", line)
        if m:
            current = m.group(1)
            if current not in CATEGORIES or current in sections:
                raise InputError(f"{where}: unknown or repeated section [{current}]")
            sections[current] = []
            record = None
            continue
        if current is None:
            raise InputError(f"{where}: text before the first section")
        if not line.startswith(" "):
            record = parse_header(line.split(), where)
            if record["name"] in seen:
                raise InputError(f"{where}: {record['name']} documented twice")
            seen.add(record["name"])
            sections[current].append(record)
            continue
        if record is None:
            raise InputError(f"{where}: indented line outside a record")
        tag, _, rest = line.strip().partition(" ")
        rest = rest.strip()
        forms = record["variants"]
        if tag == "=":
            if record["summary"] is not None:
                raise InputError(f"{where}: {record['name']} has two summaries")
            record["summary"] = rest
        elif tag == ">":
            forms.append(parse_form(rest, where))
        elif tag in ("-", "e") and not forms:
            raise InputError(f"{where}: {tag} before the first form of {record['name']}")
        elif tag == "-":
            label, sep, about = rest.partition(": ")
            matches = [p for p in forms[-1]["params"] if p["name"] == label and not p["about"]]
            if not sep or not matches:
                raise InputError(f"{where}: no parameter {label!r} without an about in the last form")
            matches[0]["about"] = about.strip()
        elif tag == "e":
            forms[-1]["examples"].append(rest)
        else:
            raise InputError(f"{where}: unknown line kind {tag!r}")
    missing = [c for c in CATEGORIES if c not in sections]
    if missing:
        raise InputError(f"missing sections: {missing}")
    return sections


def to_json(record):
    """A record with only the members that differ from their defaults, in the reader's order."""
    out = {"name": record["name"]}
    if record["summary"] is not None:
        out["summary"] = record["summary"]
    if record["steps"]:
        out["steps"] = True
    if record["visibility"] != "advanced":
        out["visibility"] = record["visibility"]
    if record["arity_override"] is not None:
        out["arity_override"] = record["arity_override"]
    variants = []
    for form in record["variants"]:
        v = {}
        if form["name"] != record["name"]:
            v["name"] = form["name"]
        if form["about"]:
            v["about"] = form["about"]
        params = []
        for p in form["params"]:
            q = {"name": p["name"]}
            if p["shapes"]:
                q["shapes"] = p["shapes"]
            if p["about"]:
                q["about"] = p["about"]
            params.append(q)
        if params:
            v["params"] = params
        if form["examples"]:
            v["examples"] = form["examples"]
        if form["rest"]:
            v["rest"] = True
        variants.append(v)
    if variants:
        out["variants"] = variants
    return out


def figures(sections):
    records = [r for c in CATEGORIES for r in sections[c]]
    forms = [f for r in records for f in r["variants"]]
    vis = {v: sum(r["visibility"] == v for r in records) for v in sorted(VISIBILITIES)}
    return (f"{len(records)} records ({', '.join(f'{k} {n}' for k, n in vis.items())}); "
            f"{sum(r['summary'] is not None for r in records)} with a summary, "
            f"{sum(not r['variants'] for r in records)} without forms; {len(forms)} forms "
            f"({sum(f['rest'] for f in forms)} with rest), {sum(len(f['params']) for f in forms)} parameters, "
            f"{sum(len(f['examples']) for f in forms)} examples; {sum(r['steps'] for r in records)} with steps, "
            f"{sum(r['arity_override'] is not None for r in records)} with a count range\n"
            + " ".join(f"{c}={len(sections[c])}" for c in CATEGORIES))


def main(argv):
    src = Path(argv[1]) if len(argv) > 1 else HERE / "catalog_docs.in.txt"
    dst = Path(argv[2]) if len(argv) > 2 else HERE / "docs"
    try:
        sections = read_input(src.read_text(encoding="utf-8"))
    except InputError as err:
        print(f"{src}: {err}", file=sys.stderr)
        return 1
    dst.mkdir(parents=True, exist_ok=True)
    for key in CATEGORIES:
        text = json.dumps([to_json(r) for r in sections[key]], indent=2, ensure_ascii=False) + "\n"
        (dst / f"{key}.json").write_text(text, encoding="utf-8")
    print(figures(sections))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
