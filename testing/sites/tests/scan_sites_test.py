#!/usr/bin/python3
"""The site scanner on small trees: each case is a tree, a class and a table, and the
findings it must give (parts of their text; none for a table that holds)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import scan_sites  # noqa: E402

PATTERNS = """# a class of two patterns and a helper
helper: lib/Safe.cpp
drop: \\bDrop\\s*\\(
helper-keep: \\bKeepSafely\\s*\\(
exclude: ^lib/tools/  # a build tool
"""

SOURCE = """#include "x.h"
void A() { Drop(a); }  // Drop(b) in a comment is no site
void B() { Drop(a); }
const char* s = "Drop(c)"; /* Drop(d) */
void C() { KeepSafely(x); }
"""

TESTS = "TEST(Suite, Drops) {}\nTEST_F(Fixture, DropsTwice) {}\n"

GOOD_TABLE = """# Drops
## lib/a.cpp
| pattern | code | covered by | at the fault |
|---|---|---|---|
| drop | `void A() { Drop(a); }` | Suite.Drops | gone |
| drop | `void B() { Drop(a); }` | Suite.Drops, Fixture.DropsTwice | gone |
| drop | `const char* s = "Drop(c)";` | not a file: a string | none |
| helper-keep | `void C() { KeepSafely(x); }` | helper | whole or nothing |
## lib/Safe.cpp
| drop | `Drop(y);` | helper | whole or nothing |
"""

CASES = [
    ("a table that holds", {}, GOOD_TABLE, []),
    ("a site without a row", {"lib/b.cpp": "void D() {\n  Drop(z);\n}\n"}, GOOD_TABLE,
     ["lib/b.cpp: a site has no row: drop #1: Drop(z);"]),
    ("a second equal call needs its own row",
     {"lib/b.cpp": "Drop(z);\nDrop(z);\n"},
     GOOD_TABLE + "## lib/b.cpp\n| drop | `Drop(z);` | Suite.Drops | gone |\n",
     ["lib/b.cpp: a site has no row: drop #2: Drop(z);"]),
    ("a stale row", {}, GOOD_TABLE + "| drop #2 | `Drop(y);` | helper | x |\n",
     ["the row matches no site (stale): lib/Safe.cpp drop #2: Drop(y);"]),
    ("a test that does not exist", {},
     GOOD_TABLE.replace("Suite.Drops |", "Suite.Gone |", 1), ["names tests that do not exist: Suite.Gone"]),
    ("helper claimed outside the helper", {},
     GOOD_TABLE.replace("| Suite.Drops, Fixture.DropsTwice |", "| helper |"), ["is not inside the class's helper"]),
    ("a kind without its reason", {}, GOOD_TABLE.replace("not a file: a string", "not a file:"),
     ["gives no reason after the kind"]),
    ("a class's own kind of call that is none", {}, GOOD_TABLE.replace("not a file: a string", "not a path: a string"),
     []),
    ("a kind that is no kind", {}, GOOD_TABLE.replace("not a file: a string", "nothing: a string"),
     ["names tests that do not exist: nothing: a string"]),
    ("a row without a note", {}, GOOD_TABLE.replace("| gone |", "|  |", 1), ["says nothing of what the site does"]),
    ("tests and build tools are no product", {"lib/tests/t.cpp": "Drop(t);\n", "lib/fuzz/f.cpp": "Drop(f);\n",
                                              "bench/b.cpp": "Drop(b);\n", "lib/tools/icons.cpp": "Drop(i);\n"},
     GOOD_TABLE, []),
    ("declarations and definitions are no calls",
     {"lib/b.h": "bool Drop(int a);\nstatic inline std::string Drop(int a, int b) {\n  return Drop(a);\n}\n"},
     GOOD_TABLE, ["lib/b.h: a site has no row: drop #1: return Drop(a);"]),
    ("a member defined outside its class is no call",
     {"lib/c.cpp": "bool CKeeper::Drop(int a) {\n  return Holder::Drop(a);\n}\n"},
     GOOD_TABLE, ["lib/c.cpp: a site has no row: drop #1: return Holder::Drop(a);"]),
    ("a build folder is not read", {"build/test/CMakeCache.txt": "", "build/test/gen/x.cpp": "Drop(g);\n"},
     GOOD_TABLE, []),
]


class ScanSites(unittest.TestCase):
    def test_cases(self):
        for name, extra, table, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="kel-sites-") as top:
                files = {"lib/a.cpp": SOURCE, "lib/Safe.cpp": "// the helper\nDrop(y);\n",
                         "lib/tests/a_test.cpp": TESTS, "sites/Drops.patterns": PATTERNS,
                         "sites/Drops.md": table}
                files.update(extra)
                for path, text in files.items():
                    os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(top, path), "w") as f:
                        f.write(text)
                findings, _ = scan_sites.check(top, os.path.join(top, "sites/Drops.patterns"))
                self.assertEqual(len(findings), len(expected), "\n".join(findings))
                for part, finding in zip(expected, findings):
                    self.assertIn(part, finding)


if __name__ == "__main__":
    unittest.main()
