"""Seeded random PDF pages from a grammar of content, for judging lectio-render against
mutool and ghostscript (see hunt.py). Each page is built from one seed alone, so a page is
reproducible by its seed, and is a list of top-level items that the hunt may drop one by one
to shrink a page that shows a fault. Every item carries tags naming what it uses; tags that
name faults already known are listed in KNOWN so that the hunt can set those pages aside.
Standard library only; run by /usr/bin/python3."""
import random
import struct
import zlib

W = H = 100  # page side in points; at 72 dpi one point is one pixel

# Tags of faults already filed, with the short words the hunt prints for them.
KNOWN = {
    # mutool draws a picture with a stencil mask as if no soft mask were set; ghostscript
    # masks it, but not after a picture with its own SMask or a tiling fill under the mask
    "stencil-mask-under-smask": "peers: soft mask left off pictures with a stencil mask",
    # ghostscript draws an inline image as if no soft mask were set; the peers meet where
    # mutool errs too (it leaves a soft mask's transfer function off)
    "inline-image-under-smask": "peers: ghostscript leaves soft masks off inline images",
    # mutool gives drawing under a blend mode in an Alpha mask's group no alpha
    "blend-in-alpha-smask": "peers: mutool drops blended drawing in an Alpha mask's group",
    # both peers lay the tiling copies of every use of a form at the first use's phase; the
    # pattern's space is the form's space at each use
    "tiling-in-reused-form": "peers: later uses of a form reuse the first use's tiling",
    # ours: drawing in the colourant None marks nothing, in a soft mask's group too (no
    # shape); both peers give the mask the drawing's shape there
    "none-in-soft-mask": "left: drawing in colourant None gives a soft mask no shape",
    # ours: one whole device pixel, as the PDF rule; both peers an antialiased hairline of
    # about a fifth of a pixel's weight
    "zero-width-stroke": "left: strokes of width 0 drawn one whole pixel wide",
    # ours: each of the two with its own alpha, in one layer through the mask; both peers
    # put the fill alpha on the stroke as well
    "fill-stroke-under-smask-alpha": "left: peers put the fill alpha on a masked B's stroke",
    # a palette index that Decode makes fractional is rounded, as the reader's rule asks;
    # both peers truncate it
    "indexed-fractional-decode": "left: fractional palette indices rounded",
    # the reader strokes a string glyph by glyph, so under a blend mode one glyph's stroke
    # composes over its neighbour's; the peers knock the glyphs of a text object out
    "stroked-text-blended": "left: overlapping glyph strokes compose in a blend mode",
    # ours, as the reader's rule: a palette byte over Lab is scaled to the space's /Range of
    # a and b; both peers take it as byte - 128 whatever the range
    "indexed-lab-range": "peers: palette bytes over Lab ignore the space's a/b /Range",
    # the same for an image's samples in Lab (ghostscript maps them to -128..127, mutool
    # draws such images far brighter than either)
    "lab-image-range": "peers: Lab image samples ignore the space's a/b /Range",
    # the peers agree here only by chance: mutool leaves a soft mask's /TR out, ghostscript
    # wraps its values outside 0..1 round (-0.1 becomes 0.9); ours clips them to 0..1
    "smask-transfer": "peers: mutool ignores a soft mask's /TR, gs wraps it past 0..1",
    # ours, as the reader's rule: a tiling cell starts from black and width 0; both peers
    # start it from the state at the start of the page or form that uses the pattern
    "tiling-cell-inherits-stroke": "left: a tiling cell's strokes start black and 0 wide",
    # mutool clips a tiling cell that its matrix turns or skews only to the device bounds of
    # its box, so what passes the box shows; ghostscript clips it to the box by whole pixels,
    # which at 72 dpi closes gaps between copies narrower than a pixel. The peers meet on
    # such pages by the two; ours agrees with ghostscript's drawing at 288 dpi
    "tiling-turned-cell": "peers: mutool leaves a turned cell's box clip off",
    # mutool blends a mode other than Normal over what was painted in a Separation or DeviceN
    # colour as if over another colour (Screen at 0.7 of 0.141 0.6 0.793 over a 50 % grey spot
    # gives 217 grey); ghostscript and ours blend over the spot's alternate colour. Set
    # where a group blends over the spot colour painted below it
    "blend-over-spot": "peers: mutool blends over Separation and DeviceN colours wrongly",
}
STROKED_TEXT = {"text-mode1", "text-mode2", "text-mode5", "text-mode6"}

FONTS = ["Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
         "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Courier",
         "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"]
HSL_BLENDS = {"blend-Hue", "blend-Saturation", "blend-Color", "blend-Luminosity"}
BLENDS = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge",
          "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion", "Hue",
          "Saturation", "Color", "Luminosity"]
SPACES = {"DeviceGray": 1, "DeviceRGB": 3, "DeviceCMYK": 4}
# The peers turn CMYK into RGB differently (ghostscript through ICC profiles, mutool here
# without), so pages in CMYK would only show the peers disagreeing.
PAINT_SPACES = ["DeviceGray", "DeviceRGB"]


def num(v):
    """A PDF real with at most three decimals, without an exponent."""
    if isinstance(v, int):
        return str(v)
    text = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def arr(values):
    return "[" + " ".join(num(v) for v in values) + "]"


class Bits:
    """Packs values most significant bit first, as mesh shadings and samples store them."""

    def __init__(self):
        self.acc, self.n, self.out = 0, 0, bytearray()

    def put(self, value, bits):
        self.acc = (self.acc << bits) | (value & ((1 << bits) - 1))
        self.n += bits
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 255)
            self.acc &= (1 << self.n) - 1

    def align(self):
        if self.n:
            self.put(0, 8 - self.n)
        return bytes(self.out)


class Page:
    """One page: objects numbered locally ("@N@" stands for object N, "@R@" for the shared
    resource dictionary), resources by kind, and the top-level items of the content."""

    def __init__(self, seed):
        self.seed = seed
        self.rng = random.Random(seed)
        self.objs = []
        self.res = {k: {} for k in ("Font", "XObject", "Pattern", "Shading", "ExtGState",
                                    "ColorSpace")}
        self.items = []  # (content, tags)
        self.box = (W, H)  # the MediaBox's width and height in points
        self.prefix = ""  # content before the items (a page's own scale)
        self.media = None  # the MediaBox when it does not start at the origin
        self.extra = ""  # more entries of the page dictionary

    def obj(self, text, stream=None):
        self.objs.append((text, stream))
        return "@%d@" % (len(self.objs) - 1)

    def name(self, kind, prefix, value):
        n = "%s%d" % (prefix, len(self.res[kind]))
        self.res[kind][n] = value
        return n

    def resources(self):
        parts = []
        for kind, entries in self.res.items():
            if entries:
                parts.append("/%s << %s >>" % (kind, " ".join(
                    "/%s %s" % (k, v) for k, v in entries.items())))
        return "<< " + " ".join(parts) + " >>"

    def content(self, keep=None):
        return self.prefix + "\n".join(c for i, (c, _) in enumerate(self.items)
                         if keep is None or i in keep)

    def tags(self, keep=None):
        out = set()
        for i, (_, t) in enumerate(self.items):
            if keep is None or i in keep:
                out |= t
        return out


