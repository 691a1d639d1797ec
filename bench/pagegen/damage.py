#!/usr/bin/python3
"""Damaged generated pages (grammar.py) drawn by a lectio-render built with the sanitizers.
Each seed makes one page and one piece of damage, both from the seed alone:

  content-token  tokens deleted from the page's content stream
  content-number a number of the content stream replaced by a hostile one
  dict-token     tokens deleted from an object's dictionary (the page's own objects, its
                 resources and the page itself)
  dict-number    a number of a dictionary replaced by a hostile one
  stream-flip    bytes of a stream's data flipped (pictures, functions, glyphs, forms)
  stream-cut     a stream's data cut short, its /Length left as it was
  file-cut       the whole file cut short
  file-flip      bytes anywhere in the file flipped

A page is a finding when the drawing crashes, takes longer than --timeout seconds, leaves a
sanitizer report, grows past --memory MB or fails without a message on its error output.

  damage.py run --seed S --pages N --render BIN [--jobs 2] [--out DIR] [--hits 1]
  damage.py page SEED OUT.pdf [--hits 1]          writes one damaged page

Results go to DIR/results.jsonl (one line per page), findings' files stay in DIR, and a
summary by damage and outcome is printed."""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import grammar  # noqa: E402
import hunt  # noqa: E402

KINDS = ["content-token", "content-number", "dict-token", "dict-number", "stream-flip",
         "stream-cut", "file-cut", "file-flip"]
TOKEN = re.compile(rb"<<|>>|\[|\]|\{|\}|/[^\s/\[\]<>(){}%]*|\([^)]*\)|<[0-9A-Fa-f\s]*>|"
                   rb"[^\s/\[\]<>(){}%]+")
NUMBER = re.compile(rb"(?<![\w./])-?\d+(\.\d+)?(?![\w.])")
HOSTILE = [b"0", b"-1", b"2147483647", b"4294967296", b"99999999999", b"1e30", b"0.5",
           b"-2147483648", b"65536", b"1e-30", b"-99999.5"]
CONTENT = 3  # the content stream's place among a one-page file's objects


def delete_tokens(rng, data, most):
    spans = [m.span() for m in TOKEN.finditer(data)]
    if not spans:
        return data
    for _ in range(rng.randint(1, most)):
        start, end = spans.pop(rng.randrange(len(spans)))
        data = data[:start] + b" " * (end - start) + data[end:]
        if not spans:
            break
    return data


def hostile_number(rng, data):
    spans = [m.span() for m in NUMBER.finditer(data)]
    if not spans:
        return None
    start, end = rng.choice(spans)
    return data[:start] + rng.choice(HOSTILE) + data[end:]


def flip(rng, data, most):
    data = bytearray(data)
    for _ in range(rng.randint(1, most)):
        if data:
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    return bytes(data)


def damage_objects(rng, kind, objs):
    """Changes one of the file's objects (text, stream) in place; what was done to which
    object (a page with no stream but its content has a dictionary damaged instead)."""
    texts = [i for i in range(len(objs)) if i != CONTENT]
    streams = [i for i, (_, s) in enumerate(objs) if s and i != CONTENT]
    if kind.startswith("content-"):
        text, stream = objs[CONTENT]
        changed = hostile_number(rng, stream) if kind == "content-number" else None
        if changed is None:
            kind, changed = "content-token", delete_tokens(rng, stream, 3)
        objs[CONTENT] = (text, changed)
        return "%s obj %d" % (kind, CONTENT + 1)
    if kind in ("stream-flip", "stream-cut") and streams:
        i = rng.choice(streams)
        text, stream = objs[i]
        cut = stream[:rng.randrange(len(stream))] if kind == "stream-cut" else None
        objs[i] = (text, cut if cut is not None else flip(rng, stream, 8))
        return "%s obj %d" % (kind, i + 1)
    i = rng.choice(texts)
    text, stream = objs[i]
    data = text.encode("latin-1")
    changed = hostile_number(rng, data) if kind == "dict-number" else None
    if changed is None:
        kind, changed = "dict-token", delete_tokens(rng, data, 2)
    objs[i] = (changed.decode("latin-1"), stream)
    return "%s obj %d" % (kind, i + 1)


