#!/usr/bin/python3
"""Draws generated pages (grammar.py) with lectio-render, `mutool draw` and ghostscript and
reports the pages where the two peers agree and we do not, and every crash, hang, refusal or
sanitizer report of ours.

  hunt.py run [--seed S] [--pages N] [--jobs 3] [--out DIR] [--render BIN] [--asan BIN]
  hunt.py shrink SEED [--out DIR] [--render BIN]   drops items while the page still differs
  hunt.py classify [--pages N] [--out DIR]          shrinks up to N differing pages of a run
  hunt.py recheck RESULTS.jsonl [--render BIN]      draws the differing pages of a run again
  hunt.py page SEED OUT.pdf                        writes one page

Pages are numbered by seed: `run` draws seeds S .. S+N-1, in files of BATCH pages. Results go
to DIR/results.jsonl (one line per page) and a summary is printed; pages whose tags name a
fault already known (grammar.KNOWN) are counted apart."""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import grammar  # noqa: E402

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BATCH = 25
FUZZ = 48          # a channel difference above this (of 255) counts
PEERS_AGREE = 60   # peers agree when at most this many of the 100 x 100 pixels differ
WE_DIFFER = 100    # we differ when more than this many, and 4 times the peers' count,
                   # differ from each peer
GS = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dTextAlphaBits=4",
      "-dGraphicsAlphaBits=4", "-sDEVICE=ppmraw", "-r72"]


