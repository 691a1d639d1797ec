#!/usr/bin/python3
"""Seeded pages at the edges of geometry, judged like hunt.py's pages by mutool and
ghostscript, at 72, 300 or 600 dpi:

  edges.py run [--seed S] [--pages N | --seeds A,B,..] [--dpi 72|300|600|mix] [--jobs 2]
               [--out DIR] [--render BIN] [--limit SECONDS] [--resume]
  edges.py summary [--out DIR]            the verdicts of DIR/results.jsonl by class
  edges.py page SEED OUT.pdf [--dpi D]    writes one page (the dpi picks the far distances)

Each page holds one to three items, each of one class (its tag):
  singular   a singular matrix (zero, rank one) before a fill, stroke, text, picture, form
             (by its /Matrix too), pattern fill, shading or clip
  tiny-huge  a matrix scaling by 1e-9 or 1e9 before the same
  far        paths, clips, strokes (wide, dashed), curves, pictures, shadings and patterns
             with coordinates from 2^20 to 2^31 device pixels at the page's resolution
  tiny-glyph text under 8 pixels to the em, skewed, mirrored or stretched, its ink far
             from its origin
  long-run   one Tj of thousands of tiny glyphs, or a column of one-glyph lines, running
             far off the page
and half the pages one more item (from a second generator, so the items above stay those of
earlier runs):
  picture    pictures of odd sizes (1 x 257, 97 x 3 ..), 1 to 16 bits, JPEG with sub-sampled
             chroma, soft masks of other sizes, offsets of a fraction of a pixel, turned,
             mirrored, or moved past 2^23 and back
  group      transparency and knockout groups 8 to 40 deep, or 20 to 300 objects wide
and, from seed SOFT_MASK_SEEDS on, half the pages one more (from a third generator):
  soft-mask  a soft mask (luminosity or alpha, a backdrop, a transfer function) set under a
             singular, tiny, huge or far matrix, its group under another such /Matrix, then
             a fill, stroke, text, picture, pattern, shading or clip drawn through it in the
             space of before (when the matrix can be undone)
Above 72 dpi the page box shrinks (SIDE pixels a side) and the content is scaled to it.
A page is a fault when the peers agree (hunt.py's measure, scaled by the page's pixels) and
we differ from both; crashes, refusals and pages ours cannot draw within --limit seconds are
faults too. A page a peer cannot draw within --limit counts apart ("peer-timed-out"), never
as agreement. Pages whose tags are in KNOWN are counted apart. Batches of one resolution
run at most --jobs at once, in processes; each batch's results are written as it ends and
its pictures removed unless a page is a fault."""
import argparse
import concurrent.futures
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import grammar  # noqa: E402
import hunt  # noqa: E402

TOP = hunt.TOP
BATCH = 20
DPIS = [72, 300, 600]
# Pixels a side of the page at each resolution: above 72 dpi the page box shrinks and the
# content is scaled to fit it (sizes meant in device pixels are kept), so that hostile pages
# cost the peers less.
SIDE = {72: 100, 300: 300, 600: 400}
# Seeds from which pages hold the soft-mask class (earlier seeds keep the pages of earlier
# runs).
SOFT_MASK_SEEDS = 70000
GLYPHS = "HxIo'^.-|"
# Tags of pages where the peers agree by both being wrong, with what they do.
KNOWN = {
    # a tiling pattern whose matrix moves it past 2^30 points (a whole number of steps):
    # both peers draw none of it (their single-precision cells); ours draws the pattern
    "far-7": "peers: no tiling pattern whose origin lies past 2^30 points",
    # coordinates past 2^23 points: the peers' single-precision coordinates lose whole points
    # there (a picture's sample edge, a shape moved out and back, a rectangle's far corner);
    # they agree by both dropping or moving the shape. Ours keeps doubles
    "far-single": "peers: single precision past 2^23 points",
    # ours, by design: a picture drawn smaller than its samples is read reduced, each pixel
    # the mean of the samples it covers; both peers pick one sample per pixel, so samples
    # that alternate (noise, a checker) come out as stripes there and a mean colour here
    "picture-reduced": "left: pictures drawn smaller than their samples are averaged",
    # ours, by design: a JPEG's chroma halved across (4:2:2) or both ways (4:2:0) is widened
    # by repeating its samples (as djpeg -nosmooth); both peers smooth it (djpeg's default),
    # so chroma that changes from sample to sample comes out in steps here, blended there
    "picture-jpeg-chroma-halved": "left: halved JPEG chroma is repeated, not smoothed",
    # an alpha soft mask's transfer function: mutool leaves it out, ghostscript applies it
    # but also takes the backdrop (/BC, for luminosity masks alone) as the mask's alpha;
    # with a backdrop of 1 both hide what the mask shows. Ours applies it, backdrop unread
    "soft-mask-alpha-transfer": "peers: an alpha mask's transfer and backdrop",
    # a space scaled by 1e-9 or 1e9 and then undone by its inverse: both peers move what is
    # drawn after by tens of points (a rectangle at y 40 lands near y 90); ours keeps the
    # space the inverse restores
    "soft-mask-undone-1e9": "peers: a 1e-9 or 1e9 scale undone moves what follows",
}


