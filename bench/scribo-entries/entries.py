#!/usr/bin/python3
"""Pages holding large, deep and odd entries, edited in place through Lectio and Scribo, and
judged by pikepdf: what the edit had no reason to touch is as it was.

    entries.py make FOLDER FIRST COUNT
    entries.py compare SOURCE RESULT [PASSWORD]
    entries.py run PROGRAM WORK FIRST COUNT [JOBS] [--fail-on-finding]

make writes FOLDER/seedN.pdf, seedN.txt (password, page count) and seedN.json (the class of
every odd entry) for the seeds FIRST..FIRST+COUNT-1. Each seed's pages, page-tree nodes,
catalog, Info and trailer carry odd entries: strings and binary strings past 65,535 bytes,
names past 127 bytes and names of odd bytes, arrays past 8,191 elements, dictionaries past
4,095 keys, nesting up to 495 deep, integers past 2^31 and reals of many digits or far past
the single-precision range; the file is written by qpdf as a classic table, with object
streams, or encrypted (R4, R6).

compare prints one line "class where detail" for each entry of the source that the result
no longer holds as it was (values compared by pikepdf: integers exactly, reals as doubles,
strings and names byte for byte, references and values in place alike); pages are matched
by their /KelPage number, and the entries an edit may change (Contents, Resources, Annots,
MediaBox, Rotate, the tree's Kids and Count, the form, Info's dates and producer, the
trailer's own keys) are not compared.

run makes the seeds in WORK/inputs, lets PROGRAM (the built scribo-sequences) edit each
with its own seed (EditPage with drawing, AddPage, DeletePage, fields, links, signing, one to
three rounds), checks each result with qpdf --check and compare, and writes
WORK/results.jsonl and a table of findings by class (edits whose close answered false are
counted apart: refusing is allowed, changing is not)."""
import json
import math
import multiprocessing
import os
import random
import subprocess
import sys

import pikepdf

# Values nest up to 495 deep, and each level is a few calls of the comparison.
sys.setrecursionlimit(20000)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scribo-sequences"))
import inputs  # noqa: E402
from judge import QUICK_MALLOC, read_manifest  # noqa: E402

FORMS = [([], ""), (["--object-streams=generate"], ""),
         (["--encrypt", "u", "o", "128", "--use-aes=y", "--"], "u"),
         (["--encrypt", "u", "o", "256", "--"], "u")]

# Entries an edit may change, by the kind of object that holds them.
CHANGEABLE = {
    "page": {"/Contents", "/Resources", "/Annots", "/MediaBox", "/Rotate", "/Parent", "/Group",
             "/CropBox"},
    "node": {"/Kids", "/Count", "/Parent"},
    "catalog": {"/AcroForm", "/Pages"},
    "info": {"/ModDate", "/Producer", "/Creator"},
    # With the keys of a cross-reference stream, which pikepdf lists among the trailer's.
    "trailer": {"/Size", "/Prev", "/ID", "/Root", "/Info", "/Encrypt", "/XRefStm", "/Type",
                "/Length", "/Filter", "/DecodeParms", "/W", "/Index"},
}


# ---- odd values, as PDF text; each answers (class, text)

def _hex(data):
    return "<" + data.hex() + ">"


def _long_string(rng):
    length = rng.choice([65535, 65536, 70000, 131072])
    if rng.random() < 0.5:
        return "long-string", "(" + "".join(rng.choice("abcxyz ") for _ in range(length)) + ")"
    return "long-string", _hex(bytes(rng.choice(b"abcxyz ") for _ in range(length)))


def _binary_string(rng):
    length = rng.choice([1, 16, 255, 1000, 65536, 70000])
    return "binary-string", _hex(bytes(rng.randrange(256) for _ in range(length)))


def _text_string(rng):
    text = rng.choice(["na\u00efve", "\u0416\u0437 \u03b1\u03b2", "\u4e2d\u6587", "\U0001F600 x",
                       "tab\tand\nline", "(paren) \\ back"])
    if rng.random() < 0.5:
        return "text-string", _hex(b"\xfe\xff" + text.encode("utf-16-be"))
    pdfdoc = bytes(rng.choice(list(range(0x20, 0x7f)) + list(range(0xa1, 0x100)))
                   for _ in range(rng.randrange(1, 40)))
    return "text-string", _hex(pdfdoc)


def _decoded(name):
    """A key's text as pikepdf gives it: its #-escapes decoded, read as UTF-8."""
    raw = bytearray()
    i = 0
    while i < len(name):
        if name[i] == "#" and i + 2 < len(name) + 0 and all(c in "0123456789abcdefABCDEF" for c in name[i + 1:i + 3]):
            raw.append(int(name[i + 1:i + 3], 16))
            i += 3
        else:
            raw += name[i].encode("latin-1")
            i += 1
    return raw.decode("utf-8", "replace")