def run(cmd, timeout, env=None):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           env=env)
        return p.returncode, p.stderr.decode("latin-1", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", ""


def load(path):
    try:
        img = Image.open(path)
        if img.mode in ("RGBA", "LA", "P"):
            img = img.convert("RGBA")
            white = Image.new("RGBA", img.size, (255, 255, 255, 255))
            img = Image.alpha_composite(white, img)
        img = img.convert("RGB")
        if img.size != (grammar.W, grammar.H):
            img = img.resize((grammar.W, grammar.H), Image.BOX)
        return numpy.asarray(img, dtype=numpy.int16)
    except Exception:
        return None


def one_way(a, b):
    """Pixels of `a` outside the range of the pixels of `b` within one pixel, widened by
    FUZZ in each channel: edges that antialiasing or rounding moves or mixes by a pixel do
    not count."""
    pad = numpy.pad(b, ((1, 1), (1, 1), (0, 0)), mode="edge")
    shifted = [pad[dy:dy + a.shape[0], dx:dx + a.shape[1]] for dy in range(3) for dx in range(3)]
    low, high = numpy.min(shifted, axis=0), numpy.max(shifted, axis=0)
    outside = numpy.maximum(low - a, a - high).max(axis=2)
    return int((outside > FUZZ).sum())


def differ(a, b):
    if a is None or b is None:
        return None
    return max(one_way(a, b), one_way(b, a))


def sanitizer_env():
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:halt_on_error=1"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    env["LSAN_OPTIONS"] = "suppressions=%s/testing/lsan.supp" % TOP
    return env


def draw_ours(binary, pdf, first, last, out, timeout, env=None):
    pattern = out + "-%d.bmp"
    rc, err = run([binary, pdf, "%d-%d" % (first, last), "72", pattern], timeout, env)
    return rc, err, [out + "-%d.bmp" % i for i in range(first, last + 1)]


def sanitizer_hit(err):
    return "ERROR: AddressSanitizer" in err or "runtime error:" in err or \
        "ERROR: LeakSanitizer" in err


def judge_file(pdf, count, work, render, asan):
    """Per page of the file: verdict dict with the three distances."""
    for f in os.listdir(work):
        if not f.endswith(".pdf"):
            os.remove(os.path.join(work, f))
    run(["mutool", "draw", "-q", "-r", "72", "-A", "8", "-o", work + "/mu-%d.ppm", pdf],
        60 * count)
    run(GS + ["-o", work + "/gs-%d.ppm", pdf], 60 * count)
    rc, err, ours = draw_ours(render, pdf, 1, count, work + "/ours", 10 * count)
    single = {}
    if rc != 0:
        # find the page: draw one by one
        for i in range(1, count + 1):
            r1, e1, _ = draw_ours(render, pdf, i, i, work + "/ours", 20)
            single[i] = (r1, e1.strip().splitlines()[-1:] if e1 else [])
    san = {}
    if asan:
        rc2, err2, _ = draw_ours(asan, pdf, 1, count, work + "/asan", 60 * count,
                                 sanitizer_env())
        if rc2 != 0 or sanitizer_hit(err2):
            for i in range(1, count + 1):
                r1, e1, _ = draw_ours(asan, pdf, i, i, work + "/asan", 120, sanitizer_env())
                if r1 != 0 or sanitizer_hit(e1):
                    lines = [x for x in e1.splitlines() if "ERROR" in x or "runtime error" in x
                             or "#0 " in x or "#1 " in x or "#2 " in x]
                    san[i] = (r1, lines[:6])
    out = []
    for i in range(1, count + 1):
        mu, gs = load(work + "/mu-%d.ppm" % i), load(work + "/gs-%d.ppm" % i)
        us = load(ours[i - 1])
        res = {"peers": differ(mu, gs), "mutool": differ(us, mu), "gs": differ(us, gs)}
        if i in single and single[i][0] != 0:
            res["ours_failed"] = [str(single[i][0])] + single[i][1]
        if i in san:
            res["sanitizer"] = [str(san[i][0])] + san[i][1]
        out.append(res)
    return out


def verdict(res):
    if "sanitizer" in res:
        return "sanitizer"
    if "ours_failed" in res:
        return "timeout" if res["ours_failed"][0] == "timeout" else "ours-failed"
    p, m, g = res["peers"], res["mutool"], res["gs"]
    if p is None or p > PEERS_AGREE:
        return "peers-disagree"
    if m is None or g is None:
        return "ours-missing"
    if min(m, g) > max(WE_DIFFER, 4 * p):
        return "differ"
    return "agree"


def known_of(tags):
    return sorted(t for t in tags if t in grammar.KNOWN)


def write_batch(args, first, prefix, size=BATCH):
    """The pages of seeds first.. (at most size) written to PREFIX+first/batch.pdf: (folder, pages, pdf)."""
    work = os.path.join(args.out, "%s%d" % (prefix, first))
    os.makedirs(work, exist_ok=True)
    seeds = list(range(first, min(first + size, args.seed + args.pages)))
    pages = [grammar.make_page(s) for s in seeds]
    pdf = os.path.join(work, "batch.pdf")
    grammar.write_pdf(pdf, pages)
    return work, pages, pdf


def batch(args, first):
    work, pages, pdf = write_batch(args, first, "w")
    results = judge_file(pdf, len(pages), work, args.render, args.asan)
    lines = []
    for page, res in zip(pages, results):
        tags = page.tags()
        res.update(seed=page.seed, verdict=verdict(res), known=known_of(tags), tags=sorted(tags))
        lines.append(res)
    return lines


def cmd_run(args):
    os.makedirs(args.out, exist_ok=True)
    firsts = list(range(args.seed, args.seed + args.pages, BATCH))
    counts = {}
    with open(os.path.join(args.out, "results.jsonl"), "a") as log, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for lines in pool.map(lambda f: batch(args, f), firsts):
            for res in lines:
                log.write(json.dumps(res) + "\n")
                key = res["verdict"]
                if key not in ("agree", "peers-disagree") and res["known"]:
                    key += " (known)"
                counts[key] = counts.get(key, 0) + 1
                if key in ("differ", "sanitizer", "ours-failed", "timeout", "ours-missing"):
                    print("seed %d: %s mutool %s gs %s peers %s %s" % (
                        res["seed"], key, res["mutool"], res["gs"], res["peers"],
                        res.get("sanitizer", res.get("ours_failed", ""))), flush=True)
            log.flush()
    print("pages %d: %s" % (sum(counts.values()), ", ".join(
        "%s %d" % kv for kv in sorted(counts.items()))))


def shrink(seed, args):
    """Drops top-level items while the page still shows a fault; the page kept and its
    verdict."""
    page = grammar.make_page(seed)
    work = os.path.join(args.out, "shrink-%d" % seed)
    os.makedirs(work, exist_ok=True)
    pdf = os.path.join(work, "page.pdf")

    def still(keep):
        grammar.write_pdf(pdf, [page], [keep])
        res = judge_file(pdf, 1, work, args.render, args.asan)[0]
        return verdict(res) not in ("agree", "peers-disagree"), res
    keep = set(range(len(page.items)))
    ok, res = still(keep)
    if ok:
        for i in sorted(keep):
            if len(keep) > 1 and still(keep - {i})[0]:
                keep.discard(i)
        ok, res = still(keep)
    return {"seed": seed, "differs": ok, "result": res, "tags": sorted(page.tags(keep)),
            "content": page.content(keep), "pdf": pdf}


def cmd_shrink(args):
    out = shrink(int(args.seed_one), args)
    print("seed %d: %s %s\ntags %s\n%s\nwritten %s" % (
        out["seed"], "differs" if out["differs"] else "does not differ", out["result"],
        out["tags"], out["content"], out["pdf"]))


def cmd_recheck(args):
    """Draws again the pages of a results file that differed (faults already known left
    out) and prints which still do."""
    seeds = [r["seed"] for r in map(json.loads, open(args.file))
             if r["verdict"] not in ("agree", "peers-disagree") and not r["known"]]
    work = os.path.join(args.out, "recheck")
    os.makedirs(work, exist_ok=True)
    still = []
    for at in range(0, len(seeds), BATCH):
        pages = [grammar.make_page(s) for s in seeds[at:at + BATCH]]
        pdf = os.path.join(work, "batch.pdf")
        grammar.write_pdf(pdf, pages)
        for page, res in zip(pages, judge_file(pdf, len(pages), work, args.render, args.asan)):
            if verdict(res) not in ("agree", "peers-disagree"):
                still.append(page.seed)
    print("%d of %d pages still differ: %s" % (len(still), len(seeds), " ".join(map(str, still))))


def cmd_classify(args):
    """Shrinks up to --pages pages that differ (faults already known left out) and groups
    them by the tags left."""
    seen = set()
    path = os.path.join(args.out, "shrunk.jsonl")
    if os.path.exists(path):
        seen = {json.loads(line)["seed"] for line in open(path)}
    todo = []
    for line in open(os.path.join(args.out, "results.jsonl")):
        res = json.loads(line)
        if res["verdict"] not in ("agree", "peers-disagree") and not res["known"] and \
                res["seed"] not in seen:
            todo.append(res["seed"])
    with open(path, "a") as log:
        for seed in todo[:args.pages]:
            out = shrink(seed, args)
            log.write(json.dumps(out) + "\n")
            log.flush()
            print(seed, out["differs"], out["tags"], flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["run", "shrink", "classify", "recheck", "page"])
    ap.add_argument("seed_one", nargs="?")
    ap.add_argument("file", nargs="?")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--out", default="/tmp/pagegen")
    ap.add_argument("--render", default=os.path.join(TOP, "build/rel/lectio/tools/lectio-render"))
    ap.add_argument("--asan", default=None)
    args = ap.parse_args()
    if args.what == "run":
        cmd_run(args)
    elif args.what == "shrink":
        cmd_shrink(args)
    elif args.what == "classify":
        cmd_classify(args)
    elif args.what == "recheck":
        args.file = args.file or args.seed_one
        cmd_recheck(args)
    else:
        grammar.write_pdf(args.file, [grammar.make_page(int(args.seed_one))])


if __name__ == "__main__":
    main()