def num(v):
    """A PDF real without an exponent; tiny values keep their first digits."""
    if isinstance(v, float) and v != 0 and abs(v) < 0.01:
        return ("%.15f" % v).rstrip("0")
    return grammar.num(v)


def matrix(values):
    return " ".join(num(v) for v in values)


class Edges:
    def __init__(self, seed, dpi):
        self.page = grammar.Page(seed)
        self.r = self.page.rng
        self.r2 = grammar.random.Random(seed * 1000003 + 17)
        self.r3 = grammar.random.Random(seed * 1000033 + 29)
        self.dpi = dpi
        side_pt = SIDE[dpi] * 72.0 / dpi
        k = side_pt / grammar.W
        self.px = 72.0 / (dpi * k)  # one device pixel in the content's units
        if k != 1:
            self.page.box = (side_pt, side_pt)
            self.page.prefix = "%s 0 0 %s 0 0 cm\n" % (num(k), num(k))
        font = self.page.obj("<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" %
                             self.r.choice(["Helvetica", "Times-Roman", "Courier-Bold"]))
        self.font = self.page.name("Font", "F", font)

    def colour(self):
        return "%s %s %s rg %s %s %s RG" % tuple(num(self.r.choice([0, 0.2, 0.6])) for _ in range(6))

    # What may be drawn, in the space in force; each answers content.
    def fill(self):
        return "%s %s %s %s re f" % (num(self.r.uniform(-20, 40)), num(self.r.uniform(-20, 40)),
                                     num(self.r.uniform(10, 90)), num(self.r.uniform(10, 90)))

    def stroke(self):
        dash = self.r.choice(["", "[6 4] 0 d", "[3] 1 d"])
        return "%s %s w %s 10 10 m 80 30 l 40 90 80 20 60 70 c S" % (
            dash, num(self.r.choice([0.5, 4, 12])), "1 J" if self.r.random() < 0.5 else "")

    def text(self):
        return "BT /%s %s Tf 5 40 Td (%s) Tj ET" % (
            self.font, num(self.r.choice([12, 30, 60])), "".join(
                self.r.choice(GLYPHS) for _ in range(self.r.randint(1, 6))))

    def picture(self):
        w, h = self.r.randint(1, 5), self.r.randint(1, 5)
        data = "".join("%02X" % self.r.choice([0, 60, 200]) for _ in range(w * h))
        return "q 90 0 0 90 5 5 cm BI /W %d /H %d /CS /G /BPC 8 /F /AHx ID %s> EI Q" % (
            w, h, data)

    def form(self, form_matrix="1 0 0 1 0 0"):
        xo = self.page.obj("/Type /XObject /Subtype /Form /BBox [-50 -50 150 150] /Matrix [%s]"
                           % form_matrix, ("0 0 80 80 re f").encode())
        return "/%s Do" % self.page.name("XObject", "Fm", xo)

    def pattern(self, pattern_matrix="1 0 0 1 0 0"):
        cell = self.page.obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                             "/XStep 10 /YStep 10 /Resources << >> /Matrix [%s]" % pattern_matrix,
                             b"0 0 5 5 re f")
        name = self.page.name("Pattern", "P", cell)
        return "/Pattern cs /%s scn 0 0 90 90 re f" % name

    def shading(self, coords="0 0 100 0"):
        sh = self.page.obj("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [%s] /Function "
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.8] /N 1 >> "
                           "/Extend [true true] >>" % coords)
        return "/%s sh" % self.page.name("Shading", "Sh", sh)

    def clip_then_fill(self):
        return "0 0 30 30 re W n 0 0 100 100 re f"

    def drawing(self):
        return self.r.choice([self.fill, self.stroke, self.text, self.picture, self.form,
                              self.pattern, self.shading, self.clip_then_fill])()

    # The classes.
    def singular(self):
        m = self.r.choice([[0, 0, 0, 0, 0, 0], [1, 0, 0, 0, 0, 0], [1, 1, 1, 1, 0, 0],
                           [0, 0, 0, 0, 40, 40], [2, 4, 1, 2, 10, 10], [0, 3, 0, 5, 20, 20]])
        if self.r.random() < 0.15:
            return "q %s Q" % self.form(matrix(m)), {"singular", "singular-form"}
        if self.r.random() < 0.1:
            return "q %s Q" % self.pattern(matrix(m)), {"singular", "singular-pattern"}
        return "q %s cm %s Q" % (matrix(m), self.drawing()), {"singular"}

    def tiny_huge(self):
        k = self.r.choice([1e-9, 1e-6, 1e6, 1e9])
        m = [k, 0, 0, k * self.r.choice([1, -1]), self.r.uniform(0, 100), self.r.uniform(0, 100)]
        return "q %s cm %s Q" % (matrix(m), self.drawing()), {"tiny-huge"}

    def far_points(self):
        """A distance in the content's units reaching 2^20 to 2^31 device pixels."""
        return 2 ** self.r.uniform(20, 31) * self.px

    def far(self):
        d = self.far_points()
        s = self.r.choice([-1, 1])
        kind = self.r.randrange(9)
        if kind == 0:
            body = "%s %s m %s %s l %s %s l h f" % (
                num(self.r.uniform(0, 100)), num(self.r.uniform(0, 100)), num(s * d),
                num(self.r.uniform(-50, 150)), num(self.r.uniform(0, 100)), num(-s * d))
        elif kind == 1:
            body = "%s %s %s %s re f" % (num(-d), num(self.r.uniform(-d, 50)), num(2 * d),
                                        num(d))
        elif kind == 2:
            body = "%s %s %s %s re W n 0 0 100 100 re f" % (
                num(self.r.uniform(0, 50)), num(self.r.uniform(0, 50)), num(d), num(d))
        elif kind == 3:
            body = "%s w %s %s %s m %s %s l S" % (
                num(self.r.choice([1, 10, 40])), self.r.choice(["", "[10 10] 0 d", "[7 3] 2 d"]),
                num(-d), num(self.r.uniform(0, 100)), num(d), num(self.r.uniform(0, 100)))
        elif kind == 4:
            body = "5 w %s 0 m 30 %s 70 %s %s 100 c S" % (num(-d), num(s * d), num(-s * d),
                                                          num(d))
        elif kind == 5:
            body = "q %s 0 0 %s %s %s cm %s Q" % (
                num(d), num(d), num(-d / 2 + self.r.uniform(-20, 20)),
                num(-d / 2 + self.r.uniform(-20, 20)),
                "BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00C0FF60> EI")
        elif kind == 6:
            body = self.shading("%s 0 %s 0" % (num(-d), num(d)))
        elif kind == 7:
            body = self.pattern("1 0 0 1 %s %s" % (num(s * d), num(-s * d)))
        else:
            body = "q 1 0 0 1 %s %s cm %s %s %s %s re f Q" % (
                num(d), num(-d), num(-d - 10), num(d - 10), num(60), num(60))
        tags = {"far", "far-%d" % kind}
        if d > 2 ** 23:
            tags.add("far-single")
        return "q %s %s Q" % (self.colour(), body), tags

    def tiny_glyph(self):
        em = self.r.uniform(0.5, 8) * self.px  # device pixels to the em
        skew = self.r.choice([0, self.r.uniform(-40, 40), self.r.uniform(-300, 300)])
        a, d = em * self.r.choice([1, -1]), em * self.r.choice([1, 1, -1])
        if self.r.random() < 0.2:
            a, d = a * 0.1, d * 15  # stretched
        tm = [a, 0, skew * em, d, self.r.uniform(10, 90), self.r.uniform(10, 90)]
        text = "".join(self.r.choice(GLYPHS) for _ in range(self.r.randint(1, 8)))
        return "BT /%s 1 Tf %s Tm (%s) Tj ET" % (self.font, matrix(tm), text), {"tiny-glyph"}

    def long_run(self):
        size = self.r.uniform(3, 8) * self.px
        n = self.r.randint(2000, 12000)
        if self.r.random() < 0.5:
            start = -self.r.uniform(0.3, 0.9) * n * size * 0.6
            return "BT /%s %s Tf %s 50 Td (%s) Tj ET" % (
                self.font, num(size), num(start), "".join(
                    self.r.choice(GLYPHS) for _ in range(n))), {"long-run", "long-run-line"}
        lines = n // 2
        start = self.r.uniform(0.3, 0.9) * lines * size
        body = " ".join("(%s) Tj 0 %s Td" % (self.r.choice(GLYPHS), num(-size))
                        for _ in range(lines))
        return "BT /%s %s Tf 50 %s Td %s ET" % (self.font, num(size), num(start), body), \
            {"long-run", "long-run-column"}


    # Pictures and groups draw from a second generator, so that the items of the first five
    # classes stay those of earlier runs for each seed.
    def odd_picture(self):
        r = self.r2
        kind = r.choice(["raw", "raw", "jpeg", "smask"])
        w, h = r.choice([(1, 1), (1, 9), (9, 1), (3, 5), (7, 2), (17, 3), (31, 33), (255, 1),
                         (1, 257), (63, 65), (97, 3), (5, 131)])
        grey = r.random() < 0.4
        ncomp = 1 if grey else 3
        tags = {"picture"}
        mask = (0, 0)  # the soft mask's samples
        if kind == "jpeg":
            sub = r.choice([0, 1, 2])  # 4:4:4, 4:2:2, 4:2:0
            text, data = jpeg(r, w, h, grey, sub)
            tags.add("picture-jpeg-%s" % ("grey" if grey else "sub%d" % sub))
            if not grey and sub:
                tags.add("picture-jpeg-chroma-halved")
        else:
            bpc = r.choice([1, 2, 4, 8, 16])
            data = samples(r, w, h, ncomp, bpc)
            text = "/Width %d /Height %d /ColorSpace /%s /BitsPerComponent %d" % (
                w, h, "DeviceGray" if grey else "DeviceRGB", bpc)
            tags.add("picture-bpc%d" % bpc)
            if r.random() < 0.3:
                text += " /Decode [%s]" % " ".join(["1 0"] * ncomp)
            if kind == "smask":
                sw, sh = r.choice([(1, 1), (2, 3), (w, h), (max(1, w // 2), max(1, h // 3)),
                                   (w * 2 + 1, h + 2)])
                text += " /SMask %s" % self.page.obj(
                    "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                    "/DeviceGray /BitsPerComponent 8" % (sw, sh), samples(r, sw, sh, 1, 8))
                tags.add("picture-smask")
                mask = (sw, sh)
        name = self.page.name("XObject", "Im", self.page.obj(
            "/Type /XObject /Subtype /Image " + text, data))
        # offsets: a fraction of a device pixel, far off the page and back, mirrored, turned
        px = self.px
        a, d = r.uniform(3, 90), r.uniform(3, 90)
        b = c = 0
        if r.random() < 0.3:
            b, c = r.uniform(-40, 40), r.uniform(-40, 40)
        if r.random() < 0.3:
            a = -a
        if r.random() < 0.3:
            d = -d
        e, f = r.uniform(0, 60) + r.choice([0, 0.5, 0.37, 0.999]) * px, \
            r.uniform(0, 60) + r.choice([0, 0.5, 0.61]) * px
        if a < 0:
            e -= a
        if d < 0:
            f -= d
        place = matrix([a, b, c, d, e, f])
        if max(w, mask[0]) * px > math.hypot(a, b) or max(h, mask[1]) * px > math.hypot(c, d):
            tags.add("picture-reduced")
        if r.random() < 0.2:
            far = self.far_points()
            place = "1 0 0 1 %s 0 cm 1 0 0 1 %s 0 cm %s" % (num(far), num(-far), place)
            tags.add("picture-far-offset")
            if far > 2 ** 23:
                tags.add("far-single")
        return "q %s cm /%s Do Q" % (place, name), tags

    def groups(self):
        r = self.r2
        knock = r.random() < 0.5
        tags = {"group", "group-knockout" if knock else "group-transparency"}

        def gstate():
            return self.page.name("ExtGState", "GS", "<< /ca %s /CA %s%s >>" % (
                num(r.choice([0.3, 0.5, 0.8, 1])), num(r.choice([0.5, 1])),
                " /BM /%s" % r.choice(["Multiply", "Screen", "Darken", "Difference"])
                if r.random() < 0.3 else ""))

        def group_form(body, iso, ko):
            return self.page.name("XObject", "Fm", self.page.obj(
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources @R@ /Group "
                "<< /S /Transparency /I %s /K %s >>" % ("true" if iso else "false",
                                                        "true" if ko else "false"),
                body.encode()))

        def shape():
            x, y = r.uniform(0, 80), r.uniform(0, 80)
            return "q /%s gs %s %s %s %s %s re f Q" % (
                gstate(), self.colour(), num(x), num(y), num(r.uniform(5, 40)),
                num(r.uniform(5, 40)))
        if r.random() < 0.5:
            depth = r.randint(8, 40)
            tags.add("group-deep")
            body = shape()
            for _ in range(depth):
                inner = group_form(body, r.random() < 0.5, knock and r.random() < 0.7)
                body = "%s q /%s gs /%s Do Q" % (shape(), gstate(), inner)
        else:
            width = r.randint(20, 300)
            tags.add("group-wide")
            parts = []
            for _ in range(width):
                if r.random() < 0.1:
                    parts.append("/%s Do" % group_form(shape() + " " + shape(), r.random() < 0.5,
                                                       r.random() < 0.5))
                else:
                    parts.append(shape())
            body = " ".join(parts)
        outer = group_form(body, r.random() < 0.5, knock)
        return "0.6 0.8 0.2 rg 10 10 50 50 re f q /%s gs /%s Do Q" % (gstate(), outer), tags


def inverse(m):
    """The inverse of a PDF matrix, or None for a singular one."""
    a, b, c, d, e, f = m
    det = a * d - b * c
    if det == 0 or not math.isfinite(det):
        return None
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return [ia, ib, ic, id_, -(e * ia + f * ic), -(e * ib + f * id_)]


def soft_masked(e):
    """A soft mask set under an extreme matrix, then a drawing through it (Edges `e`)."""
    r = e.r3
    kinds = {"soft-mask-singular": [[0, 0, 0, 0, 0, 0], [1, 0, 0, 0, 0, 0], [1, 1, 1, 1, 0, 0],
                                    [0, 3, 0, 5, 20, 20]],
             "soft-mask-tiny-huge": [[k, 0, 0, k * r.choice([1, -1]), r.uniform(0, 100),
                                      r.uniform(0, 100)] for k in (1e-9, 1e-6, 1e6, 1e9)],
             "soft-mask-far": [[1, 0, 0, 1, e.far_points(), 0], [1, 0, 0, 1, 0, -e.far_points()]],
             "soft-mask-plain": [[1, 0, 0, 1, 0, 0], [0.5, 0.2, -0.2, 0.5, 30, 30]]}
    tags = {"soft-mask"}
    chosen = []
    for _ in range(2):  # the space the mask is set in, and its group's /Matrix
        kind = r.choice(sorted(kinds))
        tags.add(kind)
        chosen.append(r.choice(kinds[kind]))
    ctm, group_matrix = chosen
    # a move past 2^23 points and back: the peers' single-precision matrices keep a residue
    if max(abs(ctm[4]), abs(ctm[5]), abs(group_matrix[4]), abs(group_matrix[5])) > 2 ** 23:
        tags.add("far-single")
    alpha = r.random() < 0.4
    body = " ".join("%s g %s %s %s %s re f" % (
        num(r.choice([0, 0.3, 0.8, 1])), num(r.uniform(-20, 80)), num(r.uniform(-20, 80)),
        num(r.uniform(10, 90)), num(r.uniform(10, 90))) for _ in range(r.randint(1, 3)))
    resources = ""
    if alpha:
        resources = " /Resources << /ExtGState << /A << /ca %s >> >> >>" % num(
            r.choice([0.3, 0.6, 1]))
        body = "/A gs " + body
    group = e.page.obj("/Type /XObject /Subtype /Form /BBox [-50 -50 150 150] /Matrix [%s] "
                       "/Group << /S /Transparency /CS /DeviceGray >>%s" % (
                           matrix(group_matrix), resources), body.encode())
    mask = "/S /%s /G %s" % ("Alpha" if alpha else "Luminosity", group)
    backdrop, transfer = r.random() < 0.3, r.random() < 0.2
    if backdrop:
        mask += " /BC [%s]" % num(r.choice([0.5, 1]))
    if transfer:
        mask += " /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"
    if alpha and transfer:
        tags.add("soft-mask-alpha-transfer")
    gs = e.page.name("ExtGState", "GS", "<< /SMask << %s >> >>" % mask)
    undo = inverse(ctm)
    if undo is not None and (abs(ctm[0]) >= 1e9 or abs(ctm[0]) <= 1e-9):
        tags.add("soft-mask-undone-1e9")
    drawing = r.choice([e.fill, e.stroke, e.text, e.picture, e.pattern, e.shading,
                        e.clip_then_fill])()
    return "q %s cm /%s gs %s%s %s Q" % (
        matrix(ctm), gs, "" if undo is None else matrix(undo) + " cm ", e.colour(),
        drawing), tags


def samples(r, w, h, ncomp, bpc):
    return grammar.samples(r, w, h, ncomp, bpc, r.choice(["noise", "ramp", "checker"]),
                           checker_by_component=True)


def jpeg(r, w, h, grey, sub):
    """A baseline JPEG (Pillow) of w x h, chroma sub-sampled by `sub` (Pillow's numbering)."""
    import io
    from PIL import Image
    mode = "L" if grey else "RGB"
    img = Image.frombytes(mode, (w, h), samples(r, w, h, 1 if grey else 3, 8))
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=r.choice([50, 90]), subsampling=sub)
    return "/Width %d /Height %d /ColorSpace /%s /BitsPerComponent 8 /Filter /DCTDecode" % (
        w, h, "DeviceGray" if grey else "DeviceRGB"), buf.getvalue()


def make_page(seed, dpi):
    e = Edges(seed, dpi)
    makers = [e.singular, e.tiny_huge, e.far, e.tiny_glyph, e.long_run]
    for _ in range(e.r.randint(1, 3)):
        content, tags = e.r.choice(makers)()
        e.page.items.append((content, tags))
    if e.r2.random() < 0.5:
        content, tags = e.r2.choice([e.odd_picture, e.groups])()
        e.page.items.append((content, tags))
    if seed >= SOFT_MASK_SEEDS and e.r3.random() < 0.5:
        e.page.items.append(soft_masked(e))
    return e.page


def dpi_of(args, seed):
    return DPIS[seed % 3] if args.dpi == "mix" else int(args.dpi)


class Program:
    """How one program draws pages first..last of a file into work/NAME-PAGE.EXT."""

    def __init__(self, name, ext, argv_of, numbered_from_one=False):
        self.name, self.ext, self.argv_of = name, ext, argv_of
        # ghostscript numbers its output files from 1 whatever the first page
        self.from_one = numbered_from_one

    def target(self, work, page):
        return os.path.join(work, "%s-%d.%s" % (self.name, page, self.ext))

    def written(self, work, first, page):
        if self.from_one:
            return os.path.join(work, "%s-at%d-%d.%s" % (self.name, first, page - first + 1,
                                                         self.ext))
        return self.target(work, page)

    def pattern(self, work, first):
        if self.from_one:
            return os.path.join(work, "%s-at%d-%%d.%s" % (self.name, first, self.ext))
        return os.path.join(work, "%s-%%d.%s" % (self.name, self.ext))


def draw_all(prog, count, work, limit):
    """Draws pages 1..count in as few runs as it can: a run that spends more than `limit`
    seconds on one page (its file has not appeared) is stopped, that page counts
    as timed out and the next run starts after it. Answers (pages timed out, {page: failure}).
    """
    timed_out, failed = set(), {}
    first = 1
    while first <= count:
        argv = prog.argv_of(first, count, prog.pattern(work, first))
        err = tempfile.TemporaryFile()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err)
        # `page`: the first page whose file has not appeared (each program writes a page's
        # file when it has drawn the page)
        page, since, late = first, time.monotonic(), False
        while True:
            rc = proc.poll()
            while page <= count and os.path.exists(prog.written(work, first, page)):
                page, since = page + 1, time.monotonic()
            if rc is not None:
                break
            if page <= count and time.monotonic() - since > limit:
                proc.kill()
                proc.wait()
                late = True
                break
            time.sleep(0.03)
        last_done = page - 1 if late else count
        for i in range(first, (min(page, count) if late else count) + 1):
            src = prog.written(work, first, i)
            if i > last_done:
                if os.path.exists(src):
                    os.remove(src)
            elif src != prog.target(work, i) and os.path.exists(src):
                os.replace(src, prog.target(work, i))
        if late:
            timed_out.add(page)
            first = page + 1
        elif rc != 0:
            err.seek(0)
            lines = err.read().decode("latin-1", "replace").strip().splitlines()
            failed_run = [str(rc)] + lines[-1:]
            # which page: each page of the run alone (without a time limit of its own beyond
            # `limit`)
            for i in range(first, count + 1):
                r1, e1 = hunt.run(prog.argv_of(i, i, prog.pattern(work, i)), limit)
                if prog.from_one and os.path.exists(prog.written(work, i, i)):
                    os.replace(prog.written(work, i, i), prog.target(work, i))
                if r1 == "timeout":
                    timed_out.add(i)
                elif r1 != 0:
                    failed[i] = [str(r1)] + (e1.strip().splitlines()[-1:] if e1 else
                                             failed_run[1:])
            first = count + 1
        else:
            first = count + 1
        err.close()
    return timed_out, failed


def judge(pdf, count, work, render, dpi, limit):
    r = str(dpi)
    mu = Program("mu", "ppm", lambda a, b, out: [
        "mutool", "draw", "-q", "-r", r, "-A", "8", "-o", out, pdf, "%d-%d" % (a, b)])
    gs = Program("gs", "ppm", lambda a, b, out: [
        g if g != "-r72" else "-r" + r for g in hunt.GS] + [
        "-dFirstPage=%d" % a, "-dLastPage=%d" % b, "-o", out, pdf], numbered_from_one=True)
    ours = Program("ours", "bmp", lambda a, b, out: [render, pdf, "%d-%d" % (a, b), r, out])
    mu_late, _ = draw_all(mu, count, work, limit)
    gs_late, _ = draw_all(gs, count, work, limit)
    ours_late, failed = draw_all(ours, count, work, limit)
    for i in ours_late:
        failed[i] = ["timeout"]
    side = SIDE[dpi]
    scale = (side / 100.0) ** 2
    out = []
    for i in range(1, count + 1):
        pics = [load(p.target(work, i), side) for p in (mu, gs, ours)]
        d = distances(*pics)
        res = {"peers": d[0], "mutool": d[1], "gs": d[2], "dpi": dpi}
        late = [n for n, s in (("mutool", mu_late), ("gs", gs_late)) if i in s]
        if late:
            res["peer_timed_out"] = late
        if i in failed:
            res["ours_failed"] = failed[i]
        res["verdict"] = verdict(res, scale)
        out.append(res)
    return out


def bounds(a):
    """The least and greatest value of each channel within one pixel (hunt.one_way's range)."""
    pad = numpy.pad(a, ((1, 1), (1, 1), (0, 0)), mode="edge")
    h, w = a.shape[0], a.shape[1]
    low, high = a.copy(), a.copy()
    for dy in range(3):
        for dx in range(3):
            s = pad[dy:dy + h, dx:dx + w]
            numpy.minimum(low, s, out=low)
            numpy.maximum(high, s, out=high)
    return low, high


def one_way(a, b_bounds):
    low, high = b_bounds
    outside = numpy.maximum(low - a, a - high).max(axis=2)
    return int((outside > hunt.FUZZ).sum())


def distances(mu, gs, us):
    """hunt.differ of (mutool, gs), (ours, mutool), (ours, gs), each picture's range found
    once."""
    b = [None if x is None else bounds(x) for x in (mu, gs, us)]

    def d(i, j, x, y):
        if x is None or y is None:
            return None
        return max(one_way(x, b[j]), one_way(y, b[i]))
    return d(0, 1, mu, gs), d(2, 0, us, mu), d(2, 1, us, gs)


def load(path, side=None):
    """hunt.load at `side` pixels a side (pages of one batch share one resolution); at its
    own size without `side`."""
    try:
        img = hunt.Image.open(path)
        if img.mode in ("RGBA", "LA", "P"):
            img = img.convert("RGBA")
            white = hunt.Image.new("RGBA", img.size, (255, 255, 255, 255))
            img = hunt.Image.alpha_composite(white, img)
        img = img.convert("RGB")
        if side and img.size != (side, side):
            img = img.resize((side, side), hunt.Image.BOX)
        return hunt.numpy.asarray(img, dtype=hunt.numpy.int16)
    except Exception:
        return None


def verdict(res, scale):
    if "ours_failed" in res:
        return "timeout" if res["ours_failed"][0] == "timeout" else "ours-failed"
    if "peer_timed_out" in res:
        return "peer-timed-out"
    p, m, g = res["peers"], res["mutool"], res["gs"]
    if p is None or p > hunt.PEERS_AGREE * scale:
        return "peers-disagree"
    if m is None or g is None:
        return "ours-missing"
    if min(m, g) > max(hunt.WE_DIFFER * scale, 4 * p):
        return "differ"
    return "agree"


QUIET = ("agree", "peers-disagree", "differ (known)", "peer-timed-out")
CLASSES = ["singular", "tiny-huge", "far", "tiny-glyph", "long-run", "picture", "group",
           "soft-mask"]


def batch(args, first, dpi, done):
    """Judges the pages of seeds first .. first + 3 x BATCH - 1 drawn at `dpi` (those not in
    `done`); the pictures are removed unless a page is a fault."""
    if args.seeds:
        chosen = args.seeds[first:first + BATCH * 3]
    else:
        chosen = range(first, min(first + BATCH * 3, args.seed + args.pages))
    seeds = [s for s in chosen if dpi_of(args, s) == dpi and s not in done]
    if not seeds:
        return []
    work = os.path.join(args.out, "w%d-%d" % (first, dpi))
    os.makedirs(work, exist_ok=True)
    pages = [make_page(s, dpi) for s in seeds]
    pdf = os.path.join(work, "batch-%d.pdf" % dpi)
    grammar.write_pdf(pdf, pages)
    lines = []
    for page, res in zip(pages, judge(pdf, len(pages), work, args.render, dpi, args.limit)):
        res.update(seed=page.seed, tags=sorted(page.tags()))
        if res["verdict"] == "differ" and any(t in KNOWN for t in res["tags"]):
            res["verdict"] = "differ (known)"
        lines.append(res)
    if all(res["verdict"] in QUIET for res in lines):
        shutil.rmtree(work, ignore_errors=True)
    return lines


def cmd_run(args):
    """Writes each batch's lines as it ends, so that a run stopped part way still counts;
    with --resume, seeds already in the results file are left out (a stopped run goes on)."""
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "results.jsonl")
    done = seeds_done(path) if args.resume else set()
    firsts = range(0, len(args.seeds), BATCH * 3) if args.seeds else \
        range(args.seed, args.seed + args.pages, BATCH * 3)
    return run_batches(args.jobs, [(batch, (args, f, d, done)) for f in firsts for d in DPIS],
                       path)


