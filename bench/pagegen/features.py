#!/usr/bin/python3
"""Seeded pages that combine features of the page model, judged like edges.py's pages by
mutool and ghostscript (and, for page trees, by qpdf and pikepdf):

  features.py run [--seed S] [--pages N | --seeds A,B,..] [--jobs 2] [--out DIR]
                  [--render BIN] [--limit SECONDS] [--resume] [--fail-on-fault]
  features.py summary [--out DIR]       the verdicts of DIR/results.jsonl by class
  features.py page SEED OUT.pdf         writes one page (or one file of a structure seed)

Seeds start at FIRST_SEED, past those of hunt.py and edges.py, so that no seed number names
two pages. Each seed picks its resolution (72, 96, 150 or 300 dpi) and its page box, and
holds one to three items of these classes (each item tagged with its class):
  text       render modes 0-7, filled and stroked in a colour, a tiling pattern or a shading
             pattern, in Type 1 (standard and embedded), TrueType, CID (Type 0) and Type 3
             fonts, under rotated, sheared and mirrored text matrices, with Tz, Ts, Tc, Tw
  shading    axial and radial shadings at degenerate parameters: coincident points, zero
             and equal radii, empty and reversed domains, each Extend
  stroke     dashed strokes and wide pens near and far off the page
  picture    enlarged pictures (3 to 1,000 device pixels a sample), /Interpolate or not
  tint       Separation and DeviceN spaces with non-linear tint transforms
and the page's own box (class `geometry` when it is not the plain 100 x 100 box): a
/UserUnit, a size that is no whole number of pixels, /Rotate, boxes off the origin.
One seed in ten is a file of its own (class `structure`): three or four pages under a page
tree whose Count is missing, negative or wrong, or with a content stream whose Length is too
long or too short. Its page list is judged by qpdf and pikepdf, each page by the peers that
draw that list.

A page is a fault when the peers agree (edges.py's measure at the page's own size, the
thresholds scaled by its pixels, never below those of 100 x 100 pixels) and we differ from
both, or when the peers give the page one size and we another; crashes, refusals and pages
past --limit are faults too. Pages the peers give different sizes count as the peers
disagreeing. Tags in KNOWN are counted apart."""
import functools
import io
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import edges  # noqa: E402
import grammar  # noqa: E402
import hunt  # noqa: E402

FIRST_SEED = 400000
DPIS = [72, 96, 150, 300]
BATCH = 20
CHARS = "AHWgox.- "
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NIMBUS = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular"
CLASSES = ["text", "shading", "stroke", "picture", "tint", "geometry", "structure"]
# Tags of pages whose difference is known: peers wrong alike, or ours left open.
KNOWN = {
    # DeviceN colours through a non-linear tint transform: ours averages the tints before
    # the transform where a picture is drawn smaller or a shading sampled; mended elsewhere
    "devicen-nonlinear-tint": "open: DeviceN pictures and shadings of non-linear tints",
}
num = edges.num


def matrix(values):
    return " ".join(num(v) for v in values)


# ---- fonts: subsets made once per process ------------------------------------------------
@functools.lru_cache(maxsize=None)
def truetype_subset():
    """DejaVu Sans cut down to CHARS: (font bytes, {char: (glyph id, width)}, bbox, ascent,
    descent) in thousandths of the em."""
    from fontTools import subset, ttLib
    font = ttLib.TTFont(DEJAVU)
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    options.name_IDs = [1, 2]
    options.notdef_outline = True
    options.drop_tables = options.drop_tables + ["FFTM"]
    sub = subset.Subsetter(options)
    sub.populate(text=CHARS)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    em = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    glyphs = {c: (order.index(cmap[ord(c)]), round(font["hmtx"][cmap[ord(c)]][0] * 1000 / em))
              for c in CHARS}
    head = font["head"]
    bbox = [round(v * 1000 / em) for v in (head.xMin, head.yMin, head.xMax, head.yMax)]
    hhea = font["hhea"]
    return out.getvalue(), glyphs, bbox, round(hhea.ascent * 1000 / em), \
        round(hhea.descent * 1000 / em)


@functools.lru_cache(maxsize=None)
def type1_program():
    """NimbusSans-Regular's program (clear text, binary eexec part, zeros) as a FontFile:
    (bytes, Length1, Length2, Length3) and the widths of CHARS from its AFM."""
    data = open(NIMBUS + ".t1", "rb").read()
    start = data.index(b"eexec") + 5
    while data[start:start + 1] in (b"\r", b"\n"):
        start += 1
    end = data.rindex(b"cleartomark")
    while data[end - 1:end] in (b"0", b"\r", b"\n"):
        end -= 1
    clear, binary, trailer = data[:start], data[start:end], data[end:]
    widths = {}
    names = {" ": "space", ".": "period", "-": "hyphen"}
    for line in open(NIMBUS + ".afm", encoding="latin-1"):
        if line.startswith("C "):
            fields = dict(f.strip().split(" ", 1) for f in line.split(";") if f.strip())
            widths[fields["N"]] = int(float(fields["WX"]))
    w = {c: widths.get(names.get(c, c), 500) for c in CHARS}
    return clear + binary + trailer, len(clear), len(binary), len(trailer), w


