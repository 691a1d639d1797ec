#!/usr/bin/python3
"""Seeded pages at the edges of geometry, judged like hunt.py's pages by mutool and
ghostscript, at 72, 300 or 600 dpi:

  edges.py run [--seed S] [--pages N] [--dpi 72|300|600|mix] [--jobs 2] [--out DIR]
               [--render BIN]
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
A page is a fault when the peers agree (hunt.py's measure, scaled by the resolution) and we
differ from both; crashes, hangs and refusals are faults too. Pages whose tags are in KNOWN
(the peers agreeing by both being wrong) are counted apart. Batches of one resolution run
at most --jobs at once."""
import argparse
import concurrent.futures
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import grammar  # noqa: E402
import hunt  # noqa: E402

TOP = hunt.TOP
BATCH = 10
SIDE = grammar.W  # points
DPIS = [72, 300, 600]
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
        self.dpi = dpi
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
        """A distance in points reaching 2^20 to 2^31 device pixels at the page's dpi."""
        return 2 ** self.r.uniform(20, 31) * 72.0 / self.dpi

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
        em = self.r.uniform(0.5, 8) * 72.0 / self.dpi  # device pixels to the em
        skew = self.r.choice([0, self.r.uniform(-40, 40), self.r.uniform(-300, 300)])
        a, d = em * self.r.choice([1, -1]), em * self.r.choice([1, 1, -1])
        if self.r.random() < 0.2:
            a, d = a * 0.1, d * 15  # stretched
        tm = [a, 0, skew * em, d, self.r.uniform(10, 90), self.r.uniform(10, 90)]
        text = "".join(self.r.choice(GLYPHS) for _ in range(self.r.randint(1, 8)))
        return "BT /%s 1 Tf %s Tm (%s) Tj ET" % (self.font, matrix(tm), text), {"tiny-glyph"}

    def long_run(self):
        size = self.r.uniform(3, 8) * 72.0 / self.dpi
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


def make_page(seed, dpi):
    e = Edges(seed, dpi)
    makers = [e.singular, e.tiny_huge, e.far, e.tiny_glyph, e.long_run]
    for _ in range(e.r.randint(1, 3)):
        content, tags = e.r.choice(makers)()
        e.page.items.append((content, tags))
    return e.page


def dpi_of(args, seed):
    return DPIS[seed % 3] if args.dpi == "mix" else int(args.dpi)


def judge(pdf, count, work, render, dpi):
    for f in os.listdir(work):
        if not f.endswith(".pdf"):
            os.remove(os.path.join(work, f))
    r = str(dpi)
    hunt.run(["mutool", "draw", "-q", "-r", r, "-A", "8", "-o", work + "/mu-%d.ppm", pdf],
             120 * count)
    hunt.run([g if g != "-r72" else "-r" + r for g in hunt.GS] + ["-o", work + "/gs-%d.ppm", pdf],
             120 * count)
    rc, err = hunt.run([render, pdf, "1-%d" % count, r, work + "/ours-%d.bmp"], 60 * count)
    failed = {}
    if rc != 0:
        for i in range(1, count + 1):
            r1, e1 = hunt.run([render, pdf, "%d" % i, r, work + "/ours-%d.bmp" % i], 60)
            if r1 != 0:
                failed[i] = [str(r1)] + (e1.strip().splitlines()[-1:] if e1 else [])
    scale = (dpi / 72.0) ** 2
    out = []
    for i in range(1, count + 1):
        side = int(round(SIDE * dpi / 72.0))
        mu, gs, us = (load(work + "/%s-%d.%s" % (n, i, x), side)
                      for n, x in (("mu", "ppm"), ("gs", "ppm"), ("ours", "bmp")))
        res = {"peers": hunt.differ(mu, gs), "mutool": hunt.differ(us, mu),
               "gs": hunt.differ(us, gs), "dpi": dpi}
        if i in failed:
            res["ours_failed"] = failed[i]
        res["verdict"] = verdict(res, scale)
        out.append(res)
    return out


