"""Judges a font program Scribo wrote, with fontTools.

  check_font.py gids FONT FACE TEXT      prints the glyph IDs of TEXT's characters
  check_font.py subset FONT FACE OUT GIDS
      OUT must be a single font whose table checksums and checkSumAdjustment verify, with the
      glyph count of FONT's face; each glyph in GIDS (comma list) and every component it
      draws, at any depth, keeps its outline and its horizontal metrics; every other glyph
      is empty.
  check_font.py whole FONT FACE OUT
      OUT must verify as above and keep every glyph of FONT's face.
  check_font.py renumbered FONT FACE OUT GIDS NUMBERS
      OUT must verify as above and hold exactly the glyphs of GIDS, their components at any
      depth and .notdef, numbered 0, 1, 2, ... in FONT's order; NUMBERS (comma list, one per
      glyph of FONT) must give each kept glyph's new number; each keeps its outline (components
      named by their new numbers) and its horizontal metrics.
Prints OK, or one line per fault and exits 1.
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def load(path, face):
    return TTFont(path, fontNumber=int(face), lazy=False)


def checksum_faults(path):
    data = open(path, "rb").read()
    faults = []
    if data[:4] not in (b"\x00\x01\x00\x00", b"OTTO"):
        return ["not a single font: " + repr(data[:4])]
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        tag, checksum, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i: 28 + 16 * i])
        if offset % 4:
            faults.append("%s not on a 4-byte boundary" % tag)
        table = data[offset: offset + length]
        if tag == b"head":
            table = table[:8] + b"\0\0\0\0" + table[12:]
        if calcChecksum(table) != checksum:
            faults.append("checksum of %s" % tag)
    if calcChecksum(data + b"\0" * (-len(data) % 4)) != 0xB1B0AFBA:
        faults.append("checkSumAdjustment")
    return faults


def outline(glyf, name):
    glyph = glyf[name]
    if glyph.numberOfContours == 0:
        return None
    if glyph.isComposite():
        return [(c.glyphName, getattr(c, "x", 0), getattr(c, "y", 0)) for c in glyph.components]
    return list(glyph.coordinates), list(glyph.endPtsOfContours), bytes(glyph.program.getBytecode())


def main(argv):
    mode = argv[1]
    source = load(argv[2], argv[3])
    if mode == "gids":
        cmap = source.getBestCmap()
        print(",".join(str(source.getGlyphID(cmap.get(ord(c), ".notdef"))) for c in argv[4]))
        return 0
    faults = checksum_faults(argv[4])
    out = TTFont(argv[4])
    order = source.getGlyphOrder()
    if mode == "renumbered":
        return renumbered(source, out, order, argv[5], argv[6], faults)
    if out["maxp"].numGlyphs != len(order):
        faults.append("glyph count %d, not %d" % (out["maxp"].numGlyphs, len(order)))
    if "glyf" in source:
        src, dst = source["glyf"], out["glyf"]
        if mode == "whole":
            kept = set(order)
        else:
            kept = set()
            pending = [order[int(g)] for g in argv[5].split(",")]
            while pending:
                name = pending.pop()
                if name in kept:
                    continue
                kept.add(name)
                if src[name].isComposite():
                    pending += [c.glyphName for c in src[name].components]
        out_order = out.getGlyphOrder()
        for gid, name in enumerate(order):
            got = outline(dst, out_order[gid])
            if name in kept:
                want = outline(src, name)
                if got != want and not (want is not None and got is not None and
                                        src[name].isComposite() and
                                        [c[1:] for c in got] == [c[1:] for c in want]):
                    faults.append("glyph %d (%s) changed" % (gid, name))
                if mode == "subset" and source["hmtx"][name] != out["hmtx"][out_order[gid]]:
                    faults.append("metrics of glyph %d (%s) changed" % (gid, name))
            elif got is not None:
                faults.append("unused glyph %d (%s) kept" % (gid, name))
    return report(faults)


def report(faults):
    for fault in faults:
        print(fault)
    if not faults:
        print("OK")
    return 1 if faults else 0


def closure(source, order, gids):
    kept = {order[0]}
    pending = [order[int(g)] for g in gids.split(",")]
    while pending:
        name = pending.pop()
        if name in kept:
            continue
        kept.add(name)
        if source["glyf"][name].isComposite():
            pending += [c.glyphName for c in source["glyf"][name].components]
    return kept


def renumbered(source, out, order, gids, numbers, faults):
    kept = closure(source, order, gids)
    numbers = [int(n) for n in numbers.split(",")]
    expected = {}
    for gid, name in enumerate(order):
        if name in kept:
            expected[name] = len(expected)
    if out["maxp"].numGlyphs != len(expected):
        faults.append("glyph count %d, not %d" % (out["maxp"].numGlyphs, len(expected)))
    src, dst, out_order = source["glyf"], out["glyf"], out.getGlyphOrder()
    new_name = {name: out_order[n] for name, n in expected.items() if n < len(out_order)}
    for name, number in expected.items():
        gid = order.index(name)
        if numbers[gid] != number:
            faults.append("glyph %d numbered %d, not %d" % (gid, numbers[gid], number))
        if number >= len(out_order):
            continue
        got, want = outline(dst, out_order[number]), outline(src, name)
        if want is not None and src[name].isComposite():
            want = [(new_name.get(c[0]), c[1], c[2]) for c in want]
        if got != want:
            faults.append("glyph %d (%s) changed" % (gid, name))
        if source["hmtx"][name] != out["hmtx"][out_order[number]]:
            faults.append("metrics of glyph %d (%s) changed" % (gid, name))
    return report(faults)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