def write_pdf(path, pages, keeps=None, damage=None):
    """Writes the pages (each with its own objects) as one file; `keeps` gives, per page,
    the indices of the items kept (None: all). `damage`, when given, may change the list of
    objects (text, stream data) before the file is laid out (damage.py)."""
    objs = [None, None]  # catalog 1, pages 2
    kids = []
    for p_index, page in enumerate(pages):
        keep = None if keeps is None else keeps[p_index]
        base = len(objs) + 1
        # resources, content, page, then the page's own objects
        local = base + 3

        def fix(text):
            text = text.replace("@R@", "%d 0 R" % base)
            for i in range(len(page.objs) - 1, -1, -1):
                text = text.replace("@%d@" % i, "%d 0 R" % (local + i))
            return text
        objs.append((fix(page.resources()), None))
        data = page.content(keep).encode("latin-1")
        objs.append(("<< /Length %d >>" % len(data), data))
        media = page.media or [0, 0, page.box[0], page.box[1]]
        objs.append(("<< /Type /Page /Parent 2 0 R /MediaBox %s /Resources %d 0 R "
                     "/Contents %d 0 R%s >>" % (arr(media), base, base + 1, page.extra), None))
        kids.append(base + 2)
        for text, stream in page.objs:
            if stream is not None:
                text = "<< %s /Length %d >>" % (text, len(stream))
            objs.append((fix(text), stream))
    objs[0] = ("<< /Type /Catalog /Pages 2 0 R >>", None)
    objs[1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % k for k in kids), len(kids)), None)
    if damage:
        damage(objs)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, (text, stream) in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + text.encode("latin-1")
        if stream is not None:
            out += b"\nstream\n" + stream + b"\nendstream"
        out += b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