def _name_text(rng, length, high=True):
    """A name of `length` bytes; with `high`, bytes past 0x7F too (pikepdf reads keys only
    when they are UTF-8, so keys have none)."""
    # No '#' itself: qpdf 11 writes it back unescaped, a name no reader takes whole.
    escaped = [0x20, 0x2F, 0x28, 0x7F] + ([0x80, 0xE9, 0xFF] if high else [])
    out = []
    for _ in range(length):
        if rng.random() < 0.1:
            out.append("#%02X" % rng.choice(escaped))
        else:
            out.append(rng.choice("abcdefghijKLMN0123456789_-.:"))
    return "/" + "".join(out)


def _long_name(rng):
    return "long-name", _name_text(rng, rng.choice([127, 128, 200, 1000]))


def _odd_name(rng):
    return "odd-name", rng.choice(["/A#20B", "/x#2Fy", "/Caf#C3#A9", "/#E9t#E9", "/1st",
                                   "/x:y", "/#FF#FE", "/#80", "/a.b", "/None", "/"])


def _big_array(rng):
    count = rng.choice([8191, 8192, 9000, 20000])
    return "big-array", "[" + " ".join(str(rng.randrange(-99, 999)) for _ in range(count)) + "]"


def _big_dict(rng):
    count = rng.choice([4095, 4096, 5000])
    return "big-dict", "<<" + " ".join("/K%d %d" % (i, i) for i in range(count)) + ">>"


def _deep(rng):
    depth = rng.choice([63, 64, 65, 100, 400, 495])
    text = str(rng.randrange(100))
    for level in range(depth):
        text = "[%s]" % text if rng.random() < 0.6 else "<< /D %s >>" % text
    return "deep", text


def _wide_int(rng):
    value = rng.choice([2 ** 31 - 1, 2 ** 31, -2 ** 31, -2 ** 31 - 1, 2 ** 32, 3 * 2 ** 32 + 7,
                        2 ** 40, 2 ** 53 - 1, -(2 ** 53 - 1)])
    return "wide-int", str(value)


def _long_real(rng):
    return "long-real", rng.choice([
        "123000000000000000000000000000.0", "-123000000000000000000000000000.5",
        "0.12345678901234567", "-0.000000000000000000000000000123",
        "340282360000000000000000000000000000000.0", "0.00000000000000000000000000000000000000000001",
        "1234567.125", "98765432109876543210.0", "0.000001"])


def _odd_key(rng):
    if rng.random() < 0.3:
        return "odd-key", _name_text(rng, rng.choice([127, 128, 200, 1000]), high=False)
    return "odd-key", rng.choice(["/A#20B", "/x#2Fy", "/Caf#C3#A9", "/1st", "/x:y",
                                  "/a.b", "/#E4#B8#AD", "/#28p#29", "/x#0Ay"])


VALUES = [_long_string, _binary_string, _text_string, _long_name, _odd_name, _big_array,
          _big_dict, _deep, _wide_int, _long_real]


def _entries(rng, count, where, classes, taken):
    """count odd entries as PDF text; their classes recorded under where + key."""
    out = []
    for _ in range(count):
        kind, value = rng.choice(VALUES)(rng)
        if rng.random() < 0.2:
            _, key = _odd_key(rng)
            kind = kind + "+odd-key"
        else:
            key = "/Kel%s%d" % (kind.title().replace("-", ""), len(taken))
        if key in taken or key in ("/", "/None"):
            continue
        taken.add(key)
        classes[where + " " + _decoded(key)] = kind
        out.append("%s %s" % (key, value))
    return " ".join(out)


def make_source(rng):
    """(PDF bytes, page count, {where key: class})."""
    classes = {}
    pages = rng.randint(1, 4)
    nested = pages > 1 and rng.random() < 0.4
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    objs = [None, None, None, font, None]
    page_numbers = [6 + 2 * k for k in range(pages)]
    inner = page_numbers[1:] if nested else []
    root_kids = [n for n in page_numbers if n not in inner] + (["5 0 R"] if nested else [])
    root_kids = ["%d 0 R" % n if isinstance(n, int) else n for n in root_kids]
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d %s >>" % (
        " ".join(root_kids), pages, _entries(rng, rng.randint(0, 2), "node 0", classes, set()))
    objs[4] = ("<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d %s >>" % (
        " ".join("%d 0 R" % n for n in inner), len(inner),
        _entries(rng, rng.randint(0, 2), "node 1", classes, set()))) if nested else "null"
    objs[2] = "<< /Producer (entries.py) %s >>" % _entries(rng, rng.randint(0, 2), "info", classes, set())
    for k, number in enumerate(page_numbers):
        parent = 5 if number in inner else 2
        odd = _entries(rng, rng.randint(1, 4), "page %d" % k, classes, set())
        objs.append("<< /Type /Page /Parent %d 0 R /KelPage %d /MediaBox [0 0 200 200] "
                    "/Resources << /Font << /F1 4 0 R >> >> /Contents %d 0 R %s >>" % (parent, k, number + 1, odd))
        content = b"BT /F1 12 Tf 20 40 Td ( IN%d ) Tj ET" % k
        objs.append("<< /Length %d >>\nstream\n" % len(content) + content.decode() + "\nendstream")
    objs[0] = "<< /Type /Catalog /Pages 2 0 R %s >>" % _entries(rng, rng.randint(0, 2), "catalog", classes, set())
    trailer_odd = _entries(rng, rng.randint(0, 1), "trailer", classes, set())
    return _build(objs, trailer_odd), pages, classes