def damaged_page(seed, path, hits=1):
    """Writes the page of `seed` with `hits` pieces of damage to `path`; what was done, as a
    short string."""
    rng = random.Random("damage-%d" % seed)
    kinds = [rng.choice(KINDS) for _ in range(hits)]
    done = []

    def inside(objs):
        for kind in kinds:
            if not kind.startswith("file-"):
                done.append(damage_objects(rng, kind, objs))
    grammar.write_pdf(path, [grammar.make_page(seed)], damage=inside)
    whole = [kind for kind in kinds if kind.startswith("file-")]
    if whole:
        with open(path, "rb") as f:
            data = f.read()
        for kind in whole:
            data = data[:rng.randrange(len(data))] if kind == "file-cut" else flip(rng, data, 8)
            done.append(kind)
        with open(path, "wb") as f:
            f.write(data)
    return " + ".join(done)


def draw(render, pdf, timeout):
    """Exit status ("timeout" when killed), error output and peak memory in MB."""
    with tempfile.TemporaryDirectory() as work, open(os.path.join(work, "err"), "w+b") as err:
        p = subprocess.Popen([render, pdf, "1", "72", os.path.join(work, "p.bmp")],
                             stdout=subprocess.DEVNULL, stderr=err, env=hunt.sanitizer_env())
        killed = []
        timer = threading.Timer(timeout, lambda: (killed.append(1), p.kill()))
        timer.start()
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        text = err.read().decode("latin-1", "replace")
    return ("timeout" if killed else p.returncode), text, usage.ru_maxrss // 1024


def judge(args, seed):
    pdf = os.path.join(args.out, "%d.pdf" % seed)
    what = damaged_page(seed, pdf, args.hits)
    rc, err, mb = draw(args.render, pdf, args.timeout)
    lines = [x for x in err.splitlines() if x.strip()]
    if rc == "timeout":
        outcome = "hang"
    elif hunt.sanitizer_hit(err):
        outcome = "sanitizer"
    elif mb > args.memory:
        outcome = "memory"
    elif rc not in (0, 1):
        outcome = "crash"
    elif rc == 1 and not lines:
        outcome = "silent-failure"
    else:
        outcome = "drawn" if rc == 0 else "refused"
    if outcome in ("drawn", "refused"):
        os.remove(pdf)
    keep = [x for x in lines if "ERROR" in x or "runtime error" in x or "#0 " in x
            or "#1 " in x or "#2 " in x] if outcome == "sanitizer" else lines[-2:]
    return {"seed": seed, "damage": what, "outcome": outcome, "rc": rc, "mb": mb,
            "said": keep[:6]}


def cmd_run(args):
    os.makedirs(args.out, exist_ok=True)
    counts = {}
    with open(os.path.join(args.out, "results.jsonl"), "a") as log, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        seeds = range(args.seed, args.seed + args.pages)
        for res in pool.map(lambda s: judge(args, s), seeds):
            log.write(json.dumps(res) + "\n")
            log.flush()
            kinds = res["damage"].split()[0] if args.hits == 1 else "%d hits" % args.hits
            key = (kinds, res["outcome"])
            counts[key] = counts.get(key, 0) + 1
            if res["outcome"] not in ("drawn", "refused"):
                print("seed %d: %s %s rc %s %d MB %s" % (res["seed"], res["damage"],
                      res["outcome"], res["rc"], res["mb"], res["said"]), flush=True)
    print("pages %d:" % sum(counts.values()))
    for (kind, outcome), n in sorted(counts.items()):
        print("  %-14s %-15s %d" % (kind, outcome, n))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    r = sub.add_parser("run")
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--pages", type=int, default=300)
    r.add_argument("--jobs", type=int, default=2)
    r.add_argument("--out", default="/tmp/pagegen-damage")
    r.add_argument("--render", required=True)
    r.add_argument("--timeout", type=float, default=60)
    r.add_argument("--memory", type=int, default=2048)
    r.add_argument("--hits", type=int, default=1, help="pieces of damage a page")
    p = sub.add_parser("page")
    p.add_argument("seed_one", type=int)
    p.add_argument("path")
    p.add_argument("--hits", type=int, default=1)
    args = ap.parse_args()
    if args.cmd == "run":
        cmd_run(args)
    else:
        print(damaged_page(args.seed_one, args.path, args.hits))


if __name__ == "__main__":
    main()
