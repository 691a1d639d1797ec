#!/usr/bin/python3
"""Compares the objects Lectio fetched (a JSON dump written by the tests) with
what `qpdf --json --json-stream-data=inline` reports for the same file.

usage: qpdf_json_compare.py QPDF_JSON LECTIO_JSON
Exit status 0 when every object qpdf lists equals Lectio's; otherwise the
first differences are printed and the status is 1."""
import base64
import json
import re
import sys

import pikepdf  # noqa: F401  registers the "pdfdoc" codec

REF = re.compile(r"^(\d+) (\d+) R$")
IGNORED_STREAM_KEYS = {"/Length", "/Filter", "/DecodeParms"}


def text_of(data):
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", errors="replace")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", errors="replace")
    return data.decode("pdfdoc", errors="replace")


def name_bytes(text):
    if text.startswith("n:"):
        text = text[2:]
        raw = bytearray()
        i = 1
        while i < len(text):
            if text[i] == "#" and i + 2 < len(text) + 1:
                raw.append(int(text[i + 1:i + 3], 16))
                i += 3
            else:
                raw += text[i].encode("utf-8")
                i += 1
        return bytes(raw)
    return text[1:].encode("utf-8")


def same(q, m, path, problems):
    def fail(why):
        problems.append(f"{path}: {why}: qpdf={str(q)[:120]} lectio={str(m)[:120]}")
        return False

    if isinstance(q, bool) or q is None:
        return q == m or fail("value")
    if isinstance(q, (int, float)):
        if isinstance(m, bool) or not isinstance(m, (int, float)):
            return fail("type")
        return abs(q - m) <= 1e-4 * max(1.0, abs(q)) or fail("number")
    if isinstance(q, str):
        ref = REF.match(q)
        if ref:
            return (isinstance(m, dict) and m.get("r") == [int(ref[1]), int(ref[2])]) or fail("ref")
        if q.startswith("/") or q.startswith("n:"):
            return (isinstance(m, dict) and bytes.fromhex(m.get("n", "zz") if "n" in m else "") == name_bytes(q)
                    and "n" in m) or fail("name")
        if not (isinstance(m, dict) and "s" in m):
            return fail("type")
        data = bytes.fromhex(m["s"])
        if q.startswith("b:"):
            return data == bytes.fromhex(q[2:]) or fail("bytes")
        if q.startswith("u:"):
            return text_of(data) == q[2:] or fail("text")
        return fail("unknown qpdf string")
    if isinstance(q, list):
        if not isinstance(m, list) or len(m) != len(q):
            return fail("array")
        return all([same(a, b, f"{path}[{i}]", problems) for i, (a, b) in enumerate(zip(q, m))])
    if isinstance(q, dict):
        if "stream" in q:
            if not (isinstance(m, dict) and "stream" in m):
                return fail("stream")
            qs, ms = q["stream"], m["stream"]
            qd = {k: v for k, v in qs["dict"].items() if k not in IGNORED_STREAM_KEYS}
            ok = same(qd, {"d": [kv for kv in ms["d"]["d"]
                                 if "/" + bytes.fromhex(kv[0]).decode("latin-1") not in IGNORED_STREAM_KEYS]},
                      path + ".dict", problems)
            if "data" in qs:
                mine = ms["raw"] if "/Filter" in qs["dict"] else ms["data"]
                if base64.b64decode(qs["data"]) != bytes.fromhex(mine):
                    ok = fail("stream data")
            return ok
        if "value" in q:
            return same(q["value"], m, path, problems)
        if not (isinstance(m, dict) and "d" in m):
            return fail("dict")
        mine = {"/" + bytes.fromhex(k).decode("latin-1"): v for k, v in m["d"]}
        # qpdf drops keys whose value is null.
        mine = {k: v for k, v in mine.items() if v is not None}
        qkeys = {("/" + name_bytes(k).decode("latin-1")): v for k, v in q.items()}
        if set(qkeys) != set(mine):
            return fail(f"keys {sorted(set(qkeys) ^ set(mine))[:5]}")
        return all([same(v, mine[k], f"{path}{k}", problems) for k, v in qkeys.items()])
    return fail("unknown qpdf value")


def main():
    qpdf = json.load(open(sys.argv[1]))["qpdf"][1]
    mine = json.load(open(sys.argv[2]))
    problems = []
    checked = 0
    for key, value in qpdf.items():
        if key == "trailer":
            continue
        num, gen = key[4:-2].split()
        fetched = mine["objects"].get(f"{num} {gen}")
        checked += 1
        same(value, fetched, key, problems)
    if mine.get("root") != qpdf["trailer"]["value"].get("/Root"):
        problems.append(f"root: qpdf={qpdf['trailer']['value'].get('/Root')} lectio={mine.get('root')}")
    for p in problems[:20]:
        print(p)
    print(f"{checked} objects compared, {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