def load(path, side):
    """hunt.load at `side` pixels a side (pages of one batch share one resolution)."""
    try:
        img = hunt.Image.open(path)
        if img.mode in ("RGBA", "LA", "P"):
            img = img.convert("RGBA")
            white = hunt.Image.new("RGBA", img.size, (255, 255, 255, 255))
            img = hunt.Image.alpha_composite(white, img)
        img = img.convert("RGB")
        if img.size != (side, side):
            img = img.resize((side, side), hunt.Image.BOX)
        return hunt.numpy.asarray(img, dtype=hunt.numpy.int16)
    except Exception:
        return None


def verdict(res, scale):
    if "ours_failed" in res:
        return "timeout" if res["ours_failed"][0] == "timeout" else "ours-failed"
    p, m, g = res["peers"], res["mutool"], res["gs"]
    if p is None or p > hunt.PEERS_AGREE * scale:
        return "peers-disagree"
    if m is None or g is None:
        return "ours-missing"
    if min(m, g) > max(hunt.WE_DIFFER * scale, 4 * p):
        return "differ"
    return "agree"


def batch(args, first, dpi):
    work = os.path.join(args.out, "w%d-%d" % (first, dpi))
    os.makedirs(work, exist_ok=True)
    seeds = [s for s in range(first, min(first + BATCH * 3, args.seed + args.pages))
             if dpi_of(args, s) == dpi]
    if not seeds:
        return []
    pages = [make_page(s, dpi) for s in seeds]
    pdf = os.path.join(work, "batch-%d.pdf" % dpi)
    grammar.write_pdf(pdf, pages)
    lines = []
    for page, res in zip(pages, judge(pdf, len(pages), work, args.render, dpi)):
        res.update(seed=page.seed, tags=sorted(page.tags()))
        lines.append(res)
    return lines


def cmd_run(args):
    os.makedirs(args.out, exist_ok=True)
    jobs = [(f, d) for f in range(args.seed, args.seed + args.pages, BATCH * 3) for d in DPIS]
    counts, classes = {}, {}
    with open(os.path.join(args.out, "results.jsonl"), "a") as log, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for lines in pool.map(lambda j: batch(args, *j), jobs):
            for res in lines:
                if res["verdict"] == "differ" and any(t in KNOWN for t in res["tags"]):
                    res["verdict"] = "differ (known)"
                log.write(json.dumps(res) + "\n")
                counts[res["verdict"]] = counts.get(res["verdict"], 0) + 1
                if res["verdict"] not in ("agree", "peers-disagree", "differ (known)"):
                    for t in res["tags"]:
                        classes[t] = classes.get(t, 0) + 1
                    print("seed %d at %d dpi: %s mutool %s gs %s peers %s %s %s" % (
                        res["seed"], res["dpi"], res["verdict"], res["mutool"], res["gs"],
                        res["peers"], res.get("ours_failed", ""), res["tags"]), flush=True)
            log.flush()
    print("pages %d: %s" % (sum(counts.values()), ", ".join(
        "%s %d" % kv for kv in sorted(counts.items()))))
    print("tags of the faults: %s" % ", ".join("%s %d" % kv for kv in sorted(classes.items())))
    return counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["run", "page"])
    ap.add_argument("seed_one", nargs="?")
    ap.add_argument("file", nargs="?")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--pages", type=int, default=60)
    ap.add_argument("--dpi", default="mix")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--out", default="/tmp/pagegen-edges")
    ap.add_argument("--render", default=os.path.join(TOP, "build/rel/lectio/tools/lectio-render"))
    ap.add_argument("--fail-on-fault", action="store_true",
                    help="exit 1 when a page is a fault (for the short seeded test)")
    args = ap.parse_args()
    if args.what == "page":
        seed = int(args.seed_one)
        grammar.write_pdf(args.file, [make_page(seed, dpi_of(args, seed))])
        return 0
    counts = cmd_run(args)
    faults = sum(v for k, v in counts.items()
                 if k not in ("agree", "peers-disagree", "differ (known)"))
    return 1 if args.fail_on_fault and faults else 0


if __name__ == "__main__":
    sys.exit(main())