def seeds_done(path):
    """The seeds a results file already holds."""
    if not os.path.exists(path):
        return set()
    return {json.loads(line)["seed"] for line in open(path) if line.strip()}


def run_batches(workers, calls, path):
    """Runs each (function, arguments) in `workers` processes, each answering the result
    lines of a batch; writes them to `path` as each batch ends, prints the pages that are not
    QUIET and answers the count of each verdict."""
    counts = {}
    with open(path, "a") as log, \
            concurrent.futures.ProcessPoolExecutor(workers) as pool:
        futures = [pool.submit(function, *arguments) for function, arguments in calls]
        for fut in concurrent.futures.as_completed(futures):
            for res in fut.result():
                log.write(json.dumps(res) + "\n")
                counts[res["verdict"]] = counts.get(res["verdict"], 0) + 1
                if res["verdict"] not in QUIET:
                    print("seed %d at %d dpi: %s mutool %s gs %s peers %s %s %s" % (
                        res["seed"], res["dpi"], res["verdict"], res.get("mutool"),
                        res.get("gs"), res.get("peers"),
                        res.get("ours_failed", res.get("counts", "")), res["tags"]), flush=True)
            log.flush()
    print("pages %d: %s" % (sum(counts.values()), ", ".join(
        "%s %d" % kv for kv in sorted(counts.items()))))
    return counts


