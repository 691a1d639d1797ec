"""Judges the fonts of a PDF Scribo wrote, with pikepdf and fontTools.

  check_pdf_fonts.py PDF FONTFILE FACE
For every Type 0 font: each W width equals the advance fontTools reads for the code's glyph
in FONTFILE's face (x 1000 / unitsPerEm, truncated); FontBBox, Ascent, Descent and CapHeight
are in 1/1000 em; the ToUnicode bfchar blocks hold at most 100 entries; an embedded FontFile2
is a single TrueType font. Prints one line per Type 0 font ("<BaseFont> codes=N embedded=X")
or a fault, and exits 1 on any fault.
"""
import re
import sys

import pikepdf
from fontTools.ttLib import TTFont


def trunc(value, em):
    return int(value * 1000 / em)


def main(pdf_path, font_path, face):
    source = TTFont(font_path, fontNumber=int(face), lazy=True)
    em = source["head"].unitsPerEm
    advances = [source["hmtx"][name][0] for name in source.getGlyphOrder()]
    names = set(source.getGlyphOrder())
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
        widths = cid.W
        count = 0
        i = 0
        while i < len(widths):
            first, run = int(widths[i]), widths[i + 1]
            for k, w in enumerate(run):
                code = first + k
                if gids is not None:
                    gid = gids[code]
                else:  # CFF: the code is the CID, which names the glyph of a CID-keyed font
                    name = "cid%05d" % code
                    gid = source.getGlyphID(name) if name in names else code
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
        print("%s codes=%d embedded=%s" % (str(font.BaseFont)[8:], count, embedded))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