def _build(objs, trailer_extra):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objs) + 1, trailer_extra.encode("latin-1"), xref)
    return bytes(out)


def make_seed(folder, seed):
    rng = random.Random(seed)
    data, pages, classes = make_source(rng)
    options, password = rng.choice(FORMS)
    raw = os.path.join(folder, "seed%d.raw" % seed)
    target = os.path.join(folder, "seed%d.pdf" % seed)
    with open(raw, "wb") as f:
        f.write(data)
    done = subprocess.run(["qpdf"] + options + [raw, target], capture_output=True,
                          env=dict(os.environ, **QUICK_MALLOC))
    os.remove(raw)
    if done.returncode not in (0, 3):
        raise RuntimeError("qpdf refused seed %d: %s" % (seed, done.stderr.decode()[:300]))
    with open(os.path.join(folder, "seed%d.txt" % seed), "w") as f:
        f.write("%s\n%d\n" % (password, pages))
    with open(os.path.join(folder, "seed%d.json" % seed), "w") as f:
        json.dump(classes, f)


def _prepare(folder):
    """The folder with the picture and certificate scribo-sequences draws and signs with."""
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(os.path.join(folder, "picture.png")):
        inputs._png(os.path.join(folder, "picture.png"))
        inputs.make_certificate(folder)


def make(folder, first, count):
    _prepare(folder)
    for seed in range(first, first + count):
        make_seed(folder, seed)


# ---- comparison

class Real(float):
    """A real as the edit keeps it: a double, to the few units in its last place that the
    reader's decimal arithmetic may leave."""

    def __eq__(self, other):
        return isinstance(other, float) and math.isclose(self, other, rel_tol=1e-15, abs_tol=1e-300)

    def __hash__(self):
        return 0


def _value(v, path, on_path):
    """A comparable form of a pikepdf value; references resolved, a loop back as its number."""
    if isinstance(v, pikepdf.Object) and v.is_indirect:
        if v.objgen in on_path:
            return ("loop", v.objgen)
        on_path = on_path | {v.objgen}
    if isinstance(v, pikepdf.Name):
        return ("name", v.unparse())
    if isinstance(v, pikepdf.String):
        return ("string", bytes(v))
    if isinstance(v, bool) or v is None:
        return ("scalar", v)
    if isinstance(v, int):
        return ("int", v)
    if isinstance(v, float) or type(v).__name__ == "Decimal":
        return ("real", Real(v))
    if isinstance(v, pikepdf.Array):
        return ("array", tuple(_value(x, path, on_path) for x in v))
    if isinstance(v, (pikepdf.Dictionary, pikepdf.Stream)):
        return ("dict", tuple(sorted((k, _value(x, path, on_path))
                                     for k, x in v.items() if k not in ("/Parent", "/P"))))
    return ("other", repr(v))


def _pages_by_number(pdf):
    pages = {}
    for page in pdf.pages:
        number = page.obj.get("/KelPage")
        if number is not None:
            pages[int(number)] = page.obj
    return pages


def _nodes(pdf):
    """The page-tree nodes, root first, depth first."""
    out, todo = [], [pdf.Root.Pages]
    while todo:
        node = todo.pop(0)
        out.append(node)
        todo[0:0] = [k for k in node.get("/Kids", []) if k.get("/Type") == "/Pages"]
    return out


def _holders(pdf):
    """{where: dictionary} of the objects that carry odd entries."""
    holders = {"catalog": pdf.Root, "trailer": pdf.trailer}
    if "/Info" in pdf.trailer:
        holders["info"] = pdf.trailer.Info
    for k, node in enumerate(_nodes(pdf)):
        holders["node %d" % k] = node
    for number, page in _pages_by_number(pdf).items():
        holders["page %d" % number] = page
    return holders


def _describe(value):
    text = repr(value)
    return text if len(text) < 80 else text[:60] + "... (%d chars)" % len(text)


