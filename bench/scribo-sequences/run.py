#!/usr/bin/python3
"""Runs scribo-sequences over a range of seeds on --jobs cores (three unless asked) and judges
every file.

    run.py PROGRAM WORK_FOLDER FIRST_SEED COUNT [--jobs N] [--batch N]

PROGRAM is the built bench/scribo-sequences. Makes the input files in WORK/inputs (the same
for every run), runs batches of seeds in WORK/out, writes one line per seed to
WORK/results.jsonl and prints the classes found with their counts and first seeds."""
import argparse
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import inputs  # noqa: E402
import judge  # noqa: E402


def run_batch(args):
    program, work, first, count = args
    out = os.path.join(work, "out", "%d" % first)
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, LSAN_OPTIONS="detect_leaks=0", ASAN_OPTIONS="detect_leaks=0:abort_on_error=0",
               **judge.QUICK_MALLOC)
    results = []
    seed, end = first, first + count
    while seed < end:
        try:
            done = subprocess.run([program, out, os.path.join(work, "inputs"), str(seed), str(end - seed)],
                                  capture_output=True, timeout=60 * (end - seed), env=env)
            stdout, stderr, code = done.stdout.decode(), done.stderr.decode("utf-8", "replace"), done.returncode
        except subprocess.TimeoutExpired as expired:
            stdout, stderr, code = (expired.stdout or b"").decode(), "timeout", -1
        finished = [int(l.split()[1]) for l in stdout.splitlines() if l.startswith("done ")]
        results.extend({"seed": s} for s in finished)
        if code == 0:
            break
        started = [int(l.split()[1]) for l in stdout.splitlines() if l.startswith("seed ")]
        broken = started[-1] if started else seed
        lines = [l for l in stderr.splitlines() if "ERROR" in l or "runtime error" in l or "timeout" in l]
        results.append({"seed": broken, "findings": [("hang" if stderr == "timeout" else "crash",
                                                      (lines[0] if lines else "exit %d" % code)[:200])]})
        with open(os.path.join(out, "%d.crash" % broken), "w") as f:
            f.write(stderr[-20000:])
        seed = broken + 1
    scratch = tempfile.mkdtemp(dir=out)
    for r in results:
        if "findings" not in r:
            try:
                r["findings"] = judge.judge(out, os.path.join(work, "inputs"), r["seed"], scratch)
            except Exception as error:  # a judge's own failure is a finding too
                r["findings"] = [("judge-error", repr(error)[:200])]
        keep = os.environ.get("KEEP_FILES") or bool(r["findings"])
        if not keep:
            for suffix in (".pdf", "-again.pdf", ".txt"):
                path = os.path.join(out, "%d%s" % (r["seed"], suffix))
                if os.path.exists(path):
                    os.remove(path)
    shutil.rmtree(scratch, ignore_errors=True)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("first", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--batch", type=int, default=20)
    a = parser.parse_args()
    folder = os.path.join(a.work, "inputs")
    if not os.path.isdir(folder):
        inputs.make_inputs(folder, 12)
    batches = [(os.path.abspath(a.program), a.work, s, min(a.batch, a.first + a.count - s))
               for s in range(a.first, a.first + a.count, a.batch)]
    tally = {}
    with open(os.path.join(a.work, "results.jsonl"), "a") as log, \
            multiprocessing.Pool(a.jobs) as pool:
        for results in pool.imap_unordered(run_batch, batches):
            for r in results:
                log.write(json.dumps(r) + "\n")
                for klass, detail in {f[0]: f[1] for f in r["findings"]}.items():
                    entry = tally.setdefault(klass, [0, r["seed"], detail])
                    entry[0] += 1
            log.flush()
    print("%-32s %8s %10s  first detail" % ("class", "seqs", "first"))
    for klass, (count, seed, detail) in sorted(tally.items()):
        print("%-32s %8d %10d  %s" % (klass, count, seed, detail))
    print("sequences: %d" % a.count)


if __name__ == "__main__":
    main()