class Gen:
    """The grammar. Each item method returns (content, tags)."""

    def __init__(self, page):
        self.p = page
        self.r = page.rng
        self.used = set()  # tags of pieces (colour spaces) that the current item used

    # ---- small pieces -------------------------------------------------------------
    def coord(self, lo=-10, hi=110):
        return self.r.uniform(lo, hi)

    def colour(self, stroke=False):
        r = self.r
        if r.random() < .2:
            return self.space_colour(stroke)
        kind = r.choice(["rgb", "rgb", "gray"])
        if kind == "rgb":
            return "%s %s %s %s" % (num(r.random()), num(r.random()), num(r.random()),
                                    "RG" if stroke else "rg")
        if kind == "gray":
            return "%s %s" % (num(r.random()), "G" if stroke else "g")
        return "%s %s" % (" ".join(num(r.random()) for _ in range(4)), "K" if stroke else "k")

    def path(self):
        r = self.r
        kind = r.choice(["rect", "poly", "curve", "star", "rects"])
        if kind == "rect":
            return "%s %s %s %s re" % (num(self.coord()), num(self.coord()),
                                       num(r.uniform(-60, 80)), num(r.uniform(-60, 80)))
        if kind == "rects":
            return " ".join("%s %s %s %s re" % (num(self.coord()), num(self.coord()),
                                                num(r.uniform(5, 50)), num(r.uniform(5, 50)))
                            for _ in range(r.randint(2, 3)))
        if kind == "poly":
            pts = [(self.coord(), self.coord()) for _ in range(r.randint(3, 6))]
            return "%s %s m " % (num(pts[0][0]), num(pts[0][1])) + " ".join(
                "%s %s l" % (num(x), num(y)) for x, y in pts[1:]) + (" h" if r.random() < .7 else "")
        if kind == "star":
            cx, cy, rad = self.coord(20, 80), self.coord(20, 80), r.uniform(15, 50)
            import math
            pts = [(cx + rad * math.cos(math.pi / 2 + i * 4 * math.pi / 5),
                    cy + rad * math.sin(math.pi / 2 + i * 4 * math.pi / 5)) for i in range(5)]
            return "%s %s m " % (num(pts[0][0]), num(pts[0][1])) + " ".join(
                "%s %s l" % (num(x), num(y)) for x, y in pts[1:]) + " h"
        segs = "%s %s m" % (num(self.coord()), num(self.coord()))
        for _ in range(r.randint(1, 3)):
            op = r.choice(["c", "c", "v", "y"])
            segs += " " + " ".join(num(self.coord()) for _ in range(6 if op == "c" else 4)) + " " + op
        return segs + (" h" if r.random() < .6 else "")

    def matrix(self, scale=1.0):
        r = self.r
        kind = r.choice(["move", "scale", "rotate", "skew", "flip"])
        import math
        if kind == "move":
            m = [1, 0, 0, 1, r.uniform(-30, 30), r.uniform(-30, 30)]
        elif kind == "scale":
            m = [r.uniform(0.3, 1.5), 0, 0, r.uniform(0.3, 1.5), r.uniform(-10, 40),
                 r.uniform(-10, 40)]
        elif kind == "rotate":
            a = r.uniform(-math.pi, math.pi)
            c, s = math.cos(a), math.sin(a)
            m = [c, s, -s, c, 50 - 50 * c + 50 * s, 50 - 50 * s - 50 * c]
        elif kind == "skew":
            m = [1, r.uniform(-0.5, 0.5), r.uniform(-0.5, 0.5), 1, r.uniform(-10, 10), 0]
        else:
            m = [-1, 0, 0, 1, 100, 0] if r.random() < .5 else [1, 0, 0, -1, 0, 100]
        m = [v * scale if i < 4 else v for i, v in enumerate(m)]
        return m

    def cm(self):
        return " ".join(num(v) for v in self.matrix()) + " cm"

    def state(self):
        """Line-state operators."""
        r = self.r
        ops = []
        if r.random() < .7:
            ops.append("%s w" % num(r.choice([0, 0.5, 1, 2, 4, 8, r.uniform(0, 12)])))
        if r.random() < .5:
            ops.append("%d j" % r.randint(0, 2))
        if r.random() < .5:
            ops.append("%d J" % r.randint(0, 2))
        if r.random() < .3:
            ops.append("%s M" % num(r.choice([1, 1.5, 2, 10, r.uniform(1, 5)])))
        if r.random() < .4:
            dash = [r.choice([0, 1, 2, 3, 5, 8]) for _ in range(r.randint(1, 4))]
            if sum(dash) == 0:
                dash[0] = 2
            ops.append("%s %s d" % (arr(dash), num(r.uniform(0, 10))))
        return " ".join(ops)

    # ---- functions ----------------------------------------------------------------
    def fn_exp(self, n_out, domain=(0, 1)):
        r = self.r
        return "<< /FunctionType 2 /Domain %s /C0 %s /C1 %s /N %s >>" % (
            arr(domain), arr([r.random() for _ in range(n_out)]),
            arr([r.random() for _ in range(n_out)]), num(r.choice([1, 1, 2, 0.5, 3])))

    def fn_sampled(self, n_in, n_out, domain):
        r = self.r
        size = [r.randint(2, 5) for _ in range(n_in)]
        bps = r.choice([8, 8, 16, 4])
        count = 1
        for s in size:
            count *= s
        bits = Bits()
        for _ in range(count * n_out):
            bits.put(r.randint(0, (1 << bps) - 1), bps)
        extra = ""
        if r.random() < .3:
            extra = " /Decode %s" % arr([v for _ in range(n_out) for v in
                                         (r.random(), r.random())])
        if r.random() < .3:
            extra += " /Encode %s" % arr([v for s in size for v in
                                          ((s - 1, 0) if r.random() < .5 else (0, s - 1))])
        return self.p.obj("/FunctionType 0 /Domain %s /Range %s /Size %s /BitsPerSample %d%s"
                          % (arr(domain), arr([0, 1] * n_out), arr(size), bps, extra),
                          bits.align())

    def fn_stitch(self, n_out, domain):
        r = self.r
        k = r.randint(2, 3)
        lo, hi = domain
        bounds = sorted(r.uniform(lo, hi) for _ in range(k - 1))
        enc = []
        for _ in range(k):
            enc += [0, 1] if r.random() < .6 else [1, 0]
        return "<< /FunctionType 3 /Domain %s /Functions [%s] /Bounds %s /Encode %s >>" % (
            arr(domain), " ".join(self.fn_exp(n_out) for _ in range(k)), arr(bounds),
            arr(enc))

    def fn_calc(self, n_in, n_out, domain):
        r = self.r
        prog = []
        for k in range(n_out):
            depth = n_in + k
            i = r.randrange(n_in)
            pick = "%d index" % (depth - 1 - i)
            form = r.randint(0, 4)
            if form == 0:
                prog.append("%s %s mul %s add" % (pick, num(r.uniform(-2, 2)), num(r.random())))
            elif form == 1 and n_in == 2:
                prog.append("%d index %d index mul" % (depth - 1, depth - 1))
                prog[-1] = "%d index %d index mul" % (depth - 1, depth - 1)
            elif form == 2:
                prog.append("%s 360 mul sin 1 add 2 div" % pick)
            elif form == 3:
                prog.append("%s %s gt { %s } { %s } ifelse" % (
                    pick, num(r.random()), num(r.random()), num(r.random())))
            else:
                prog.append("%s abs sqrt" % pick)
        prog.append("%d %d roll" % (n_in + n_out, n_out))
        prog += ["pop"] * n_in
        text = "{ " + " ".join(prog) + " }"
        return self.p.obj("/FunctionType 4 /Domain %s /Range %s" % (
            arr(domain), arr([0, 1] * n_out)), text.encode())

    def function(self, n_in, n_out, domain):
        """A function or an array of n_out one-output functions."""
        r = self.r
        if r.random() < .25 and n_out > 1:
            return "[" + " ".join(self.function_one(n_in, 1, domain) for _ in range(n_out)) + "]"
        return self.function_one(n_in, n_out, domain)

    def function_one(self, n_in, n_out, domain):
        r = self.r
        if n_in == 2:
            return r.choice([self.fn_calc, self.fn_sampled])(2, n_out, domain)
        kind = r.randint(0, 3)
        if kind == 0:
            return self.fn_exp(n_out, domain)
        if kind == 1:
            return self.fn_stitch(n_out, domain)
        if kind == 2:
            return self.fn_sampled(1, n_out, domain)
        return self.fn_calc(1, n_out, domain)

    # ---- colour spaces --------------------------------------------------------------
    def tint_function(self, n_in, n_out):
        """A tint transform of type 0, 2 (one input) or 4 onto [0 1] outputs."""
        r = self.r
        domain = [0, 1] * n_in
        kinds = [0, 4] + ([2, 2] if n_in == 1 else [])
        kind = r.choice(kinds)
        self.used.add("tint-fn%d" % kind)
        if kind == 2:
            # tint 0 is no ink: the alternate's white
            white = [1.0] * n_out
            return "<< /FunctionType 2 /Domain [0 1] /C0 %s /C1 %s /N %s >>" % (
                arr(white), arr([r.random() for _ in range(n_out)]),
                num(r.choice([1, 1, 2, 0.5])))
        if kind == 0:
            return self.fn_sampled(n_in, n_out, domain)
        return self.fn_calc(n_in, n_out, domain)

    def special_space(self, allow_lab=True):
        """A colour space beyond the device ones: (PDF object, component ranges, tag)."""
        r = self.r
        kinds = ["ICCBased", "CalGray", "CalRGB", "Separation", "Separation", "DeviceN",
                 "DeviceN"] + (["Lab"] if allow_lab else [])
        kind = r.choice(kinds)
        d65 = "[0.9505 1 1.089]"
        if kind == "ICCBased":
            n = r.choice([1, 3])
            alt = ""
            if r.random() < .5:
                alt = " /Alternate /%s" % ("DeviceGray" if n == 1 else "DeviceRGB")
            ref = self.p.obj("/N %d%s" % (n, alt), icc_profile(n))
            return "[/ICCBased %s]" % ref, [(0, 1)] * n, "cs-ICCBased-N%d" % n
        if kind == "CalGray":
            return "[/CalGray << /WhitePoint %s /Gamma %s >>]" % (
                d65, num(r.choice([1, 1.8, 2.2]))), [(0, 1)], "cs-CalGray"
        if kind == "CalRGB":
            g = num(r.choice([1, 1.8, 2.2]))
            return "[/CalRGB << /WhitePoint %s /Gamma [%s %s %s] /Matrix [0.4124 0.2126 " \
                   "0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]" % (d65, g, g, g), \
                [(0, 1)] * 3, "cs-CalRGB"
        if kind == "Lab":
            lim = r.choice([100, 128, 60])
            white = d65 if r.random() < .5 else "[0.9642 1 0.8249]"
            return "[/Lab << /WhitePoint %s /Range [%d %d %d %d] >>]" % (
                white, -lim, lim, -lim, lim), [(0, 100), (-lim, lim), (-lim, lim)], "cs-Lab"
        alt = r.choice(["DeviceRGB", "DeviceRGB", "DeviceGray"])
        if kind == "Separation":
            name = r.choice(["Spot", "Orange", "Varnish", "None"])
            tag = "cs-Separation-None" if name == "None" else "cs-Separation"
            return "[/Separation /%s /%s %s]" % (name, alt, self.tint_function(1, SPACES[alt])), \
                [(0, 1)], tag
        count = r.randint(2, 3)
        names = " ".join("/Ink%d" % i for i in range(count))
        return "[/DeviceN [%s] /%s %s]" % (names, alt, self.tint_function(count, SPACES[alt])), \
            [(0, 1)] * count, "cs-DeviceN"

    def space_colour(self, stroke):
        """A colour set through `cs`/`scn` in a space beyond the device ones."""
        r = self.r
        space, ranges, tag = self.special_space()
        self.used.add(tag)
        name = self.p.name("ColorSpace", "CS", space)
        if tag == "cs-Lab":
            # a colour inside the RGB gamut: how colours outside it are brought in differs
            values = " ".join(num(v) for v in lab_of_rgb([r.uniform(.05, .95) for _ in "rgb"]))
        else:
            values = " ".join(num(r.uniform(lo, hi)) for lo, hi in ranges)
        return "/%s %s %s %s" % (name, "CS" if stroke else "cs", values,
                                 "SCN" if stroke else "scn")

    # ---- shadings -----------------------------------------------------------------
    def shading(self):
        """A shading object reference and its tags."""
        r = self.r
        stype = r.randint(1, 7)
        tags = {"shading%d" % stype}
        if r.random() < .2:
            space, ranges, tag = self.special_space(allow_lab=False)
            n = len(ranges)
            tags.add(tag)
        else:
            name = r.choice(["DeviceRGB", "DeviceRGB", "DeviceGray"])
            space, n = "/" + name, SPACES[name]
        common = "/ShadingType %d /ColorSpace %s" % (stype, space)
        if r.random() < .2:
            common += " /BBox %s" % arr([r.uniform(0, 50), r.uniform(0, 50),
                                         r.uniform(50, 100), r.uniform(50, 100)])
            tags.add("shading-bbox")
        if r.random() < .2:
            common += " /AntiAlias true"
        if stype == 1:
            dom = [r.uniform(-1, 0.5), r.uniform(0.6, 2), r.uniform(-1, 0.5), r.uniform(0.6, 2)]
            m = [r.uniform(20, 60), 0, 0, r.uniform(20, 60), r.uniform(0, 40), r.uniform(0, 40)]
            if r.random() < .3:
                m[1], m[2] = r.uniform(-10, 10), r.uniform(-10, 10)
            text = "<< %s /Domain %s /Matrix %s /Function %s >>" % (
                common, arr(dom), arr(m), self.function(2, n, [dom[0], dom[1], dom[2], dom[3]]))
            return self.p.obj(text), tags, (dom, m)
        if stype in (2, 3):
            d0, d1 = (0, 1) if r.random() < .5 else (r.uniform(-1, 0.5), r.uniform(0.6, 2))
            if stype == 2:
                coords = [self.coord(), self.coord(), self.coord(), self.coord()]
            else:
                coords = [self.coord(20, 80), self.coord(20, 80), r.uniform(0, 30),
                          self.coord(20, 80), self.coord(20, 80), r.uniform(0, 60)]
                if r.random() < .3:
                    coords[3:5] = coords[0:2]
                    tags.add("radial-concentric")
            ext = [r.random() < .5, r.random() < .5]
            if ext != [False, False]:
                tags.add("extend")
            text = "<< %s /Coords %s /Domain %s /Extend [%s] /Function %s >>" % (
                common, arr(coords), arr([d0, d1]), " ".join("true" if e else "false" for e in ext),
                self.function(1, n, [d0, d1]))
            return self.p.obj(text), tags, None
        return self.mesh(stype, space, n, common, tags), tags, None

    def mesh(self, stype, space, n, common, tags):
        r = self.r
        bpc_coord = r.choice([8, 16, 32])
        bpc_comp = r.choice([8, 16])
        use_fn = r.random() < .35
        ncomp = 1 if use_fn else n
        decode = [-10, 110, -10, 110] + [0, 1] * ncomp
        extra = ""
        if use_fn:
            extra = " /Function %s" % self.function(1, n, [0, 1])
            tags.add("mesh-function")
        bits = Bits()
        cmax, kmax = (1 << bpc_coord) - 1, (1 << bpc_comp) - 1

        def point():
            bits.put(self.r.randint(0, cmax), bpc_coord)
            bits.put(self.r.randint(0, cmax), bpc_coord)

        def colour():
            for _ in range(ncomp):
                bits.put(self.r.randint(0, kmax), bpc_comp)
        if stype == 4:
            count = r.randint(3, 9)
            for i in range(count):
                bits.put(0 if i < 3 else r.randint(0, 2), 8)
                point()
                colour()
            extra += " /BitsPerFlag 8"
        elif stype == 5:
            per_row = r.randint(2, 4)
            for _ in range(per_row * r.randint(2, 4)):
                point()
                colour()
            extra += " /VerticesPerRow %d" % per_row
        else:
            for i in range(r.randint(1, 3)):
                flag = 0 if i == 0 else r.randint(0, 3)
                bits.put(flag, 8)
                pts = (12 if stype == 6 else 16) - (0 if flag == 0 else 4)
                for _ in range(pts):
                    point()
                for _ in range(4 if flag == 0 else 2):
                    colour()
            extra += " /BitsPerFlag 8"
        return self.p.obj("%s /BitsPerCoordinate %d /BitsPerComponent %d /Decode %s%s" % (
            common, bpc_coord, bpc_comp, arr(decode), extra), bits.align())

    # ---- items --------------------------------------------------------------------
    def item(self, depth):
        r = self.r
        makers = [self.fill, self.fill, self.stroke, self.text, self.image, self.inline_image,
                  self.shade, self.pattern_fill, self.transparency]
        if depth > 0:
            makers += [self.clip_block, self.clip_block, self.save_block, self.form,
                       self.form, self.type3_text, self.soft_mask, self.group]
        outer, self.used = self.used, set()
        content, tags = r.choice(makers)(depth)
        tags = tags | self.used
        self.used = outer | tags
        return content, tags

    def items(self, depth, count):
        parts, tags = [], set()
        for _ in range(count):
            c, t = self.item(depth)
            parts.append(c)
            tags |= t
        return "\n".join(parts), tags

    def fill(self, depth):
        op = self.r.choice(["f", "f*", "B", "B*", "b", "b*"])
        fill, stroke, state = self.colour(), self.colour(True), self.state()
        tags = hairline(state)  # strokes after it keep the width
        return "%s %s %s %s %s" % (fill, stroke, state, self.path(), op), tags | {"fill-" + op}

    def stroke(self, depth):
        op = self.r.choice(["S", "s"])
        stroke, state = self.colour(True), self.state()
        return "%s %s %s %s" % (stroke, state, self.path(), op), hairline(state) | {"stroke"}

    def clip_block(self, depth):
        r = self.r
        rule = r.choice(["W", "W*"])
        inner, tags = self.items(depth - 1, r.randint(1, 3))
        pre = self.cm() + " " if r.random() < .3 else ""
        return "q %s%s %s n\n%s\nQ" % (pre, self.path(), rule, inner), tags | {"clip-" + rule}

    def save_block(self, depth):
        r = self.r
        inner, tags = self.items(depth - 1, r.randint(1, 3))
        kind = r.random()
        if kind < .15:
            return "q %s\n%s" % (self.cm(), inner), tags | {"unbalanced-q"}
        if kind < .3:
            return "%s\nQ" % inner, tags | {"extra-Q"}
        return "q %s\n%s\nQ" % (self.cm(), inner), tags | {"cm"}

    def font(self):
        f = self.r.choice(FONTS)
        enc = "" if f in ("Symbol", "ZapfDingbats") or self.r.random() < .5 else \
            " /Encoding /WinAnsiEncoding"
        return self.p.name("Font", "F", self.p.obj(
            "<< /Type /Font /Subtype /Type1 /BaseFont /%s%s >>" % (f, enc)))

    def text_object(self, mode, font=None):
        r = self.r
        words = "".join(r.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,")
                        for _ in range(r.randint(1, 8)))
        ops = ["BT", "/%s %s Tf" % (font or self.font(), num(r.choice([8, 12, 18, 30, 48])))]
        ops.append("%d Tr" % mode)
        if r.random() < .3:
            ops.append("%s Ts" % num(r.uniform(-8, 8)))
        if r.random() < .2:
            ops.append("%s Tc" % num(r.uniform(-1, 3)))
        if r.random() < .2:
            ops.append("%s Tw" % num(r.uniform(-2, 6)))
        if r.random() < .2:
            ops.append("%s Tz" % num(r.uniform(50, 150)))
        if r.random() < .2:
            ops.append("%s Tm" % " ".join(num(v) for v in self.matrix()))
        ops.append("%s %s Td" % (num(self.coord(0, 60)), num(self.coord(10, 90))))
        ops.append("(%s) Tj" % words)
        if r.random() < .3:
            ops.append("%s TL T* [(%s) %d (%s)] TJ" % (num(r.uniform(5, 20)), words[:3],
                                                        r.randint(-300, 600), words[3:]))
        ops.append("ET")
        return " ".join(ops)

    def text(self, depth):
        r = self.r
        mode = r.randint(0, 7)
        tags = {"text-mode%d" % mode}
        fill, stroke, state = self.colour(), self.colour(True), self.state()
        pre = "%s %s %s" % (fill, stroke, state)
        tags |= hairline(state)
        if mode < 4:
            return pre + " " + self.text_object(mode), tags
        # clip modes: one or more text objects, then something painted through the clip
        objects = [self.text_object(mode)]
        if r.random() < .4:
            objects.append(self.text_object(r.randint(4, 7)))
            tags.add("text-clip-two-objects")
        after, t2 = self.items(0, r.randint(1, 2))
        return "q %s %s\n%s\nQ" % (pre, " ".join(objects), after), tags | t2 | {"text-clip"}

    # images
    def samples(self, w, h, ncomp, bpc, pattern):
        return samples(self.r, w, h, ncomp, bpc, pattern)

    def image_dict(self, allow_masks=True):
        r = self.r
        w, h = r.randint(1, 12), r.randint(1, 12)
        bpc = r.choice([1, 2, 4, 8, 16])
        tags = {"image-bpc%d" % bpc}
        if r.random() < .2 and bpc <= 8:
            hival = min((1 << bpc) - 1, r.randint(1, 15))
            base, base_n = "/DeviceRGB", 3
            if r.random() < .25:
                base, ranges, tag = self.special_space()
                base_n = len(ranges)
                tags.add(tag)
                if tag == "cs-Lab" and ranges[1] != (-128, 128):
                    tags.add("indexed-lab-range")
            lut = bytes(r.randint(0, 255) for _ in range(base_n * (hival + 1)))
            space = "[/Indexed %s %d <%s>]" % (base, hival, lut.hex())
            ncomp, ranges = 1, [(0, (1 << bpc) - 1)]
            tags.add("image-indexed")
        elif r.random() < .2:
            space, ranges, tag = self.special_space()
            ncomp = len(ranges)
            tags.add(tag)
            if tag == "cs-Lab" and ranges[1] != (-128, 128):
                tags.add("lab-image-range")
        else:
            sname = r.choice(PAINT_SPACES)
            space, ncomp, ranges = "/" + sname, SPACES[sname], [(0, 1)] * SPACES[sname]
        data = self.samples(w, h, ncomp, bpc, r.choice(["noise", "ramp", "checker"]))
        text = "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s " \
               "/BitsPerComponent %d" % (w, h, space, bpc)
        if r.random() < .3:
            dec = []
            for lo, hi in ranges:
                if r.random() < .5:
                    dec += [hi, lo]
                else:
                    dec += [r.uniform(lo, hi), r.uniform(lo, hi)]
                    if "image-indexed" in tags:
                        tags.add("indexed-fractional-decode")
            text += " /Decode %s" % arr(dec)
            tags.add("image-decode")
        if r.random() < .3:
            text += " /Interpolate true"
            tags.add("image-interpolate")
        if allow_masks:
            m = r.random()
            if m < .2:
                maxv = (1 << bpc) - 1
                key = []
                for _ in range(ncomp):
                    a = r.randint(0, maxv)
                    key += [a, min(maxv, a + r.randint(0, maxv // 3 + 1))]
                text += " /Mask %s" % arr(key)
                tags.add("colour-key-16bit" if bpc == 16 else "colour-key")
            elif m < .35:
                mw, mh = r.randint(1, 12), r.randint(1, 12)
                mask = self.samples(mw, mh, 1, 1, r.choice(["noise", "checker"]))
                dec = " /Decode [1 0]" if r.random() < .3 else ""
                text += " /Mask %s" % self.p.obj(
                    "/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                    "/BitsPerComponent 1%s" % (mw, mh, dec), mask)
                tags.add("stencil-mask")
            elif m < .55:
                sw, sh = r.randint(1, 12), r.randint(1, 12)
                sbpc = r.choice([8, 8, 4, 16])
                smask = self.samples(sw, sh, 1, sbpc, r.choice(["noise", "ramp"]))
                text += " /SMask %s" % self.p.obj(
                    "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                    "/DeviceGray /BitsPerComponent %d" % (sw, sh, sbpc), smask)
                tags.add("image-smask")
        if r.random() < .3:
            data = zlib.compress(data)
            text += " /Filter /FlateDecode"
        return text, data, tags

    def image_place(self):
        r = self.r
        m = [r.uniform(20, 90), 0, 0, r.uniform(20, 90), r.uniform(-10, 50), r.uniform(-10, 50)]
        if r.random() < .3:
            m[1], m[2] = r.uniform(-30, 30), r.uniform(-30, 30)
        if r.random() < .15:
            m[3], m[5] = -m[3], m[5] + abs(m[3])
        return " ".join(num(v) for v in m) + " cm"

    def image(self, depth):
        r = self.r
        if r.random() < .25:
            w, h = r.randint(1, 16), r.randint(1, 16)
            dec = " /Decode [1 0]" if r.random() < .5 else ""
            interp = " /Interpolate true" if r.random() < .3 else ""
            ref = self.p.obj("/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                             "/BitsPerComponent 1%s%s" % (w, h, dec, interp),
                             self.samples(w, h, 1, 1, r.choice(["noise", "checker"])))
            name = self.p.name("XObject", "Im", ref)
            return "q %s %s /%s Do Q" % (self.colour(), self.image_place(), name), {"image-mask"}
        text, data, tags = self.image_dict()
        name = self.p.name("XObject", "Im", self.p.obj(text, data))
        return "q %s /%s Do Q" % (self.image_place(), name), tags

    def inline_image(self, depth):
        r = self.r
        w, h = r.randint(1, 8), r.randint(1, 8)
        bpc = r.choice([1, 2, 4, 8])
        sname = r.choice(["G", "RGB"])
        ncomp = {"G": 1, "RGB": 3, "CMYK": 4}[sname]
        data = self.samples(w, h, ncomp, bpc, r.choice(["noise", "ramp", "checker"]))
        dec = " /D %s" % arr([1, 0] * ncomp) if r.random() < .3 else ""
        return "q %s BI /W %d /H %d /CS /%s /BPC %d%s /F /AHx ID\n%s>\nEI Q" % (
            self.image_place(), w, h, sname, bpc, dec, data.hex().upper()), \
            {"inline-image", "image-bpc%d" % bpc}

    def shade(self, depth):
        r = self.r
        ref, tags, fn_area = self.shading()
        name = self.p.name("Shading", "Sh", ref)
        clip = ""
        if fn_area is not None:
            dom, m = fn_area
            if r.random() < .5:
                # clipped to the domain's picture: the known Domain fault cannot show
                clip = "%s cm %s %s %s %s re W n %s cm " % (
                    arr(m)[1:-1], num(dom[0]), num(dom[2]), num(dom[1] - dom[0]),
                    num(dom[3] - dom[2]), " ".join(num(v) for v in invert(m)))
            else:
                tags = tags | {"shading1-outside-domain"}
        elif r.random() < .5:
            clip = "%s W n " % self.path()
        move = self.cm() + " " if fn_area is None and r.random() < .3 else ""
        return "q %s%s/%s sh Q" % (clip, move, name), \
            tags | {"sh"}

    def pattern_fill(self, depth):
        r = self.r
        if r.random() < .45:
            ref, tags, fn_area = self.shading()
            if fn_area is not None:
                tags = tags | {"shading1-outside-domain"}
            m = self.matrix() if r.random() < .5 else [1, 0, 0, 1, 0, 0]
            gs = ""
            if r.random() < .2:
                gs = " /ExtGState << /ca 0.6 >>"
            pat = self.p.obj("<< /PatternType 2 /Shading %s /Matrix %s%s >>" % (ref, arr(m), gs))
            name = self.p.name("Pattern", "P", pat)
            return "q /Pattern cs /%s scn %s f Q" % (name, self.path()), tags | {"shading-pattern"}
        coloured = r.random() < .55
        bw, bh = r.uniform(4, 30), r.uniform(4, 30)
        xs, ys = bw * r.choice([1, 1, 0.7, 1.5]), bh * r.choice([1, 1, 0.7, 1.5])
        cell, inherits = [], False
        for _ in range(r.randint(1, 3)):
            x, y = r.uniform(0, bw), r.uniform(0, bh)
            shape = "%s %s %s %s re" % (num(x), num(y), num(r.uniform(1, bw)), num(r.uniform(1, bh)))
            if r.random() < .3:
                shape = "%s %s m %s %s l %s %s l h" % (num(x), num(y), num(bw), num(0),
                                                        num(bw / 2), num(bh))
            op = r.choice(["f", "f", "S"])
            if op == "S" and r.random() < .85:
                shape = "%s w %s" % (num(r.uniform(0.5, 3)), shape)
                if coloured:
                    shape = self.colour(True) + " " + shape
            elif op == "S":
                inherits = True
            cell.append((self.colour() + " " if coloured else "") + shape + " " + op)
        data = " ".join(cell).encode()
        m = self.matrix() if r.random() < .5 else [1, 0, 0, 1, r.uniform(0, 10), r.uniform(0, 10)]
        pat = self.p.obj("/Type /Pattern /PatternType 1 /PaintType %d /TilingType %d /BBox %s "
                         "/XStep %s /YStep %s /Matrix %s /Resources @R@" % (
                             1 if coloured else 2, r.randint(1, 3), arr([0, 0, bw, bh]), num(xs),
                             num(ys), arr(m)), data)
        name = self.p.name("Pattern", "P", pat)
        tags = {"tiling-cell-inherits-stroke"} if inherits else set()
        if m[1] or m[2]:
            tags = tags | {"tiling-turned-cell"}
        if coloured:
            return "q /Pattern cs /%s scn %s f Q" % (name, self.path()), tags | {"tiling-coloured"}
        cs = self.p.name("ColorSpace", "CS", "[/Pattern /DeviceRGB]")
        return "q /%s cs %s %s %s /%s scn %s f Q" % (
            cs, num(r.random()), num(r.random()), num(r.random()), name, self.path()), \
            tags | {"tiling-uncoloured"}

    def ext_gstate(self):
        r = self.r
        parts, tags = [], set()
        if r.random() < .6:
            parts.append("/ca %s" % num(r.uniform(0.2, 1)))
            tags.add("alpha")
        if r.random() < .4:
            parts.append("/CA %s" % num(r.uniform(0.2, 1)))
            tags.add("alpha")
        if r.random() < .5:
            bm = r.choice(BLENDS)
            parts.append("/BM /%s" % bm)
            tags.add("blend-" + bm)
        if r.random() < .2:
            parts.append("/LW %s /LJ %d /D [[%d %d] 0]" % (num(r.uniform(0, 6)), r.randint(0, 2),
                                                           r.randint(1, 6), r.randint(1, 6)))
        return self.p.name("ExtGState", "GS", "<< %s >>" % " ".join(parts)), tags

    def transparency(self, depth):
        name, tags = self.ext_gstate()
        inner, t2 = self.items(0, self.r.randint(1, 2))
        if tags & HSL_BLENDS:
            tags = tags | {"hsl-blend-over-page"}
        if t2 & STROKED_TEXT and any(t.startswith("blend-") and t != "blend-Normal" for t in tags):
            tags = tags | {"stroked-text-blended"}
        return "q /%s gs\n%s\nQ" % (name, inner), tags | t2

    def form_object(self, depth, group=None, bbox=None):
        r = self.r
        inner, tags = self.items(max(0, depth - 1), r.randint(1, 3))
        if r.random() < .1:
            pos = r.choice(["start", "end"])
            inner = "Q\n" + inner if pos == "start" else inner + "\nQ"
            tags = tags | {"unmatched-Q-in-form"}
        if r.random() < .1:
            inner = "q\n" + inner
            tags = tags | {"unclosed-q-in-form"}
        bbox = bbox or [r.uniform(-10, 40), r.uniform(-10, 40), r.uniform(50, 110), r.uniform(50, 110)]
        text = "/Type /XObject /Subtype /Form /BBox %s /Resources @R@" % arr(bbox)
        if r.random() < .4:
            text += " /Matrix %s" % arr(self.matrix())
            tags = tags | {"form-matrix"}
        if group:
            text += " /Group " + group
        return self.p.obj(text, inner.encode("latin-1")), tags

    def form(self, depth):
        r = self.r
        ref, tags = self.form_object(depth)
        name = self.p.name("XObject", "Fm", ref)
        uses = r.randint(1, 3)
        out = []
        for _ in range(uses):
            out.append("q %s /%s Do Q" % (self.cm() if r.random() < .7 else "", name))
        if uses > 1:
            tags = tags | {"form-reused"}
            if tags & {"tiling-coloured", "tiling-uncoloured"}:
                tags = tags | {"tiling-in-reused-form"}
        return "\n".join(out), tags | {"form"}

    def group(self, depth):
        r = self.r
        iso, ko = r.random() < .5, r.random() < .5
        # one draw for the space, as before, so that pages without a grey group stay as they were
        space = r.random()
        grey = .35 <= space < .5
        grp = "<< /S /Transparency /I %s /K %s%s >>" % (
            "true" if iso else "false", "true" if ko else "false",
            " /CS /DeviceRGB" if space < .35 else " /CS /DeviceGray" if grey else "")
        # overlapping shapes with partial alpha show isolation and knockout
        shapes, inner = [], set()
        for _ in range(r.randint(2, 4)):
            gsn, t = self.ext_gstate()
            inner |= t
            shapes.append("q /%s gs %s %s f Q" % (gsn, self.colour(), self.path()))
        bbox = [0, 0, 100, 100]
        text = "/Type /XObject /Subtype /Form /BBox %s /Resources @R@ /Group %s" % (arr(bbox), grp)
        ref = self.p.obj(text, "\n".join(shapes).encode())
        name = self.p.name("XObject", "Fm", ref)
        gsn, tags = self.ext_gstate()
        if ko and not iso:
            tags = tags | {"knockout-non-isolated"}
        if not iso and any(t.startswith("blend-") and t != "blend-Normal" for t in tags):
            tags = tags | {"non-isolated-group-blended"}
        if inner & HSL_BLENDS:
            tags = tags | {"hsl-blend-in-group"}
        # the backdrop's colour, drawn last as before; its space is told apart from the item's
        outer, self.used = self.used, set()
        backdrop = self.colour()
        spot, self.used = self.used, outer | self.used
        seen_below = tags | (set() if iso else inner)
        if spot & {"cs-Separation", "cs-DeviceN"} and any(
                t.startswith("blend-") and t != "blend-Normal" for t in seen_below):
            tags = tags | {"blend-over-spot"}
        return "%s 0 0 100 100 re f\nq /%s gs /%s Do Q" % (backdrop, gsn, name), \
            tags | {"group"} | ({"isolated"} if iso else set()) | ({"knockout"} if ko else set()) \
            | ({"group-grey"} if grey else set())

    def soft_mask(self, depth):
        r = self.r
        kind = r.choice(["Luminosity", "Alpha"])
        if r.random() < .5:
            ref, tags, fn_area = self.shading()
            if fn_area is not None:
                tags = tags | {"shading1-outside-domain"}
            shn = self.p.name("Shading", "Sh", ref)
            content = "/%s sh" % shn
        else:
            content, tags = self.items(0, r.randint(1, 3))
        if "cs-Separation-None" in tags:
            tags = tags | {"none-in-soft-mask"}
        grp = "<< /S /Transparency /CS /DeviceRGB >>" if kind == "Luminosity" else \
            "<< /S /Transparency >>"
        g = self.p.obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources @R@ "
                       "/Group %s" % grp, content.encode("latin-1"))
        bc = ""
        if kind == "Luminosity" and r.random() < .4:
            bc = " /BC [%s %s %s]" % (num(r.random()), num(r.random()), num(r.random()))
        tr = ""
        if r.random() < .3:
            tr = " /TR %s" % self.transfer()
            tags = tags | {"smask-transfer"}
        gsn = self.p.name("ExtGState", "GS", "<< /SMask << /Type /Mask /S /%s /G %s%s%s >> >>" %
                          (kind, g, bc, tr))
        if kind == "Alpha" and any(t.startswith("blend-") and t != "blend-Normal" for t in tags):
            tags = tags | {"blend-in-alpha-smask"}
        inner, t2 = self.items(0, r.randint(1, 3))
        tags = tags | {t + "-under-smask" for t in t2 & {"stencil-mask", "inline-image"}}
        if t2 & {"fill-B", "fill-B*", "fill-b", "fill-b*"}:
            tags = tags | {"fill-stroke-under-smask"}
            if "alpha" in t2:
                tags = tags | {"fill-stroke-under-smask-alpha"}
        return "q /%s gs\n%s\nQ" % (gsn, inner), tags | t2 | {"smask-" + kind}

    def transfer(self):
        """A soft mask's transfer: the identity or a one-in, one-out function."""
        r = self.r
        kind = r.choice(["Identity", "exp", "exp", "sampled", "calc"])
        if kind == "Identity":
            return "/Identity"
        if kind == "exp":
            lo, hi = (0, 1) if r.random() < .5 else (1, 0)
            return "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N %s >>" % (
                num(lo), num(hi), num(r.choice([0.5, 1, 2, 3])))
        if kind == "sampled":
            return self.fn_sampled(1, 1, [0, 1])
        return self.fn_calc(1, 1, [0, 1])

    def type3_text(self, depth):
        r = self.r
        bitmap = r.random() < .25
        tags = {"type3"}
        procs = []
        paints = []  # how each coloured glyph paints
        coloured_glyphs = r.random() < .4
        for i in range(3):
            if bitmap:
                w, h = r.randint(2, 10), r.randint(2, 10)
                data = self.samples(w, h, 1, 1, r.choice(["noise", "checker"]))
                body = "%d 0 0 0 %d %d d1 q %d 0 0 %d 0 0 cm BI /IM true /W %d /H %d /BPC 1 " \
                       "/F /AHx ID\n%s>\nEI Q" % (1000, w * 100, h * 100, w * 100, h * 100, w, h,
                                                 data.hex().upper())
                tags.add("type3-bitmap")
            elif coloured_glyphs:
                colour, shape = self.colour(), glyph_path(r)
                paints.append(r.choice(["f", "f*", "B"]))
                body = "1000 0 d0 %s %s %s" % (colour, shape, paints[-1])
            else:
                body = "1000 0 0 0 1000 1000 d1 %s f" % glyph_path(r)
            if not bitmap and r.random() < .1:
                body += " Q"
                tags.add("unmatched-Q-in-form")
            procs.append(self.p.obj("", body.encode("latin-1")))
        fm = "[0.001 0 0 0.001 0 0]" if r.random() < .7 else "[0.002 0 0.0005 0.001 0 0]"
        font = self.p.obj("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix %s "
                          "/CharProcs << /a %s /b %s /c %s >> /Encoding << /Type /Encoding "
                          "/Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 "
                          "/Widths [1000 800 1200] /Resources @R@ >>" % (fm, *procs))
        fname = self.p.name("Font", "T", font)
        mode = r.choice([0, 0, 1, 2, 3, 7])
        text = "".join(r.choice("abc") for _ in range(r.randint(1, 6)))
        size = r.choice([6, 10, 20, 40])
        body = "%s BT /%s %d Tf %d Tr %s %s Td (%s) Tj ET" % (
            self.colour(), fname, size, mode, num(self.coord(0, 60)), num(self.coord(5, 80)), text)
        if mode == 7:
            after, t2 = self.items(0, 1)
            return "q %s\n%s\nQ" % (body, after), tags | t2 | d0_clip_tags(paints, text)
        return body, tags


def d0_clip_tags(paints, text):
    """Tags of coloured (d0) glyphs shown in mode 7, by how the glyphs shown paint. The peers
    disagree on such glyphs: mutool paints those filled by f or f* not at all and keeps the
    clip as it was, ghostscript paints every glyph and clips what follows to nothing (as we
    do). Not in KNOWN: we side with a peer in each, so only other faults could make such a
    page differ from both."""
    shown = {paints[ord(c) - ord("a")] for c in text if ord(c) - ord("a") < len(paints)}
    tags = {"type3-d0-clip-fill"} if shown & {"f", "f*"} else set()
    return tags | ({"type3-d0-clip-stroke"} if "B" in shown else set())


def hairline(state):
    """The tag of strokes of width 0."""
    return {"zero-width-stroke"} if state == "0 w" or state.startswith("0 w ") else set()


def glyph_path(r):
    pts = [(r.randint(0, 1000), r.randint(0, 1000)) for _ in range(r.randint(3, 6))]
    return "%d %d m " % pts[0] + " ".join("%d %d l" % p for p in pts[1:]) + " h"


def invert(m):
    a, b, c, d, e, f = m
    det = a * d - b * c
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return [ia, ib, ic, id_, -(e * ia + f * ic), -(e * ib + f * id_)]


def lab_of_rgb(rgb):
    """L*, a*, b* (white D65) of an sRGB colour."""
    lin = [v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 for v in rgb]
    m = [(0.4124, 0.3576, 0.1805), (0.2126, 0.7152, 0.0722), (0.0193, 0.1192, 0.9505)]
    xyz = [sum(row[i] * lin[i] for i in range(3)) for row in m]

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t * 841 / 108 + 4 / 29
    fx, fy, fz = (f(v / w) for v, w in zip(xyz, (0.9505, 1.0, 1.089)))
    return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)]


def srgb_curve(count):
    """The sRGB tone curve (encoded value to linear light) sampled at `count` points."""
    out = []
    for i in range(count):
        v = i / (count - 1)
        lin = v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        out.append(int(round(lin * 65535)))
    return out


def icc_profile(ncomp):
    """A small display profile (version 2) with sRGB's primaries and tone curve, of one
    (grey) or three (RGB) components: colours in it are the device colours, so the pages
    judge how the space is read, not colour management."""
    def s15(v):
        return struct.pack(">i", int(round(v * 65536)))

    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)
    curve = srgb_curve(256)
    trc = b"curv\0\0\0\0" + struct.pack(">I", len(curve)) + struct.pack(">%dH" % len(curve),
                                                                           *curve)
    text = b"pagegen"
    desc = b"desc\0\0\0\0" + struct.pack(">I", len(text) + 1) + text + b"\0" + \
        b"\0" * 8 + b"\0" * 3 + b"\0" * 67
    tags = [(b"desc", desc), (b"cprt", b"text\0\0\0\0none\0"),
            (b"wtpt", xyz(0.9642, 1.0, 0.8249))]
    if ncomp == 1:
        tags.append((b"kTRC", trc))
    else:
        tags += [(b"rXYZ", xyz(0.4361, 0.2225, 0.0139)), (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)),
                 (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)), (b"rTRC", trc), (b"gTRC", trc),
                 (b"bTRC", trc)]
    table_end = 128 + 4 + 12 * len(tags)
    entries, body = b"", b""
    for sig, data in tags:
        while (table_end + len(body)) % 4:
            body += b"\0"
        entries += sig + struct.pack(">II", table_end + len(body), len(data))
        body += data
    size = table_end + len(body)
    header = struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntr" + \
        (b"GRAY" if ncomp == 1 else b"RGB ") + b"XYZ " + \
        struct.pack(">6H", 2026, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 28 + \
        s15(0.9642) + s15(1.0) + s15(0.8249) + b"\0" * 48
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + entries + body


def samples(r, w, h, ncomp, bpc, pattern, checker_by_component=False):
    """Rows of samples, each row padded to a byte: noise, ramps (x in even components, y in
    odd ones) or a checker (its phase turned by the component with `checker_by_component`)."""
    bits = Bits()
    maxv = (1 << bpc) - 1
    for y in range(h):
        for x in range(w):
            for c in range(ncomp):
                if pattern == "noise":
                    v = r.randint(0, maxv)
                elif pattern == "ramp":
                    v = (x * maxv) // max(1, w - 1) if c % 2 == 0 else (y * maxv) // max(1, h - 1)
                else:
                    v = maxv if (x + y + (c if checker_by_component else 0)) % 2 else 0
                bits.put(v, bpc)
        bits.align()
    return bytes(bits.out)


def make_page(seed):
    page = Page(seed)
    gen = Gen(page)
    for _ in range(page.rng.randint(1, 4)):
        page.items.append(gen.item(2))
    return page
