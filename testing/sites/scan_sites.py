#!/usr/bin/python3
"""Finds every call of a class (named regexes) in the product sources and checks it against
the class's table: each site needs a row, each row a site, and each test a row names must
exist in the tree. Run by Debian's /usr/bin/python3; see README.md beside it.

  scan_sites.py TOP CLASS_FILE      check; exit 1 with a finding per line when it fails
  scan_sites.py TOP CLASS_FILE --rows
                                    print a row for each site that has none (to fill in)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".mm")
# Not product code wherever they lie.
NOT_PRODUCT_FOLDERS = {"tests", "fuzz", "testing", "testsupport"}
# Top folders that hold no deliverable.
NOT_PRODUCT_TOP = {"bench", "testing", "integration", "build", "scripts", "cmake", "testdata"}
TEST_MACRO = re.compile(r"\b(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)")
TEST_NAME = re.compile(r"^\w+\.\w+$")
# Kinds of cover a row may name besides tests; "helper" needs the class's helper. A class
# names its own "not ...:" kind (not a file:, not a path:): the call matches but is not of it.
KIND = re.compile(r"^(owned elsewhere|open|not(?: [\w'-]+)+):")


class Finding(Exception):
    pass


def blank_comments(text):
    """The text with every comment turned into blanks (line breaks kept), strings left alone,
    so that positions and line numbers stay those of the file."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                out[i] = " "
                i += 1
        elif c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for j in range(i, end):
                if text[j] != "\n":
                    out[j] = " "
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                i += 1
                continue
            closing = ")" + text[i + 2:open_paren] + '"'
            end = text.find(closing, open_paren)
            i = n if end < 0 else end + len(closing)
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
                i += 1
                continue
            i += 1
            while i < n and text[i] != c and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
            i += 1
        else:
            i += 1
    return "".join(out)


