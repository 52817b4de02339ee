#!/usr/bin/env python3
"""Writes the C++ source that holds the licence text and the third-party notices.

gen_notices.py COMPONENTS LICENSE OUT [DOC_DIR]

The notices come from the installed Debian packages named in COMPONENTS: each
one's version and home page from dpkg, its licence text from its copyright
file (DOC_DIR/<package>/copyright). Components whose licence texts are equal
share one section; sections go by licence name.
"""

import subprocess
import sys
import textwrap
from pathlib import Path

TITLE = "tessarin command-line client: third-party software notices"
INTRO = (
    "The tessarin command-line client includes the software listed below. Each component "
    "is licensed by its authors under the terms printed after its list. This file is "
    "generated from the build's list of dependencies and is not edited by hand."
)
NAMES = {
    "Boost": "Boost Software License 1.0",
    "BSL-1.0": "Boost Software License 1.0",
    "BSD-2-clause": "BSD 2-Clause License",
    "BSD-3-clause": "BSD 3-Clause License",
    "curl": "curl License",
    "Expat": "MIT License",
    "ISC": "ISC License",
    "LGPL-2.1+": "GNU Lesser General Public License 2.1 or later",
    "LGPL-3+": "GNU Lesser General Public License 3.0 or later",
    "libpng": "PNG Reference Library License",
    "Zlib": "zlib License",
}


def components(path):
    out = []
    for line in Path(path).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        # The name may hold spaces; the other columns never do.
        words = line.split()
        how = next(i for i, w in enumerate(words) if w in ("compiled", "linked", "opened"))
        name = " ".join(words[: how - 2])
        out.append({"name": name, "package": words[how - 2], "license": words[how - 1]})
    return out


def dpkg_field(package, field):
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f=${" + field + "}", package],
                              capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"gen_notices: package {package} is not installed ({error})")
    return done.stdout.strip()


def upstream_version(version):
    """The authors' version in a Debian one: no epoch, repack mark or revision."""
    version = version.split(":", 1)[-1]
    if "-" in version:
        version = version.rsplit("-", 1)[0]
    return version.split("+", 1)[0]


def paragraphs(text):
    """The copyright file's paragraphs, each a list of lines."""
    out, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line)
        elif current:
            out.append(current)
            current = []
    if current:
        out.append(current)
    return out


def field_body(paragraph, field):
    """(first line value, continuation lines) of `field` in a paragraph, or None."""
    for i, line in enumerate(paragraph):
        if line.startswith(field + ":"):
            rest = []
            for more in paragraph[i + 1:]:
                if not more.startswith((" ", "\t")):
                    break
                rest.append(more)
            return line[len(field) + 1:].strip(), rest
    return None


def unfold(lines):
    out = []
    for line in lines:
        line = line[1:] if line.startswith(" ") else line
        out.append("" if line.strip() == "." else line.rstrip())
    return "\n".join(out).strip("\n")


def license_text(package, short, doc_dir):
    path = Path(doc_dir) / package / "copyright"
    text = path.read_text(encoding="utf-8", errors="replace")
    if not text.startswith("Format:"):
        # Not machine-readable: the whole file is the authors' statement.
        return text.strip("\n")
    for paragraph in paragraphs(text):
        found = field_body(paragraph, "License")
        if found and found[0] == short and found[1]:
            return unfold(found[1])
    sys.exit(f"gen_notices: {path} has no text for the licence {short}")


def notices(table, doc_dir):
    sections = {}
    for c in table:
        version = upstream_version(dpkg_field(c["package"], "Version"))
        home = dpkg_field(c["package"], "Homepage")
        body = license_text(c["package"], c["license"], doc_dir)
        name = NAMES.get(c["license"], c["license"])
        sections.setdefault((name, body), []).append(f"  - {c['name']} {version} ({home})")
    out = [TITLE, "", *textwrap.wrap(INTRO, 79), ""]
    for (name, body), users in sorted(sections.items(), key=lambda s: s[0][0]):
        out += ["=" * 80, name, "", "Used by:", *users, "", body, ""]
    return "\n".join(out)


def c_literal(text):
    data = text.encode("utf-8")
    chunks = []
    for start in range(0, len(data), 4000):
        piece = data[start:start + 4000]
        chunks.append('"' + "".join(
            chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else f"\\{b:03o}" for b in piece) + '"')
    return "\n    ".join(chunks)


def main():
    table, license_md, out = sys.argv[1:4]
    doc_dir = sys.argv[4] if len(sys.argv) > 4 else "/usr/share/doc"
    license = Path(license_md).read_text(encoding="utf-8")
    source = (
        "// Generated by cmake/gen_notices.py from cmake/notices.txt; do not edit.\n"
        '#include "src/commands/license.hpp"\n\n'
        "namespace tessarin::commands::license {\n\n"
        f"const std::string_view LICENSE_TEXT =\n    {c_literal(license)};\n\n"
        f"const std::string_view NOTICES_TEXT =\n    {c_literal(notices(components(table), doc_dir))};\n\n"
        "}  // namespace tessarin::commands::license\n"
    )
    Path(out).write_text(source)
    # A package upgrade changes these, and so the notices.
    read = ["/var/lib/dpkg/status"] + [str(Path(doc_dir) / c["package"] / "copyright")
                                        for c in components(table)]
    Path(out + ".d").write_text(out + ": " + " ".join(read) + "\n")


if __name__ == "__main__":
    main()
