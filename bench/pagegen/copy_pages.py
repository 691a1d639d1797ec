#!/usr/bin/python3
"""Generated pages (grammar.py) copied to PDF through Scribo: the reader draws each page onto
Scribo's renderer (scribo-copy), mutool and ghostscript draw the copy, and the copy is judged
against the page itself drawn by mutool, where mutool and ghostscript agree on the page.

  copy_pages.py run [--seed S] [--pages N] [--jobs 3] [--out DIR] [--copy BIN] [--fail-on-fault]
  (hunt.py page SEED OUT.pdf writes one page to look at)

A page "differs" when both drawings of its copy differ from mutool's drawing of the page by
more than hunt.py's bound (and four times the peers' own difference); "copy-failed" when
scribo-copy did not save it. Pages whose tags name what a copy cannot carry (COPY_LIMITS:
the reader hands such drawing to a renderer that is not the raster one in another form, or
Scribo writes no such font) are counted apart, as are the faults hunt.py knows. Results go to
DIR/results.jsonl; the summary counts the verdicts by the tags of the differing pages."""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import grammar  # noqa: E402
import hunt  # noqa: E402

TOP = hunt.TOP
BATCH = 20


def copy_limits(tags):
    """The tags of the page that name what a copy cannot carry."""
    limits = [t for t in tags if any(t.startswith(p) for p in COPY_LIMIT_PREFIXES)]
    # The reader gives pictures the fill alpha only on the raster renderer.
    if "alpha" in tags and any(t.startswith("image") or t == "inline-image" for t in tags):
        limits.append("picture-alpha")
    return sorted(limits)


# What the copy cannot carry: text in the standard 14 fonts (Type 1 programs, which Scribo
# does not embed; the generator's text is all in them); what the reader gives only the raster
# renderer (blend modes, transparency groups, soft masks, knockout); a picture's /Interpolate
# (the drawing interface has no such flag); mesh shadings, which the reader cuts into flat
# triangles for other renderers, whose shared edges show as seams.
COPY_LIMIT_PREFIXES = ("text-", "blend-", "hsl-blend", "group", "smask-", "knockout", "isolated",
                       "non-isolated", "fill-stroke-under-smask", "inline-image-under-smask",
                       "none-in-soft-mask", "stroked-text-blended", "image-interpolate",
                       "shading4", "shading5", "shading6", "shading7")


def judge_batch(args, first):
    work, pages, source = hunt.write_batch(args, first, "c", BATCH)
    copy = os.path.join(work, "copy.pdf")
    for f in os.listdir(work):
        if f.endswith(".ppm") or f == "copy.pdf":
            os.remove(os.path.join(work, f))
    rc, err = hunt.run([args.copy, source, copy], 60 * len(pages))
    copied = rc == 0 and os.path.exists(copy)
    hunt.run(["mutool", "draw", "-q", "-r", "72", "-A", "8", "-o", work + "/mu-%d.ppm", source],
             60 * len(pages))
    hunt.run(hunt.GS + ["-o", work + "/gs-%d.ppm", source], 60 * len(pages))
    if copied:
        hunt.run(["mutool", "draw", "-q", "-r", "72", "-A", "8", "-o", work + "/cmu-%d.ppm", copy],
                 60 * len(pages))
        hunt.run(hunt.GS + ["-o", work + "/cgs-%d.ppm", copy], 60 * len(pages))
    lines = []
    for i, page in enumerate(pages, 1):
        tags = page.tags()
        mu, gs = hunt.load(work + "/mu-%d.ppm" % i), hunt.load(work + "/gs-%d.ppm" % i)
        res = {"seed": page.seed, "peers": hunt.differ(mu, gs)}
        if not copied:
            res["verdict"] = "copy-failed"
            res["error"] = (err or str(rc)).strip().splitlines()[-1:] if err else [str(rc)]
        else:
            cmu, cgs = hunt.load(work + "/cmu-%d.ppm" % i), hunt.load(work + "/cgs-%d.ppm" % i)
            res["mutool"], res["gs"] = hunt.differ(cmu, mu), hunt.differ(cgs, mu)
            res["verdict"] = verdict(res)
        res["limits"] = copy_limits(tags)
        res["known"] = hunt.known_of(tags)
        res["tags"] = sorted(tags)
        lines.append(res)
    return lines


def verdict(res):
    p, m, g = res["peers"], res["mutool"], res["gs"]
    if p is None or p > hunt.PEERS_AGREE:
        return "peers-disagree"
    if m is None or g is None:
        return "copy-missing"
    if min(m, g) > max(hunt.WE_DIFFER, 4 * p):
        return "differ"
    return "agree"


def cmd_run(args):
    os.makedirs(args.out, exist_ok=True)
    firsts = list(range(args.seed, args.seed + args.pages, BATCH))
    counts, by_tag = {}, {}
    with open(os.path.join(args.out, "results.jsonl"), "a") as log, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for lines in pool.map(lambda f: judge_batch(args, f), firsts):
            for res in lines:
                log.write(json.dumps(res) + "\n")
                key = res["verdict"]
                if key not in ("agree", "peers-disagree"):
                    if res["limits"]:
                        key += " (cannot carry)"
                    elif res["known"]:
                        key += " (known)"
                    else:
                        for tag in res["tags"]:
                            by_tag[tag] = by_tag.get(tag, 0) + 1
                        print("seed %d: %s mutool %s gs %s peers %s" % (
                            res["seed"], key, res.get("mutool"), res.get("gs"), res["peers"]),
                            flush=True)
                counts[key] = counts.get(key, 0) + 1
            log.flush()
    print("pages %d: %s" % (sum(counts.values()), ", ".join(
        "%s %d" % kv for kv in sorted(counts.items()))))
    if by_tag:
        print("tags of the differing pages: " + ", ".join(
            "%s %d" % kv for kv in sorted(by_tag.items(), key=lambda kv: -kv[1])))
    faults = sum(n for k, n in counts.items() if k in ("differ", "copy-failed", "copy-missing"))
    return 1 if args.fail_on_fault and faults else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["run"])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--out", default="/tmp/pagegen-copy")
    ap.add_argument("--copy", default=os.path.join(TOP, "build/release/bench/scribo-copy"))
    ap.add_argument("--fail-on-fault", action="store_true")
    return cmd_run(ap.parse_args())


if __name__ == "__main__":
    sys.exit(main())