def walk_sources(top):
    """Every C and C++ source below top, as paths relative to it with '/', build folders and
    hidden folders left out."""
    for folder, subfolders, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            subfolders[:] = []
            continue
        subfolders[:] = sorted(s for s in subfolders if not s.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield name if rel == "." else rel.replace(os.sep, "/") + "/" + name


def is_product(path):
    parts = path.split("/")
    return len(parts) > 1 and parts[0] not in NOT_PRODUCT_TOP and not NOT_PRODUCT_FOLDERS.intersection(parts[:-1])


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def parse_class(path):
    """The class file: "helper: PATH" lines, "exclude: REGEX" lines (paths of the tree that
    the class leaves out, each with its reason in a comment) and "NAME: REGEX" patterns."""
    cls = {"helpers": [], "excludes": [], "patterns": []}
    for number, line in enumerate(read(path).splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        key, sep, value = line.partition(":")
        key, value = key.strip(), value.strip()
        if not sep or not value or not re.fullmatch(r"[\w-]+", key):
            raise Finding(f"{path}:{number}: not 'name: regex': {line}")
        try:
            if key == "helper":
                cls["helpers"].append(value)
            elif key == "exclude":
                value, _, reason = value.partition("  # ")
                if not reason.strip():
                    raise Finding(f"{path}:{number}: an exclude gives its reason after '  # '")
                cls["excludes"].append(re.compile(value.strip()))
            else:
                cls["patterns"].append((key, re.compile(value)))
        except re.error as error:
            raise Finding(f"{path}:{number}: {error}")
    return cls


# What stands before a function's name on its line when the name is declared or defined, not
# called: a return type alone ("bool ", "static EFileReplace ", "HANDLE "), and for a member
# defined outside its class, the class ("bool CFileBinary::").
DECLARED_AFTER = re.compile(r"^\s*(?:[A-Za-z_][\w:<>,]*[\s*&]+)+(?:[A-Za-z_]\w*::)*$")
NOT_A_TYPE = {"return", "else", "do", "case", "throw", "new", "delete", "co_return", "goto"}


def is_declaration(text, start):
    before = text[text.rfind("\n", 0, start) + 1:start]
    if not DECLARED_AFTER.match(before) or before.split()[0] in NOT_A_TYPE:
        return False
    # After a class name only a member's own name and its parameters: "NSFile::CTemporaryFile
    # file(...)" declares a variable of a qualified type, which the class's pattern may mean.
    return not before.endswith("::") or bool(re.match(r"\w+\s*\(", text[start:]))


def code_text(text, start):
    """The line of the call, comments left out and blanks collapsed."""
    begin = text.rfind("\n", 0, start) + 1
    end = text.find("\n", start)
    return " ".join(text[begin:len(text) if end < 0 else end].split())


def find_sites(top, cls, sources):
    """(file, pattern, code text, occurrence): one per call (declarations and definitions of a
    function of the same name are none). Where patterns overlap on one call, the first pattern
    of the class file takes it."""
    sites = []
    for path in sources:
        if not is_product(path) or any(e.search(path) for e in cls["excludes"]):
            continue
        text = blank_comments(read(os.path.join(top, path)))
        taken = []
        for name, regex in cls["patterns"]:
            for match in regex.finditer(text):
                span = match.span()
                if is_declaration(text, span[0]) or any(span[0] < e and s < span[1] for s, e in taken):
                    continue
                taken.append(span)
                sites.append((path, name, code_text(text, span[0]), span[0]))
    # Occurrence index in file order among equal (file, pattern, code).
    keyed, seen = [], {}
    for path, name, code, pos in sorted(sites, key=lambda s: (s[0], s[3])):
        key = (path, name, code)
        seen[key] = seen.get(key, 0) + 1
        keyed.append((path, name, code, seen[key]))
    return keyed


def split_row(line):
    cells, cell, i = [], "", 1
    while i < len(line):
        if line.startswith("\\|", i):
            cell += "|"
            i += 2
        elif line[i] == "|":
            cells.append(cell.strip())
            cell = ""
            i += 1
        else:
            cell += line[i]
            i += 1
    return cells


def parse_table(path):
    """Rows under "## FILE" headings: | pattern [#n] | code | covered by | at the fault |"""
    rows, current = [], None
    for number, line in enumerate(read(path).splitlines(), 1):
        if line.startswith("## "):
            current = line[3:].strip().strip("`")
            continue
        if not line.startswith("|") or re.match(r"^\|[\s:|-]+\|$", line) or line.startswith("| pattern"):
            continue
        cells = split_row(line)
        where = f"{os.path.basename(path)}:{number}"
        if current is None or len(cells) != 4:
            raise Finding(f"{where}: a row needs a '## file' heading and four cells: {line}")
        pattern, occurrence = cells[0], 1
        m = re.fullmatch(r"([\w-]+)\s*#(\d+)", pattern)
        if m:
            pattern, occurrence = m.group(1), int(m.group(2))
        rows.append({"where": where, "key": (current, pattern, cells[1].strip("`"), occurrence),
                     "cover": cells[2], "note": cells[3]})
    return rows


def test_names(top, sources):
    names = set()
    for path in sources:
        if is_product(path):
            continue
        for suite, test in TEST_MACRO.findall(read(os.path.join(top, path))):
            names.add(suite + "." + test)
    return names


def check_cover(row, cls, tests, helper_patterns):
    cover = row["cover"]
    if not cover:
        return "names no cover"
    if row["key"][0] in cls["helpers"] or row["key"][1] in helper_patterns:
        return None if cover == "helper" else "lies in the class's helper: its cover is 'helper'"
    if cover == "helper":
        return "is not inside the class's helper"
    if KIND.match(cover):
        return None if cover.split(":", 1)[1].strip() else "gives no reason after the kind"
    bad = [t for t in (t.strip() for t in cover.split(",")) if not TEST_NAME.match(t) or t not in tests]
    return "names tests that do not exist: " + ", ".join(bad) if bad else None


def check(top, class_file, emit_rows=False):
    cls = parse_class(class_file)
    table_file = class_file[: -len(".patterns")] + ".md"
    rows = parse_table(table_file)
    sources = list(walk_sources(top))
    sites = find_sites(top, cls, sources)
    tests = test_names(top, sources)
    helper_patterns = {n for n, _ in cls["patterns"] if n.startswith("helper-")}
    findings, by_key = [], {}
    for row in rows:
        if row["key"] in by_key:
            findings.append(f"{row['where']}: the same site has two rows")
        by_key[row["key"]] = row
    site_keys = set(sites)
    missing = [s for s in sites if s not in by_key]
    for path, name, code, occurrence in missing:
        findings.append(f"{path}: a site has no row: {name} #{occurrence}: {code}")
    for row in rows:
        if row["key"] not in site_keys:
            path, name, code, occurrence = row["key"]
            findings.append(f"{row['where']}: the row matches no site (stale): {path} {name} #{occurrence}: {code}")
        elif (problem := check_cover(row, cls, tests, helper_patterns)):
            findings.append(f"{row['where']}: the row {problem}")
        if not row["note"]:
            findings.append(f"{row['where']}: the row says nothing of what the site does at the fault")
    if emit_rows:
        last = None
        for path, name, code, occurrence in missing:
            if path != last:
                print(f"\n## {path}\n")
                last = path
            label = name if occurrence == 1 else f"{name} #{occurrence}"
            cover = "helper" if path in cls["helpers"] or name in helper_patterns else ""
            print(f"| {label} | `{code.replace('|', chr(92) + '|')}` | {cover} |  |")
    kinds = {}
    for row in rows:
        kind = "helper" if row["cover"] == "helper" else "tests"
        if KIND.match(row["cover"]):
            kind = KIND.match(row["cover"]).group(1)
        kinds[kind] = kinds.get(kind, 0) + 1
    summary = ", ".join(f"{count} {kind}" for kind, count in sorted(kinds.items()))
    return findings, f"{len(sites)} sites, {len(rows)} rows ({summary})"


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    top, class_file = argv[1], argv[2]
    try:
        findings, summary = check(top, class_file, "--rows" in argv[3:])
    except Finding as finding:
        print(finding, file=sys.stderr)
        return 1
    for finding in findings:
        print(finding, file=sys.stderr)
    name = os.path.basename(class_file)[: -len(".patterns")]
    print(f"{name}: {summary}; {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