def compare(source, result, password="", classes=None):
    """[(class, where, detail)] of the source's entries the result no longer holds as it was."""
    classes = classes or {}
    findings = []
    with pikepdf.open(source, password=password) as old, pikepdf.open(result, password=password) as new:
        before, after = _holders(old), _holders(new)
        for where, holder in before.items():
            if where not in after:
                continue  # a deleted page
            kind = where.split()[0]
            for key, value in holder.items():
                if key in CHANGEABLE.get(kind, ()) or (kind == "catalog" and key == "/Metadata"):
                    continue
                cls = classes.get(where + " " + key, "plain")
                if key not in after[where]:
                    findings.append(("lost-" + cls, where, key))
                    continue
                a, b = _value(value, key, frozenset()), _value(after[where][key], key, frozenset())
                if a != b:
                    findings.append(("changed-" + cls, where, "%s %s -> %s" % (key, _describe(a), _describe(b))))
    return findings


# ---- runs

def _judge(work, seed):
    folder, out = os.path.join(work, "inputs"), os.path.join(work, "out")
    source, result = os.path.join(folder, "seed%d.pdf" % seed), os.path.join(out, "%d.pdf" % seed)
    with open(os.path.join(folder, "seed%d.txt" % seed)) as f:
        password = f.readline().rstrip("\n")
    with open(os.path.join(folder, "seed%d.json" % seed)) as f:
        classes = json.load(f)
    record = {"seed": seed, "findings": []}
    manifest = os.path.join(out, "%d.txt" % seed)
    if not os.path.exists(manifest) or not os.path.exists(result):
        record["findings"].append(("no-result", "", ""))
        return record
    m = read_manifest(manifest)
    closes = [call for call in m["calls"] if call[0] == "EditClose"]
    record["closed"] = sum(1 for call in closes if call[2])
    record["refused"] = sum(1 for call in closes if not call[2])
    check = subprocess.run(["qpdf", "--check", "--password=" + password, result], capture_output=True,
                           env=dict(os.environ, **QUICK_MALLOC))
    if check.returncode not in (0, 3):
        record["findings"].append(("qpdf-check", "", check.stdout.decode("utf-8", "replace")[-200:]))
    try:
        record["findings"] += compare(source, result, password, classes)
    except Exception as error:  # noqa: BLE001 - any failure to read is a finding
        record["findings"].append(("unreadable", "", str(error)[:200]))
    return record


def _edit_batch(args):
    program, work, seeds = args
    out = os.path.join(work, "out")
    done = []
    for seed in seeds:
        make_seed(os.path.join(work, "inputs"), seed)
        log = subprocess.run([program, out, os.path.join(work, "inputs"), str(seed), "1"],
                             capture_output=True, env=dict(os.environ, **QUICK_MALLOC))
        record = _judge(work, seed)
        if log.returncode != 0:
            record["findings"].append(("program-failed", "", log.stderr.decode("utf-8", "replace")[-300:]))
        done.append(record)
    return done


def run(program, work, first, count, jobs, fail_on_finding):
    folder = os.path.join(work, "inputs")
    os.makedirs(os.path.join(work, "out"), exist_ok=True)
    _prepare(folder)
    seeds = list(range(first, first + count))
    batches = [(program, work, seeds[k::jobs]) for k in range(jobs)]
    with multiprocessing.Pool(jobs) as pool:
        records = [r for batch in pool.map(_edit_batch, batches) for r in batch]
    records.sort(key=lambda r: r["seed"])
    table, closed, refused = {}, 0, 0
    with open(os.path.join(work, "results.jsonl"), "w") as f:
        for record in records:
            f.write(json.dumps(record) + "\n")
            closed += record.get("closed", 0)
            refused += record.get("refused", 0)
            for cls, _, _ in record["findings"]:
                table.setdefault(cls, set()).add(record["seed"])
    print("seeds %d, edits closed %d, closes refused %d" % (len(records), closed, refused))
    for cls, found in sorted(table.items()):
        print("%-40s %5d  e.g. seed %d" % (cls, len(found), min(found)))
    if not table:
        print("no findings")
    return 1 if fail_on_finding and table else 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "make":
        make(argv[2], int(argv[3]), int(argv[4]))
        return 0
    if len(argv) in (4, 5) and argv[1] == "compare":
        for finding in compare(argv[2], argv[3], argv[4] if len(argv) == 5 else ""):
            print(*finding)
        return 0
    if len(argv) >= 6 and argv[1] == "run":
        rest = [a for a in argv[6:] if a != "--fail-on-finding"]
        jobs = int(rest[0]) if rest else 1
        return run(os.path.abspath(argv[2]), os.path.abspath(argv[3]), int(argv[4]), int(argv[5]), jobs,
                   "--fail-on-finding" in argv)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
