#!/usr/bin/python3
"""Checks a compound file written by the storage layer, through python3-olefile (strict).

Prints one line per root stream ("name size crc32", sorted), then "tree ok" when the root's
sibling tree is a red-black tree in the format's name order (length in UTF-16 units, then
upper-cased units), or the first fault found.
"""
import sys
import zlib

import olefile

ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for entry in sorted(ole.listdir()):
    data = ole.openstream(entry).read()
    print("%s %d %08x" % ("/".join(entry), len(data), zlib.crc32(data)))

entries = ole.direntries
RED = 0


def key(name):
    units = name.encode("utf-16-le")
    upper = [u - 32 if (0x61 <= u <= 0x7A or (0xE0 <= u <= 0xFE and u != 0xF7)) else u
             for u in (int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2))]
    return (len(upper), upper)


def check(sid, parent_red):
    """Black height of the subtree and its names in order."""
    if sid == olefile.NOSTREAM:
        return 1, []
    e = entries[sid]
    if parent_red and e.color == RED:
        raise SystemExit("red node %r under a red parent" % e.name)
    hl, left = check(e.sid_left, e.color == RED)
    hr, right = check(e.sid_right, e.color == RED)
    if hl != hr:
        raise SystemExit("black heights differ under %r" % e.name)
    return hl + (0 if e.color == RED else 1), left + [e.name] + right


root_child = entries[0].sid_child
if root_child != olefile.NOSTREAM and entries[root_child].color == RED:
    raise SystemExit("tree root is red")
_, names = check(root_child, False)
if [key(n) for n in names] != sorted(key(n) for n in names):
    raise SystemExit("names out of order: %r" % names)
print("tree ok")
