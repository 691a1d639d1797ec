"""Judges the fonts of a PDF Scribo wrote, with pikepdf and fontTools.

  check_pdf_fonts.py PDF FONTFILE FACE
For every Type 0 font: each W width equals the advance fontTools reads for the code's glyph
in FONTFILE's face (x 1000 / unitsPerEm, truncated). An embedded FontFile2 may number its
glyphs anew: the code's glyph in FONTFILE is then the one FONTFILE's cmap gives the code's
ToUnicode text, and the program's glyph that CIDToGIDMap names must have that glyph's outline
and advance. FontBBox, Ascent, Descent and CapHeight
are in 1/1000 em; the ToUnicode bfchar blocks hold at most 100 entries; an embedded FontFile2
is a single TrueType font and an embedded FontFile3 an OpenType font of FONTFILE's glyphs. A
CFF code that is no glyph's CID stands for CID 0, the missing glyph. Prints one line per Type 0 font ("<BaseFont> codes=N embedded=X")
or a fault, and exits 1 on any fault.
"""
import io
import re
import sys

import pikepdf
from fontTools.ttLib import TTFont


def trunc(value, em):
    return int(value * 1000 / em)


def to_unicode(text):
    """The single code points of the ToUnicode bfchar entries, by code."""
    mapped = {}
    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for code, value in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            if len(value) == 4:
                mapped[int(code, 16)] = int(value, 16)
    return mapped


def outline(font, name):
    glyph = font["glyf"][name]
    if glyph.numberOfContours == 0:
        return None
    if glyph.isComposite():
        return [(getattr(c, "x", 0), getattr(c, "y", 0)) for c in glyph.components]
    return list(glyph.coordinates), list(glyph.endPtsOfContours)


def source_glyph(source, unicode_of, code, gid):
    """The glyph of FONTFILE a code of a renumbered program stands for, or None."""
    if gid == 0:
        return 0  # .notdef keeps its number
    if code not in unicode_of:
        return None
    name = source.getBestCmap().get(unicode_of[code])
    return source.getGlyphID(name) if name else None


def main(pdf_path, font_path, face):
    source = TTFont(font_path, fontNumber=int(face), lazy=True)
    em = source["head"].unitsPerEm
    advances = [source["hmtx"][name][0] for name in source.getGlyphOrder()]
    names = set(source.getGlyphOrder())
    cid_keyed = "CFF " in source and source["CFF "].cff.topDictIndex[0].ROS is not None
    faults = []
    pdf = pikepdf.open(pdf_path)
    fonts = {}
    for page in pdf.pages:
        for _, font in page.Resources.get("/Font", {}).items():
            fonts[font.objgen] = font
    for font in fonts.values():
        if font.Subtype != "/Type0":
            continue
        cid = font.DescendantFonts[0]
        desc = cid.FontDescriptor
        is_cff = cid.Subtype == "/CIDFontType0"
        gids = None
        if not is_cff:
            data = cid.CIDToGIDMap.read_bytes()
            gids = [int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 2)]
        program = None
        if "/FontFile2" in desc:
            program = TTFont(io.BytesIO(desc.FontFile2.read_bytes()))
            if program["maxp"].numGlyphs == len(advances):
                program = None  # the glyph numbers are the font's own
        unicode_of = to_unicode(font.ToUnicode.read_bytes().decode("latin-1"))
        widths = cid.W
        count = 0
        i = 0
        while i < len(widths):
            first, run = int(widths[i]), widths[i + 1]
            for k, w in enumerate(run):
                code = first + k
                if gids is not None and program is not None:
                    written = program.getGlyphOrder()[gids[code]]
                    gid = source_glyph(source, unicode_of, code, gids[code])
                    if gid is None:  # no text to find the font's glyph by: the program's own
                        if int(w) != trunc(program["hmtx"][written][0], em):
                            faults.append("width of code %d: %d" % (code, int(w)))
                        count += 1
                        continue
                    if outline(program, written) != outline(source, source.getGlyphOrder()[gid]):
                        faults.append("outline of code %d is not glyph %d's" % (code, gid))
                    if program["hmtx"][written][0] != advances[gid]:
                        faults.append("advance of code %d is not glyph %d's" % (code, gid))
                elif gids is not None:
                    gid = gids[code]
                else:  # CFF: the code is the CID, which names the glyph of a CID-keyed font
                    name = "cid%05d" % code
                    if name in names:
                        gid = source.getGlyphID(name)
                    else:  # a CID no glyph has draws CID 0, the missing glyph
                        gid = code if not cid_keyed and code < len(advances) else 0
                if int(w) != trunc(advances[gid], em):
                    faults.append("width of code %d: %d, fontTools %d" %
                                  (code, int(w), trunc(advances[gid], em)))
                count += 1
            i += 2
        os2 = source["OS/2"]
        head = source["head"]
        want = {
            "/Ascent": trunc(os2.sTypoAscender, em),
            "/Descent": trunc(os2.sTypoDescender, em),
        }
        if hasattr(os2, "sCapHeight") and os2.version >= 2:
            want["/CapHeight"] = trunc(os2.sCapHeight, em)
        for key, value in want.items():
            if int(desc[key]) != value:
                faults.append("%s %d, not %d" % (key, int(desc[key]), value))
        box = [int(v) for v in desc.FontBBox]
        if box != [trunc(v, em) for v in (head.xMin, head.yMin, head.xMax, head.yMax)]:
            faults.append("FontBBox %s" % box)
        text = font.ToUnicode.read_bytes().decode("latin-1")
        for n in re.findall(r"(\d+) beginbfchar", text):
            if int(n) > 100:
                faults.append("bfchar block of %s entries" % n)
        embedded = "none"
        if "/FontFile2" in desc:
            program = desc.FontFile2.read_bytes()
            embedded = "FontFile2"
            if program[:4] != b"\0\1\0\0":
                faults.append("FontFile2 is not a single TrueType font")
        elif "/FontFile3" in desc:
            embedded = "FontFile3/" + str(desc.FontFile3.Subtype)[1:]
            program = TTFont(io.BytesIO(desc.FontFile3.read_bytes()), lazy=True)
            if len(program.getGlyphOrder()) != len(advances):
                faults.append("FontFile3 has %d glyphs" % len(program.getGlyphOrder()))
        print("%s codes=%d embedded=%s" % (str(font.BaseFont)[8:], count, embedded))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