class Features:
    """One page of the grammar: its box, resolution and items."""

    def __init__(self, seed):
        self.seed = seed
        self.page = grammar.Page(seed)
        self.r = self.page.rng
        self.dpi = DPIS[seed % len(DPIS)]
        self.px = 72.0 / self.dpi  # a device pixel in points at UserUnit 1
        self.fonts = {}

    # ---- small pieces --------------------------------------------------------------
    def rgb(self):
        return "%s %s %s" % tuple(num(self.r.choice([0, 0.15, 0.5, 0.8, 1])) for _ in range(3))

    def axial(self, coords="0 0 100 100", extend="true true"):
        c0, c1 = self.rgb(), self.rgb()
        return self.page.obj("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%s] /Extend [%s] "
                             "/Function << /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >> >>"
                             % (coords, extend, c0, c1))

    def tiling(self):
        a, b = self.rgb(), self.rgb()
        step = self.r.choice([4, 6, 10])
        cell = "%s rg 0 0 %s %s re f %s rg %s %s %s %s re f" % (
            a, num(step / 2), num(step / 2), b, num(step / 2), num(step / 2), num(step / 2),
            num(step / 2))
        return self.page.name("Pattern", "P", self.page.obj(
            "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %d %d] /XStep %d /YStep %d "
            "/Resources << >>" % (step, step, step, step), cell.encode()))

    def shading_pattern(self):
        return self.page.name("Pattern", "P", self.page.obj(
            "<< /PatternType 2 /Shading %s >>" % self.axial(
                "%s %s %s %s" % (num(self.r.uniform(0, 30)), num(self.r.uniform(0, 30)),
                                 num(self.r.uniform(70, 100)), num(self.r.uniform(70, 100))))))

    def paint(self, stroke, kinds):
        """A colour or pattern set for filling or stroking: (content, kind)."""
        kind = self.r.choice(kinds)
        if kind == "colour":
            return "%s %s" % (self.rgb(), "RG" if stroke else "rg"), kind
        name = self.tiling() if kind == "tiling" else self.shading_pattern()
        return "/Pattern %s /%s %s" % ("CS" if stroke else "cs", name, "SCN" if stroke else "scn"), \
            kind

    # ---- fonts -------------------------------------------------------------------------
    def font(self, kind):
        """The resource name of a font of `kind` and how its strings are written."""
        if kind in self.fonts:
            return self.fonts[kind]
        if kind == "type1-standard":
            ref = self.page.obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        elif kind == "type1":
            data, l1, l2, l3, widths = type1_program()
            program = self.page.obj("/Length1 %d /Length2 %d /Length3 %d" % (l1, l2, l3), data)
            ref = self.simple_font("Type1", "NimbusSans-Regular", widths, "/FontFile %s" % program,
                                   [-200, -300, 1000, 1000], 700, -200)
        elif kind == "truetype":
            data, glyphs, bbox, ascent, descent = truetype_subset()
            program = self.page.obj("/Length1 %d" % len(data), data)
            ref = self.simple_font("TrueType", "AAAAAA+DejaVuSans",
                                   {c: w for c, (_, w) in glyphs.items()},
                                   "/FontFile2 %s" % program, bbox, ascent, descent)
        elif kind == "cid":
            data, glyphs, bbox, ascent, descent = truetype_subset()
            program = self.page.obj("/Length1 %d" % len(data), data)
            desc = self.page.obj("<< /Type /FontDescriptor /FontName /AAAAAA+DejaVuSans /Flags 32 "
                                 "/FontBBox [%s] /ItalicAngle 0 /Ascent %d /Descent %d "
                                 "/CapHeight 700 /StemV 80 /FontFile2 %s >>" % (
                                     matrix(bbox), ascent, descent, program))
            widths = " ".join("%d [%d]" % (g, w) for g, w in sorted(glyphs.values()))
            cid = self.page.obj("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+DejaVuSans "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                "/Supplement 0 >> /FontDescriptor %s /DW 1000 /W [%s] "
                                "/CIDToGIDMap /Identity >>" % (desc, widths))
            ref = self.page.obj("<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+DejaVuSans "
                                "/Encoding /Identity-H /DescendantFonts [%s] >>" % cid)
        else:
            ref = self.type3_font()
        name = self.page.name("Font", "F", ref)
        self.fonts[kind] = name
        return name

    def simple_font(self, subtype, base, widths, program, bbox, ascent, descent):
        first, last = 32, 120
        row = " ".join(str(widths.get(chr(c), 0)) for c in range(first, last + 1))
        desc = self.page.obj("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [%s] "
                             "/ItalicAngle 0 /Ascent %d /Descent %d /CapHeight 700 /StemV 80 %s >>"
                             % (base, matrix(bbox), ascent, descent, program))
        return self.page.obj("<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar %d /LastChar %d "
                             "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %s >>"
                             % (subtype, base, first, last, row, desc))

    def type3_font(self):
        r = self.r
        procs, widths = [], []
        for c in CHARS:
            if c == " ":
                body = "500 0 0 0 0 0 d1"
            else:
                pts = [(r.randint(50, 650), r.randint(0, 700)) for _ in range(r.randint(3, 5))]
                body = "700 0 0 0 700 700 d1 %d %d m %s h f" % (
                    pts[0] + (" ".join("%d %d l" % p for p in pts[1:]),))
            procs.append(self.page.obj("", body.encode()))
            widths.append(500 if c == " " else 700)
        names = ["g%d" % i for i in range(len(CHARS))]
        codes = sorted(ord(c) for c in CHARS)
        by_code = {ord(c): i for i, c in enumerate(CHARS)}
        diffs = " ".join("%d /%s" % (code, names[by_code[code]]) for code in codes)
        row = " ".join(str(widths[by_code[c]]) if c in by_code else "0"
                       for c in range(codes[0], codes[-1] + 1))
        fm = r.choice(["0.001 0 0 0.001 0 0", "0.001 0 0.0003 0.001 0 0"])
        return self.page.obj("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 700 700] /FontMatrix [%s] "
                             "/CharProcs << %s >> /Encoding << /Type /Encoding /Differences [%s] >> "
                             "/FirstChar %d /LastChar %d /Widths [%s] /Resources << >> >>" % (
                                 fm, " ".join("/%s %s" % (n, p) for n, p in zip(names, procs)),
                                 diffs, codes[0], codes[-1], row))

    def string(self, kind, text):
        if kind == "cid":
            glyphs = truetype_subset()[1]
            return "<%s>" % "".join("%04X" % glyphs[c][0] for c in text)
        return "(%s)" % text

    # ---- items ---------------------------------------------------------------------------
    def text(self):
        r = self.r
        mode = r.randint(0, 7)
        kind = r.choice(["type1-standard", "type1", "truetype", "cid", "type3"])
        tags = {"text", "text-mode%d" % mode, "text-font-" + kind}
        fill, fill_kind = self.paint(False, ["colour", "tiling", "shading"])
        stroke, stroke_kind = self.paint(True, ["colour"] * 4 + ["tiling", "shading"])
        tags |= {"text-fill-" + fill_kind, "text-stroke-" + stroke_kind}
        if mode in (1, 2, 5, 6) and stroke_kind != "colour":
            tags.add("text-stroke-pattern")
        size = r.choice([18, 28, 40])
        ops = ["%s %s %s w" % (fill, stroke, num(r.choice([0.5, 1.5, 3])))]
        ops.append("BT /%s %d Tf %d Tr" % (self.font(kind), size, mode))
        for op, lo, hi in (("Tz", 40, 180), ("Ts", -8, 8), ("Tc", -2, 5), ("Tw", -4, 12)):
            if r.random() < 0.3:
                ops.append("%s %s" % (num(r.uniform(lo, hi)), op))
                tags.add("text-" + op)
        shape = r.choice(["plain", "rotated", "sheared", "mirrored"])
        tags.add("text-matrix-" + shape)
        x, y = r.uniform(5, 40), r.uniform(15, 70)
        if shape == "rotated":
            a = r.uniform(-math.pi, math.pi)
            tm = [math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 50, 50]
        elif shape == "sheared":
            tm = [1, r.uniform(-0.6, 0.6), r.uniform(-0.8, 0.8), 1, x, y]
        elif shape == "mirrored":
            tm = r.choice([[-1, 0, 0, 1, 95, y], [1, 0, 0, -1, x, 90], [-1, 0, 0, -1, 95, 90]])
        else:
            tm = [1, 0, 0, 1, x, y]
        ops.append("%s Tm" % matrix(tm))
        text = "".join(r.choice(CHARS) for _ in range(r.randint(2, 5)))
        if r.random() < 0.3:
            ops.append("[%s %d %s] TJ" % (self.string(kind, text[:2]), r.randint(-300, 500),
                                          self.string(kind, text[2:] or "o")))
        else:
            ops.append("%s Tj" % self.string(kind, text))
        ops.append("ET")
        if mode >= 4:
            # what the clip lets through
            ops.append("%s rg 0 0 100 100 re f" % self.rgb())
        return "q %s Q" % " ".join(ops), tags

    def shading(self):
        r = self.r
        tags = {"shading"}
        axial = r.random() < 0.4
        if axial:
            x0, y0 = r.uniform(10, 90), r.uniform(10, 90)
            form = r.choice(["coincident", "coincident", "near", "plain"])
            if form == "coincident":
                x1, y1 = x0, y0
            elif form == "near":
                x1, y1 = x0 + r.choice([1e-3, 0.05]), y0
            else:
                x1, y1 = r.uniform(0, 100), r.uniform(0, 100)
            coords = [x0, y0, x1, y1]
            tags.add("shading-axial-" + form)
        else:
            cx, cy = r.uniform(20, 80), r.uniform(20, 80)
            form = r.choice(["zero-radii", "zero-radii-apart", "equal-radii", "equal-concentric",
                             "start-zero", "inside", "touching", "larger-start"])
            r0, r1 = r.uniform(5, 30), r.uniform(5, 30)
            dx, dy = r.uniform(-30, 30), r.uniform(-30, 30)
            if form == "zero-radii":
                r0 = r1 = 0
                dx = dy = 0
            elif form == "zero-radii-apart":
                r0 = r1 = 0
            elif form == "equal-radii":
                r1 = r0
            elif form == "equal-concentric":
                r1, dx, dy = r0, 0, 0
            elif form == "start-zero":
                r0 = 0
            elif form == "inside":
                r0, r1, dx, dy = 5, 40, 10, 5
            elif form == "touching":
                r0, r1 = 10, 30
                dx, dy = 20, 0
            else:
                r0, r1 = 40, 10
            coords = [cx, cy, r0, cx + dx, cy + dy, r1]
            tags.add("shading-radial-" + form)
        domain = r.choice(["plain", "plain", "empty", "reversed", "wide"])
        tags.add("shading-domain-" + domain)
        d = {"plain": [0, 1], "empty": [0.5, 0.5], "reversed": [1, 0], "wide": [-1, 2]}[domain]
        extend = [r.random() < 0.5, r.random() < 0.5]
        tags.add("shading-extend-%d%d" % tuple(int(e) for e in extend))
        fn = "<< /FunctionType 2 /Domain %s /C0 [%s] /C1 [%s] /N 1 >>" % (
            grammar.arr(sorted(d)), self.rgb(), self.rgb())
        sh = self.page.obj("<< /ShadingType %d /ColorSpace /DeviceRGB /Coords [%s] /Domain %s "
                           "/Extend [%s %s] /Function %s >>" % (
                               2 if axial else 3, matrix(coords), grammar.arr(d),
                               *("true" if e else "false" for e in extend), fn))
        box = "%s %s %s %s re" % (num(r.uniform(0, 30)), num(r.uniform(0, 30)),
                                  num(r.uniform(40, 70)), num(r.uniform(40, 70)))
        if r.random() < 0.5:
            tags.add("shading-sh")
            return "q %s W n /%s sh Q" % (box, self.page.name("Shading", "Sh", sh)), tags
        tags.add("shading-pattern")
        pat = self.page.name("Pattern", "P", self.page.obj("<< /PatternType 2 /Shading %s >>" % sh))
        return "q /Pattern cs /%s scn %s f Q" % (pat, box), tags

    def stroke(self):
        r = self.r
        tags = {"stroke"}
        px = self.px
        off = r.choice(["near", "near", "far"])
        d = r.uniform(0, 40) * px if off == "near" else 2 ** r.uniform(10, 16) * px
        tags.add("stroke-" + off)
        wide = r.random() < 0.4
        if wide:
            width = (d + r.uniform(10, 400) * px) * 2 * r.choice([1, 1.5])
            tags.add("stroke-wide")
        else:
            width = r.choice([0.5, 2, 6])
        dash = ""
        if r.random() < 0.6:
            unit = r.choice([3, 10, 40]) * (1 if not wide else width / 20)
            dash = "[%s %s] %s d" % (num(unit), num(unit * r.choice([0.5, 1, 2])),
                                     num(r.uniform(0, unit)))
            tags.add("stroke-dash")
        side = r.choice([-1, 1])
        shape = r.choice(["line", "curve", "box"])
        tags.add("stroke-" + shape)
        if shape == "line":
            y = 50 + side * (50 + d)
            path = "%s %s m %s %s l" % (num(-d), num(y), num(100 + d), num(y + r.uniform(-20, 20)))
        elif shape == "curve":
            far = 2 ** r.uniform(10, 16) * px
            path = "-10 %s m %s %s %s %s 110 %s c" % (
                num(r.uniform(0, 100)), num(-far), num(-far * side), num(far * 1.5),
                num(far * side), num(r.uniform(0, 100)))
        else:
            path = "%s %s %s %s re" % (num(-d - 50), num(-d - 50), num(200 + 2 * d),
                                      num(200 + 2 * d))
        return "q %s %s w %s %d J %d j %s S Q" % (
            self.rgb() + " RG", num(width), dash, r.randint(0, 2), r.randint(0, 2), path), tags

    def picture(self):
        r = self.r
        w, h = r.randint(1, 6), r.randint(1, 6)
        grey = r.random() < 0.3
        ncomp = 1 if grey else 3
        data = grammar.samples(r, w, h, ncomp, 8, r.choice(["noise", "ramp", "checker"]))
        per = r.choice([3, 30, 100, 300, 1000])  # device pixels a sample
        tags = {"picture", "picture-per-%d" % per}
        interpolate = r.random() < 0.6
        if interpolate:
            tags.add("picture-interpolate")
        sw, sh = w * per * self.px, h * per * self.px
        # somewhere its samples cross the page
        x = r.uniform(-sw + 20, 80) if sw > 100 else r.uniform(0, 100 - sw)
        y = r.uniform(-sh + 20, 80) if sh > 100 else r.uniform(0, 100 - sh)
        name = self.page.name("XObject", "Im", self.page.obj(
            "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /%s "
            "/BitsPerComponent 8%s" % (w, h, "DeviceGray" if grey else "DeviceRGB",
                                       " /Interpolate true" if interpolate else ""), data))
        clip = "%s %s %s %s re W n" % (num(r.uniform(0, 40)), num(r.uniform(0, 40)),
                                      num(r.uniform(30, 60)), num(r.uniform(30, 60)))
        return "q %s %s 0 0 %s %s %s cm /%s Do Q" % (clip, num(sw), num(sh), num(x), num(y),
                                                     name), tags

    def tint(self):
        r = self.r
        devicen = r.random() < 0.5
        n = r.randint(2, 4) if devicen else 1
        alt, alt_n = r.choice([("DeviceRGB", 3), ("DeviceGray", 1)])
        form = r.choice(["calc", "sampled", "exponent"])
        tags = {"tint", "tint-" + ("devicen" if devicen else "separation"), "tint-fn-" + form}
        if form == "calc":
            outs = []
            for k in range(alt_n):
                i = r.randrange(n)
                outs.append("%d index dup mul %s mul 1 exch sub" % (n - 1 - i + k, num(r.uniform(0.3, 1))))
            prog = "{ %s %d %d roll %s }" % (" ".join(outs), n + alt_n, alt_n, " ".join(["pop"] * n))
            fn = self.page.obj("/FunctionType 4 /Domain %s /Range %s" % (
                grammar.arr([0, 1] * n), grammar.arr([0, 1] * alt_n)), prog.encode())
        elif form == "sampled":
            size = [r.choice([2, 3, 5]) for _ in range(n)]
            count = 1
            for s in size:
                count *= s
            fn = self.page.obj("/FunctionType 0 /Domain %s /Range %s /Size %s /BitsPerSample 8" % (
                grammar.arr([0, 1] * n), grammar.arr([0, 1] * alt_n), grammar.arr(size)),
                bytes(r.randint(0, 255) for _ in range(count * alt_n)))
        else:
            if devicen:
                n = 1  # a type 2 function takes one input
                tags = {"tint", "tint-separation", "tint-fn-exponent"}
                devicen = False
            fn = "<< /FunctionType 2 /Domain [0 1] /C0 %s /C1 %s /N %s >>" % (
                grammar.arr([1] * alt_n), grammar.arr([r.random() for _ in range(alt_n)]),
                num(r.choice([0.3, 2, 3])))
        if devicen:
            tags.add("devicen-nonlinear-tint")
            space = "[/DeviceN [%s] /%s %s]" % (" ".join("/Ink%d" % i for i in range(n)), alt, fn)
        else:
            space = "[/Separation /Spot /%s %s]" % (alt, fn)
        cs = self.page.name("ColorSpace", "CS", space)
        use = r.choice(["fill", "stroke", "picture", "shading"])
        tags.add("tint-" + use)
        tint = " ".join(num(r.random()) for _ in range(n))
        if use == "fill":
            return "q /%s cs %s scn 10 10 %s %s re f Q" % (
                cs, tint, num(r.uniform(20, 80)), num(r.uniform(20, 80))), tags
        if use == "stroke":
            return "q /%s CS %s SCN 6 w 10 10 m 90 %s l S Q" % (cs, tint, num(r.uniform(10, 90))), \
                tags
        if use == "picture":
            w, h = r.randint(2, 9), r.randint(2, 9)
            data = grammar.samples(r, w, h, n, 8, r.choice(["noise", "ramp"]))
            name = self.page.name("XObject", "Im", self.page.obj(
                "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                "/BitsPerComponent 8" % (w, h, space), data))
            return "q 80 0 0 80 10 10 cm /%s Do Q" % name, tags
        sh = self.page.obj("<< /ShadingType 2 /ColorSpace %s /Coords [10 10 90 90] /Extend "
                           "[true true] /Function << /FunctionType 2 /Domain [0 1] /C0 %s /C1 %s "
                           "/N 1 >> >>" % (space, grammar.arr([0] * n), grammar.arr([1] * n)))
        return "q 10 10 80 80 re W n /%s sh Q" % self.page.name("Shading", "Sh", sh), tags

    # ---- the page's box ------------------------------------------------------------------
    def geometry(self):
        """Sets the page's box; answers its tags."""
        r = self.r
        if r.random() < 0.5:
            return set()
        tags = {"geometry"}
        w, h = 100.0, 100.0
        if r.random() < 0.5:
            w, h = round(r.uniform(40, 120), r.choice([1, 2, 3])), round(r.uniform(40, 120), 2)
            tags.add("geometry-fractional")
        unit = 1
        if r.random() < 0.3:
            unit = r.choice([0.5, 1.5, 2, 3.25])
            self.page.extra += " /UserUnit %s" % num(unit)
            tags.add("geometry-userunit")
        if r.random() < 0.3:
            rotate = r.choice([90, 180, 270, -90, 450])
            self.page.extra += " /Rotate %d" % rotate
            tags.add("geometry-rotate")
        ox = oy = 0
        if r.random() < 0.4:
            ox, oy = round(r.uniform(-300, 300), 2), round(r.uniform(-300, 300), 2)
            tags.add("geometry-offset")
        self.page.media = [ox, oy, ox + w, oy + h]
        if r.random() < 0.3:
            cx, cy = r.uniform(0, w / 3), r.uniform(0, h / 3)
            self.page.extra += " /CropBox [%s]" % matrix([ox + cx, oy + cy, ox + w - r.uniform(0, w / 3),
                                                          oy + h - r.uniform(0, h / 3)])
            tags.add("geometry-cropbox")
        self.page.box = (w, h)
        # the items' 100 x 100 square laid over the box, marks at its corners showing its turn
        self.page.prefix = "%s 0 0 %s %s %s cm\n1 0 0 rg 0 0 12 12 re f 0 0 1 rg 88 80 12 20 re f\n" % (
            num(w / 100), num(h / 100), num(ox), num(oy))
        self.px = 72.0 / (self.dpi * unit) * 100 / min(w, h)
        return tags


def make_page(seed):
    f = Features(seed)
    tags = f.geometry()
    makers = [f.text, f.text, f.shading, f.stroke, f.picture, f.tint]
    items = [f.r.choice(makers)() for _ in range(f.r.randint(1, 3))]
    # what covers much of the page first, text last, so that one does not hide the other
    order = ["picture", "shading", "tint", "stroke", "text"]
    items.sort(key=lambda item: min(order.index(t) for t in item[1] if t in order))
    f.page.items += items
    if tags:
        f.page.items.append(("", tags))
    return f


def is_structure(seed):
    return seed % 10 == 9


def dpi_of(seed):
    return DPIS[seed % len(DPIS)]


# ---- structure: a file of a few pages under a damaged page tree or stream length --------
def structure_pages(seed):
    """The pages of a structure seed (each a mark of its own) and the damage: (pages,
    damage function for grammar.write_pdf, tags)."""
    r = grammar.random.Random(seed)
    count = r.randint(3, 4)
    pages = []
    for i in range(count):
        page = grammar.Page(seed * 10 + i)
        page.items.append(("%s rg %d 10 16 70 re f 0 g %d 84 %d 6 re f" % (
            ["1 0 0", "0 0.6 0", "0 0 1", "0.8 0.5 0"][i], 10 + 20 * i, 10, 20 * (i + 1)), set()))
        pages.append(page)
    variant = r.choice(["count-missing", "count-negative", "count-wrong", "length-long",
                        "length-short"])
    tags = {"structure", "structure-" + variant}
    where = r.choice(["root", "node"])
    if variant.startswith("count"):
        tags.add("structure-%s-%s" % (variant, where))
        first = r.randint(1, count - 1)  # pages [0, first) go under an intermediate node
        root_count, node_count = count, first
        if variant == "count-missing":
            root_count, node_count = (None, first) if where == "root" else (count, None)
        elif variant == "count-negative":
            root_count, node_count = (-1, first) if where == "root" else (count, -r.randint(1, 2))
        else:
            off = r.choice([-2, -1, 1, 2])
            root_count, node_count = (count + off, first) if where == "root" else \
                (count, max(0, first + off))

        def damage(objs):
            kids = [3 + 3 * i + 2 for i in range(count)]  # the page objects' numbers
            node = len(objs) + 1
            objs.append(("<< /Type /Pages /Parent 2 0 R /Kids [%s]%s >>" % (
                " ".join("%d 0 R" % k for k in kids[:first]),
                "" if node_count is None else " /Count %d" % node_count), None))
            objs[1] = ("<< /Type /Pages /Kids [%d 0 R %s]%s >>" % (
                node, " ".join("%d 0 R" % k for k in kids[first:]),
                "" if root_count is None else " /Count %d" % root_count), None)
            for k in kids[:first]:
                text, stream = objs[k - 1]
                objs[k - 1] = (text.replace("/Parent 2 0 R", "/Parent %d 0 R" % node), stream)
        return pages, damage, tags
    page = r.randrange(count)
    long = variant == "length-long"
    by = r.choice([1, 5, 9, 30, 150]) if long else None

    def damage(objs):
        text, data = objs[3 + 3 * page]  # the page's content stream (object 4 + 3 x page)
        wrong = len(data) + by if long else r.randint(1, max(1, len(data) - 1))
        objs[3 + 3 * page] = (text.replace("/Length %d" % len(data), "/Length %d" % wrong), data)
    return pages, damage, tags


def write_structure(seed, path):
    pages, damage, tags = structure_pages(seed)
    grammar.write_pdf(path, pages, damage=damage)
    return tags


# ---- judging ---------------------------------------------------------------------------
def load(path):
    """A picture at its own size, laid on white; None when there is none."""
    return edges.load(path)


def distances(mu, gs, us):
    """edges.distances on the pictures' common part (from the top left)."""
    have = [x for x in (mu, gs, us) if x is not None]
    if not have:
        return None, None, None
    h = min(x.shape[0] for x in have)
    w = min(x.shape[1] for x in have)
    cut = [None if x is None else x[:h, :w] for x in (mu, gs, us)]
    return edges.distances(*cut)


def size_verdict(mu, gs, us):
    """'peers' when the peers' sizes differ by more than a pixel, 'ours' when ours differs
    from both by more than a pixel, else None."""
    if mu is None or gs is None or us is None:
        return None

    def far(a, b):
        return abs(a.shape[0] - b.shape[0]) > 1 or abs(a.shape[1] - b.shape[1]) > 1
    if far(mu, gs):
        return "peers"
    if far(us, mu) and far(us, gs):
        return "ours"
    return None


def page_verdict(mu, gs, us, failed):
    res = {}
    if failed:
        res["ours_failed"] = failed
        res["verdict"] = "timeout" if failed[0] == "timeout" else "ours-failed"
        return res
    sizes = size_verdict(mu, gs, us)
    p, m, g = distances(mu, gs, us)
    res.update(peers=p, mutool=m, gs=g)
    res["sizes"] = [None if x is None else list(x.shape[:2]) for x in (mu, gs, us)]
    if sizes == "peers" or p is None:
        res["verdict"] = "peers-disagree"
        return res
    if sizes == "ours":
        res["verdict"] = "differ"
        return res
    # The thresholds grow with the page's pixels, but do not shrink below those of a page of
    # 100 x 100 pixels: on a tiny page a glyph's or a picture's edge alone would pass them.
    scale = max(1.0, mu.shape[0] * mu.shape[1] / 10000.0)
    res["verdict"] = edges.verdict(res, scale)
    return res


def programs(pdf, render, dpi):
    r = str(dpi)
    mu = edges.Program("mu", "ppm", lambda a, b, out: [
        "mutool", "draw", "-q", "-r", r, "-A", "8", "-o", out, pdf, "%d-%d" % (a, b)])
    # ghostscript draws the MediaBox unless told to draw the CropBox, as the others do
    gs = edges.Program("gs", "ppm", lambda a, b, out: [
        g if g != "-r72" else "-r" + r for g in hunt.GS] + [
        "-dUseCropBox", "-dFirstPage=%d" % a, "-dLastPage=%d" % b, "-o", out, pdf],
        numbered_from_one=True)
    ours = edges.Program("ours", "bmp", lambda a, b, out: [render, pdf, "%d-%d" % (a, b), r, out])
    return mu, gs, ours


def judge(pdf, count, work, render, dpi, limit):
    mu, gs, ours = programs(pdf, render, dpi)
    mu_late, _ = edges.draw_all(mu, count, work, limit)
    gs_late, _ = edges.draw_all(gs, count, work, limit)
    ours_late, failed = edges.draw_all(ours, count, work, limit)
    for i in ours_late:
        failed[i] = ["timeout"]
    out = []
    for i in range(1, count + 1):
        pics = [load(p.target(work, i)) for p in (mu, gs, ours)]
        res = page_verdict(*pics, failed.get(i))
        res["dpi"] = dpi
        late = [n for n, s in (("mutool", mu_late), ("gs", gs_late)) if i in s]
        if late and res["verdict"] not in ("ours-failed", "timeout"):
            res["peer_timed_out"] = late
            res["verdict"] = "peer-timed-out"
        out.append(res)
    return out


def listed_pages(pdf):
    """(qpdf's page count, pikepdf's), None where one cannot tell."""
    try:
        q = subprocess.run(["qpdf", "--show-npages", pdf], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=60)
        qpdf = int(q.stdout.split()[0]) if q.stdout.split() else None
    except (ValueError, subprocess.TimeoutExpired):
        qpdf = None
    try:
        p = subprocess.run(["/usr/bin/python3", "-c", "import pikepdf, sys; "
                            "print(len(pikepdf.open(sys.argv[1]).pages))", pdf],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        pike = int(p.stdout.split()[0]) if p.stdout.split() else None
    except (ValueError, subprocess.TimeoutExpired):
        pike = None
    return qpdf, pike


def drawn_count(prog, work, most):
    n = 0
    while n < most and os.path.exists(prog.target(work, n + 1)):
        n += 1
    return n


def ours_count(render, pdf, limit):
    """Our page count, from lectio-render's answer to a range past any file's end."""
    rc, err = hunt.run([render, pdf, "1-999", "72", "/tmp/none-%d.bmp"], limit)
    if rc == "timeout":
        return None
    words = err.split(" has ")
    try:
        return int(words[1].split()[0]) if len(words) > 1 else None
    except ValueError:
        return None


def judge_structure(seed, work, render, limit):
    """The verdict of a structure seed: its page list against qpdf's and pikepdf's, each page
    against the peers that drew that list."""
    os.makedirs(work, exist_ok=True)
    pdf = os.path.join(work, "s%d.pdf" % seed)
    tags = write_structure(seed, pdf)
    listed = listed_pages(pdf)
    res = {"seed": seed, "tags": sorted(tags), "dpi": 72, "listed": listed}
    mu, gs, ours = programs(pdf, render, 72)
    for prog in (mu, gs):
        edges.draw_all(prog, 8, work, limit)
    counts = {"mutool": drawn_count(mu, work, 8), "gs": drawn_count(gs, work, 8)}
    counts["ours"] = ours_count(render, pdf, limit)
    res["counts"] = counts
    if listed[0] is None or listed[0] != listed[1]:
        res["verdict"] = "peers-disagree"
        return res
    expected = listed[0]
    drawers = [name for name in ("mutool", "gs") if counts[name] == expected]
    if counts["ours"] != expected:
        res["verdict"] = "differ" if drawers else "peers-disagree"
        return res
    if not drawers:
        res["verdict"] = "peers-disagree"
        return res
    late, failed = edges.draw_all(ours, expected, work, limit)
    pages = []
    for i in range(1, expected + 1):
        pics = {name: load(p.target(work, i)) for name, p in (("mutool", mu), ("gs", gs),
                                                                ("ours", ours))}
        if len(drawers) == 2:
            v = page_verdict(pics["mutool"], pics["gs"], pics["ours"],
                             ["timeout"] if i in late else failed.get(i))
        else:  # one peer drew the list: it alone is the judge
            only = pics[drawers[0]]
            v = page_verdict(only, only, pics["ours"], ["timeout"] if i in late else failed.get(i))
        pages.append(v["verdict"])
    res["pages"] = pages
    res["judges"] = drawers
    bad = [v for v in pages if v not in ("agree",)]
    res["verdict"] = bad[0] if bad else "agree"
    return res


QUIET = edges.QUIET


def batch(args, first, dpi, done):
    """The pages of seeds first .. first + len(DPIS) x BATCH - 1 drawn at `dpi` (structure
    seeds each in a file of their own); pictures are removed unless a page is a fault."""
    if args.seeds:
        chosen = args.seeds[first:first + BATCH * len(DPIS)]
    else:
        chosen = range(first, min(first + BATCH * len(DPIS), args.seed + args.pages))
    seeds = [s for s in chosen if dpi_of(s) == dpi and s not in done]
    if not seeds:
        return []
    work = os.path.join(args.out, "w%d-%d" % (first, dpi))
    os.makedirs(work, exist_ok=True)
    lines = []
    for s in [s for s in seeds if is_structure(s)]:
        lines.append(judge_structure(s, os.path.join(work, "s%d" % s), args.render, args.limit))
    plain = [s for s in seeds if not is_structure(s)]
    if plain:
        made = [make_page(s) for s in plain]
        pdf = os.path.join(work, "batch-%d.pdf" % dpi)
        grammar.write_pdf(pdf, [f.page for f in made])
        for f, res in zip(made, judge(pdf, len(made), work, args.render, dpi, args.limit)):
            res.update(seed=f.seed, tags=sorted(f.page.tags()))
            lines.append(res)
    for res in lines:
        if res["verdict"] not in QUIET and any(t in KNOWN for t in res["tags"]):
            res["verdict"] = "differ (known)"
    if all(res["verdict"] in QUIET for res in lines):
        shutil.rmtree(work, ignore_errors=True)
    return lines


def cmd_run(args):
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "results.jsonl")
    done = edges.seeds_done(path) if args.resume else set()
    step = BATCH * len(DPIS)
    firsts = range(0, len(args.seeds), step) if args.seeds else \
        range(args.seed, args.seed + args.pages, step)
    return edges.run_batches(args.jobs, [(batch, (args, f, d, done)) for f in firsts
                                         for d in DPIS], path)


def main():
    ap = edges.arguments(FIRST_SEED, 80, "/tmp/pagegen-features")
    args = ap.parse_args()
    seeds = args.seeds or ([int(args.seed_one)] if args.what == "page" else [args.seed])
    if min(seeds) < FIRST_SEED:
        ap.error("seeds start at %d (lower ones are hunt.py's and edges.py's)" % FIRST_SEED)
    if args.what == "page":
        seed = int(args.seed_one)
        if is_structure(seed):
            write_structure(seed, args.file)
        else:
            grammar.write_pdf(args.file, [make_page(seed).page])
        return 0
    if args.what == "summary":
        edges.summary(os.path.join(args.out, "results.jsonl"), CLASSES)
        return 0
    return edges.faults_status(args, cmd_run(args))


if __name__ == "__main__":
    sys.exit(main())