def cmd_summary(args):
    summary(os.path.join(args.out, "results.jsonl"), CLASSES)


def summary(path, classes):
    """The verdicts of a results file by class (a page counts in each class it holds)."""
    rows = {}
    for line in open(path):
        if not line.strip():
            continue
        res = json.loads(line)
        v = res["verdict"]
        for c in classes + ["(all)"]:
            if c == "(all)" or c in res["tags"]:
                row = rows.setdefault(c, {})
                row["pages"] = row.get("pages", 0) + 1
                row[v] = row.get(v, 0) + 1
    cols = ["pages", "agree", "peers-disagree", "peer-timed-out", "differ (known)", "differ",
            "timeout", "ours-failed", "ours-missing"]
    print("| class | " + " | ".join(cols) + " |")
    print("|" + "---|" * (len(cols) + 1))
    for c in classes + ["(all)"]:
        row = rows.get(c, {})
        print("| %s | %s |" % (c, " | ".join(str(row.get(k, 0)) for k in cols)))


def arguments(seed, pages, out):
    """The command line the generators share, with their own defaults."""
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["run", "page", "summary"])
    ap.add_argument("seed_one", nargs="?")
    ap.add_argument("file", nargs="?")
    ap.add_argument("--seed", type=int, default=seed)
    ap.add_argument("--pages", type=int, default=pages)
    ap.add_argument("--seeds", type=lambda v: [int(x) for x in v.split(",")], default=None,
                    help="these seeds (comma-separated) instead of --seed and --pages")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--out", default=out)
    ap.add_argument("--render", default=os.path.join(TOP, "build/rel/lectio/tools/lectio-render"))
    ap.add_argument("--resume", action="store_true",
                    help="leave out the seeds already in DIR/results.jsonl")
    ap.add_argument("--limit", type=float, default=20,
                    help="seconds a program may spend on one page; a peer past it is "
                         "counted as timed out, ours past it is a fault")
    ap.add_argument("--fail-on-fault", action="store_true",
                    help="exit 1 when a page is a fault (for the short seeded test)")
    return ap


def faults_status(args, counts):
    """The exit status of a run: 1 with --fail-on-fault when a page is a fault."""
    faults = sum(v for k, v in counts.items() if k not in QUIET)
    return 1 if args.fail_on_fault and faults else 0


def main():
    ap = arguments(1, 60, "/tmp/pagegen-edges")
    ap.add_argument("--dpi", default="mix")
    args = ap.parse_args()
    if args.what == "page":
        seed = int(args.seed_one)
        grammar.write_pdf(args.file, [make_page(seed, dpi_of(args, seed))])
        return 0
    if args.what == "summary":
        cmd_summary(args)
        return 0
    return faults_status(args, cmd_run(args))


if __name__ == "__main__":
    sys.exit(main())
