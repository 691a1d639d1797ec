#!/usr/bin/python3
"""Structural variants of the call-sequence inputs: the same pages and forms, written in the
shapes other writers use (pikepdf and qpdf as the writers, plus hand-made updates).

    variants.py make FOLDER FIRST COUNT [JOBS]
    variants.py check FOLDER
    variants.py run PROGRAM WORK FIRST COUNT [JOBS]

make writes FOLDER/seedN.pdf and seedN.txt (the password, the page count) for the seeds
FIRST..FIRST+COUNT-1, with the picture and certificate scribo-sequences signs with; check
asks qpdf and mutool whether each is clean and has its pages; run
makes them in WORK/inputs and lets PROGRAM (the built scribo-sequences) edit each with its
own seed, judged by scribo-sequences/judge.py (results in WORK/results.jsonl). Each
variant is one source of scribo-sequences/inputs.py rewritten at random:
  - direct arrays and dictionaries made objects of their own (Contents, Kids, Resources and
    each of its categories, MediaBox, CropBox, Annots, each annotation's Rect and AP,
    AcroForm, DR, Fields, Names, Outlines) and objects of their own made direct (fonts,
    annotations);
  - Contents split into 1..50 streams at token boundaries, with empty streams, and streams
    shared between pages;
  - page trees 1..30 deep, MediaBox, Resources and Rotate inherited from inner nodes, an
    annotation shared between pages;
  - written with classic tables, object and cross-reference streams, linearized, encrypted
    (R4, R6), and with incremental updates that shadow objects, free one, reuse a freed
    number at generation 1, move a content stream or a page (with every object naming it) to
    generation 1 and hold Rotate and MediaBox by reference, and hybrid updates (a table whose
    trailer's XRefStm moves objects into an object stream).
make draws the variants on JOBS cores (run passes its own)."""
import io
import json
import multiprocessing
import os
import random
import re
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scribo-sequences"))
import inputs  # noqa: E402
from judge import QUICK_MALLOC  # noqa: E402

INHERITED = ("/MediaBox", "/Resources", "/Rotate", "/CropBox")


def _source(rng):
    """(bytes, pages) of an undamaged source of the call-sequence inputs."""
    while True:
        data, pages, damaged = inputs.make_source(rng)
        if not damaged:
            return data, pages


def _own(pdf, rng, value, p=0.5):
    """The value, made an object of its own with probability p when it is direct."""
    if isinstance(value, (Array, Dictionary)) and not value.is_indirect and rng.random() < p:
        return pdf.make_indirect(value)
    return value


def _direct(value):
    """A direct copy of an indirect array or dictionary (its members stay as they are)."""
    if isinstance(value, Dictionary):
        return Dictionary({k: value[k] for k in value.keys()})
    if isinstance(value, Array):
        return Array(list(value))
    return value


def _tokens(data):
    """The content's tokens as byte strings, strings in parentheses kept whole."""
    return re.findall(rb"\((?:\\.|[^\\)])*\)|\[|\]|<<|>>|<[^>]*>|[^\s\[\]()<>]+", data)


def _split_contents(pdf, rng, page, shared, empty):
    data = page.Contents.read_bytes() if isinstance(page.Contents, pikepdf.Stream) else b""
    tokens = _tokens(data)
    if not tokens:
        return
    pieces = rng.randint(1, min(50, len(tokens)))
    cuts = sorted(rng.sample(range(1, len(tokens)), pieces - 1)) if pieces > 1 else []
    streams, start = [], 0
    for cut in cuts + [len(tokens)]:
        streams.append(pikepdf.Stream(pdf, b" ".join(tokens[start:cut]) + b"\n"))
        start = cut
    for _ in range(rng.choice([0, 0, 1, 3])):
        streams.insert(rng.randint(0, len(streams)), pikepdf.Stream(pdf, empty))
    if rng.random() < 0.4:  # a stream other pages list too, first or last: it holds "q Q"
        streams.insert(rng.choice([0, len(streams)]), shared)
    page.Contents = _own(pdf, rng, Array(streams), 0.5)


def _push_down(page):
    """Inherited attributes copied onto the page."""
    for key in INHERITED:
        node = page
        for _ in range(64):
            if key in node:
                page[key] = node[key]
                break
            if "/Parent" not in node:
                break
            node = node.Parent


def _build_tree(pdf, rng, pages, levels):
    """A node over the pages with a spine `levels` deep; pages keep their order."""
    node = pdf.make_indirect(Dictionary(Type=Name.Pages))
    kids = list(pages)
    if levels > 1 and len(pages) > 0:
        first = rng.randint(0, len(pages) - 1)
        last = rng.randint(first + 1, len(pages))
        child = _build_tree(pdf, rng, pages[first:last], levels - 1)
        kids = list(pages[:first]) + [child] + list(pages[last:])
    for kid in kids:
        kid.Parent = node
    node.Kids = _own(pdf, rng, Array(kids), 0.4)
    node.Count = sum(int(k.Count) if k.get("/Type") == Name.Pages else 1 for k in kids)
    return node


def _text(value):
    return bytes(value.unparse()) if isinstance(value, pikepdf.Object) else repr(value).encode()


def _leaves(node):
    out = []
    for kid in node.Kids:
        out.extend(_leaves(kid) if kid.get("/Type") == Name.Pages else [kid])
    return out


def _hoist(pdf, rng, node):
    """Attributes every page below shares moved onto the node, top down."""
    below = _leaves(node)
    for key in INHERITED:
        values = {_text(p[key]) if key in p else None for p in below}
        if len(values) == 1 and None not in values and rng.random() < 0.4:
            node[key] = _own(pdf, rng, below[0][key], 0.3)
            for p in below:
                del p[key]
    for kid in node.Kids:
        if kid.get("/Type") == Name.Pages:
            _hoist(pdf, rng, kid)


def _rebuild_tree(pdf, rng, hoist):
    pages = [p.obj for p in pdf.pages]
    for page in pages:
        _push_down(page)
    root = _build_tree(pdf, rng, pages, rng.choice([1, 2, 3, rng.randint(4, 30)]))
    pdf.Root.Pages = root
    if hoist:
        _hoist(pdf, rng, root)


def _annotations(pdf, rng, pages):
    shared_link = None
    for page in pages:
        if "/Annots" not in page:
            continue
        annots = Array([_own(pdf, rng, a, 0.5) if not a.is_indirect else a
                        for a in page.Annots])
        for a in annots:
            a.Rect = _own(pdf, rng, a.Rect, 0.3)
            if a.get("/Subtype") == Name.Link and shared_link is None:
                shared_link = a
        page.Annots = _own(pdf, rng, annots, 0.5)
    if shared_link is not None and shared_link.is_indirect and rng.random() < 0.3:
        other = rng.choice(pages)
        if "/Annots" not in other:
            other.Annots = Array()
        # Compared by number: pikepdf compares dictionaries deeply, through the link's page.
        if shared_link.objgen not in [a.objgen for a in other.Annots]:
            other.Annots.append(shared_link)


def _form(pdf, rng):
    form = pdf.Root.get("/AcroForm")
    if form is None:
        return
    form.Fields = _own(pdf, rng, form.Fields, 0.5)
    if "/DR" in form:
        form.DR.Font = _own(pdf, rng, form.DR.Font, 0.4)
        form.DR = _own(pdf, rng, form.DR, 0.5)
    for field in form.Fields:
        if "/AP" not in field and rng.random() < 0.5:
            look = pikepdf.Stream(pdf, b"0 0 1 rg 0 0 5 5 re f")
            look.BBox = Array([0, 0, 130, 20])
            look.Subtype = Name.Form
            field.AP = _own(pdf, rng, Dictionary(N=look), 0.5)
    pdf.Root.AcroForm = _own(pdf, rng, form, 0.5)


def _outlines_and_names(pdf, rng, first_page):
    if rng.random() < 0.5:
        item = pdf.make_indirect(Dictionary(Title=pikepdf.String("one"),
                                            Dest=Array([first_page, Name.Fit])))
        outlines = Dictionary(Type=Name.Outlines, First=item, Last=item, Count=1)
        outlines = pdf.make_indirect(outlines)
        item.Parent = outlines
        pdf.Root.Outlines = outlines
    if rng.random() < 0.5:
        dests = Dictionary(Names=Array([pikepdf.String("start"), Array([first_page, Name.Fit])]))
        pdf.Root.Names = _own(pdf, rng, Dictionary(Dests=_own(pdf, rng, dests)), 0.5)


def _resources(pdf, rng, page, fonts_direct):
    res = page.get("/Resources")
    if res is None:
        return
    res = _direct(res) if res.is_indirect and rng.random() < 0.3 else res
    if "/Font" in res:
        font = res.Font
        if fonts_direct:
            font = Dictionary({k: _direct(font[k]) for k in font.keys()})
        res.Font = _own(pdf, rng, font, 0.5)
    page.Resources = _own(pdf, rng, res, 0.5)


def _rewrite(data, rng):
    """The source rewritten by pikepdf; (bytes, password)."""
    pdf = pikepdf.open(io.BytesIO(data))
    pages = [p.obj for p in pdf.pages]
    for page in pages:
        _push_down(page)
    fonts_direct = rng.random() < 0.3
    # qpdf gives an empty stream a Flate filter over no bytes, which is no zlib data: empty
    # streams are written uncompressed, and "empty" is a space where streams are compressed.
    compress = rng.random() < 0.5
    empty = b" " if compress else b""
    shared = pikepdf.Stream(pdf, b"q Q\n" if rng.random() < 0.5 else empty)
    for page in pages:
        _resources(pdf, rng, page, fonts_direct)
        if rng.random() < 0.6:
            _split_contents(pdf, rng, page, shared, empty)
        page.MediaBox = _own(pdf, rng, page.MediaBox, 0.3)
        if rng.random() < 0.2:
            page.CropBox = _own(pdf, rng, Array(list(page.MediaBox)), 0.5)
    _annotations(pdf, rng, pages)
    _form(pdf, rng)
    _outlines_and_names(pdf, rng, pages[0])
    form = rng.choice(["classic", "classic", "objstm", "linear", "linear-objstm", "r4", "r6"])
    if rng.random() < 0.7:
        # A linearized file's pages carry their attributes themselves.
        _rebuild_tree(pdf, rng, hoist=not form.startswith("linear"))
    options = dict(object_stream_mode=pikepdf.ObjectStreamMode.disable, compress_streams=compress)
    password = ""
    if "objstm" in form:
        options["object_stream_mode"] = pikepdf.ObjectStreamMode.generate
    if form.startswith("linear"):
        options["linearize"] = True
    if form in ("r4", "r6"):
        password = rng.choice(inputs.PASSWORDS)
        options["encryption"] = pikepdf.Encryption(owner=password + "!", user=password,
                                                   R=4 if form == "r4" else 6)
    if rng.random() < 0.5:
        pdf.make_indirect(Dictionary(Orphan=True))  # an object an update frees
    out = io.BytesIO()
    pdf.save(out, **options)
    data = out.getvalue()
    if form in ("classic", "linear") and rng.random() < 0.7:
        for _ in range(rng.randint(1, 2)):
            data = _append_update(data, rng)
    if form == "classic" and rng.random() < 0.3:
        data = _append_hybrid_update(data, rng)
    return data, password


def _first_free(pdf):
    """A number above the file's objects and above those qpdf made on opening: it copies
    attributes a page inherits onto the page as objects the file never held."""
    numbers = [o.objgen[0] for o in pdf.objects if isinstance(o, pikepdf.Object)]
    return max([int(pdf.trailer.Size), len(pdf.objects) + 1] + [n + 1 for n in numbers])


def _append_update(data, rng):
    """One incremental update with a classic table: pages written again (one with Rotate or
    MediaBox by reference), a content stream moved to generation 1 at its own number, a page
    moved to generation 1 with every object naming it written again, and an orphan object
    freed."""
    pdf = pikepdf.open(io.BytesIO(data))
    startxref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    written = int(pdf.trailer.Size)
    size = _first_free(pdf)
    pending, entries = {}, {}  # number: (generation, text); number: free entry

    def add_unwritten(text):
        """The objects the text names that only qpdf's copy holds, written too."""
        for number in {int(n) for n in re.findall(rb"\b(\d+) 0 R\b", text)}:
            if number >= written and number not in pending:
                held = pdf.get_object((number, 0)).unparse(resolved=True)
                pending[number] = (0, held)
                add_unwritten(held)

    # The tree walked by hand: pikepdf's page list copies inherited attributes onto the
    # pages as new objects, which the update would then name without writing them.
    pages = _leaves(pdf.Root.Pages)
    refs = {}
    for page in pages:
        contents = page.get("/Contents")
        listed = [contents] if isinstance(contents, pikepdf.Stream) else list(contents or [])
        for s in listed:
            if s.is_indirect:
                refs.setdefault(s.objgen, []).append(page.objgen)
    for obj in pages:
        if rng.random() < 0.5:
            continue
        text = obj.unparse(resolved=True)
        if obj.objgen[1] != 0:
            continue
        moved = [s for s, owners in refs.items() if owners == [obj.objgen] and s[1] == 0]
        if moved and rng.random() < 0.5:
            number = moved[0][0]
            stream = pdf.get_object(moved[0])
            raw = stream.read_bytes()
            pending[number] = (1, b"<< /Length %d >>\nstream\n" % len(raw) + raw + b"\nendstream")
            text = re.sub(rb"\b%d 0 R" % number, b"%d 1 R" % number, text)
        for key in (b"/Rotate", b"/MediaBox"):
            match = re.search(re.escape(key) + rb" (\d+\b(?!\s+\d+\s+R)|\[[^\]]*\])", text)
            if match and rng.random() < 0.5:
                pending[size] = (0, match.group(1))
                text = text[:match.start(1)] + b"%d 0 R" % size + text[match.end(1):]
                size += 1
        pending[obj.objgen[0]] = (0, text)
    if rng.random() < 0.3:
        _page_to_generation_one(pdf, data, rng, pages, written, pending)
    for number, (_, text) in list(pending.items()):
        add_unwritten(text)
    for obj in pdf.objects:
        if isinstance(obj, Dictionary) and "/Orphan" in obj and obj.objgen[0] not in pending:
            entries[obj.objgen[0]] = b"0000000000 00001 f"
    if not entries and not pending:
        return data
    body = bytearray(b"\n")
    for number in sorted(pending):
        generation, text = pending[number]
        entries[number] = ("%010d %05d n" % (len(data) + len(body), generation)).encode()
        body.extend(b"%d %d obj\n" % (number, generation) + text + b"\nendobj\n")
    xref = len(data) + len(body)
    table = bytearray(b"xref\n")
    for number in sorted(entries):
        table += b"%d 1\n" % number + entries[number] + b" \n"
    trailer = Dictionary(Size=max(written, max(entries) + 1), Root=pdf.trailer.Root,
                         Prev=startxref)
    for key in ("/Info", "/ID"):
        if key in pdf.trailer:
            trailer[key] = pdf.trailer[key]
    table += b"trailer\n" + trailer.unparse() + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return data + bytes(body) + bytes(table)


def _as_written(data, number):
    """The text of object `number` 0 as the file's last section wrote it."""
    found = re.findall(rb"(?<![0-9])%d 0 obj\s*(.*?)\s*endobj" % number, data, re.S)
    return found[-1] if found else None


def _page_to_generation_one(pdf, data, rng, pages, written, pending):
    """A page written again at generation 1 of its own number, and every object that names
    it (its node, annotations, destinations) written again naming the new generation. A node
    is taken as the file wrote it: qpdf moved its inherited attributes onto the pages."""
    candidates = [p for p in pages if p.objgen[1] == 0 and p.objgen[0] < written]
    if not candidates:
        return
    number = rng.choice(candidates).objgen[0]
    named = re.compile(rb"\b%d 0 R\b" % number)
    texts = {}
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Object):
            continue  # a number or a name held as an object names no page
        at, generation = obj.objgen
        if at == 0 or at >= written or (at in pending and pending[at][0] != generation):
            continue
        if isinstance(obj, pikepdf.Stream):
            if named.search(obj.stream_dict.unparse(resolved=True)):
                return  # a stream naming the page: left as it is
            continue
        text = pending[at][1] if at in pending else obj.unparse(resolved=True)
        if isinstance(obj, Dictionary) and obj.get("/Type") == Name.Pages and at not in pending:
            text = _as_written(data, at) or text
        if generation != 0:
            if named.search(text):
                return
            continue
        again = named.sub(b"%d 1 R" % number, text)
        if at == number or again != text:
            texts[at] = again
    for at, text in texts.items():
        pending[at] = (1 if at == number else 0, text)


def _append_hybrid_update(data, rng):
    """An update for readers of both kinds: its table lists a new object stream, and the
    cross-reference stream its trailer's XRefStm names moves a few dictionaries into it."""
    pdf = pikepdf.open(io.BytesIO(data))
    startxref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = _first_free(pdf)
    root = pdf.trailer.Root.objgen
    movable = [o for o in pdf.objects if isinstance(o, Dictionary) and o.is_indirect
               and o.objgen[1] == 0 and o.objgen != root and "/Type" in o
               and o.Type in (Name.Font, Name.Annot, Name.Outlines)]
    if not movable:
        return data
    moved = sorted(rng.sample(movable, min(3, len(movable))), key=lambda o: o.objgen[0])
    bodies = [bytes(o.unparse(resolved=True)) for o in moved]
    header, offset = b"", 0
    for o, body in zip(moved, bodies):
        header += b"%d %d " % (o.objgen[0], offset)
        offset += len(body) + 1
    packed = header + b"".join(body + b"\n" for body in bodies)
    body = bytearray(b"\n")
    at_stream = len(data) + len(body)
    body += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n"
             % (size, len(moved), len(header), len(packed)) + packed + b"\nendstream\nendobj\n")
    rows = b"".join(b"\x02" + size.to_bytes(4, "big") + k.to_bytes(2, "big")
                    for k in range(len(moved)))
    index = b" ".join(b"%d 1" % o.objgen[0] for o in moved)
    at_xref = len(data) + len(body)
    body += (b"%d 0 obj\n<< /Type /XRef /W [1 4 2] /Index [%s] /Size %d /Length %d >>\nstream\n"
             % (size + 1, index, size + 2, len(rows)) + rows + b"\nendstream\nendobj\n")
    table_at = len(data) + len(body)
    table = b"xref\n%d 2\n%010d 00000 n \n%010d 00000 n \n" % (size, at_stream, at_xref)
    trailer = Dictionary(Size=size + 2, Root=pdf.trailer.Root, Prev=startxref, XRefStm=at_xref)
    for key in ("/Info", "/ID"):
        if key in pdf.trailer:
            trailer[key] = pdf.trailer[key]
    table += b"trailer\n" + trailer.unparse() + b"\nstartxref\n%d\n%%%%EOF\n" % table_at
    return data + bytes(body) + table


def make(folder, first, count, jobs=1):
    os.makedirs(folder, exist_ok=True)
    inputs._png(os.path.join(folder, "picture.png"))
    if not os.path.exists(os.path.join(folder, "cert.pem")):
        inputs.make_certificate(folder)
    chunks = [(folder, s, min(50, first + count - s)) for s in range(first, first + count, 50)]
    with multiprocessing.Pool(jobs) as pool:
        pool.starmap(_make_seeds, chunks)


def _make_seeds(folder, first, count):
    for seed in range(first, first + count):
        rng = random.Random(seed)
        path = os.path.join(folder, "seed%d.pdf" % seed)
        # Now and then pikepdf writes a page that names a box it did not write (seen with
        # Kids held by reference): such a variant is drawn again from the same generator.
        for attempt in range(5):
            data, pages = _source(rng)
            variant, password = _rewrite(data, rng)
            with open(path, "wb") as f:
                f.write(variant)
            if not _warnings(path, password):
                break
            print("seed %d: attempt %d drawn again" % (seed, attempt + 1), flush=True)
        with open(os.path.join(folder, "seed%d.txt" % seed), "w", encoding="utf-8") as f:
            f.write(password + "\n%d\n" % pages)


def _warnings(path, password):
    """What mutool says while drawing the file, besides the note on ICC support."""
    drawn = subprocess.run(["mutool", "draw", "-q", "-r", "24", "-o", "/dev/null", "-p", password,
                            path],
                           capture_output=True, env=dict(os.environ, **QUICK_MALLOC))
    return [line for line in drawn.stderr.decode("utf-8", "replace").splitlines()
            if "ICC support" not in line]


def check(folder):
    """qpdf's and mutool's judgement of every variant in the folder: the seeds whose variant
    either warns about or whose page count is not the one its .txt names. A variant must be
    legal."""
    bad = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("seed") and n.endswith(".pdf"))
    for name in names:
        path = os.path.join(folder, name)
        with open(path[:-4] + ".txt", encoding="utf-8") as f:
            password, pages = f.readline().rstrip("\n"), int(f.readline())
        checked = subprocess.run(["qpdf", "--check", "--password=" + password, path],
                                 capture_output=True)
        shown = subprocess.run(["qpdf", "--show-npages", "--password=" + password, path],
                               capture_output=True)
        warned = _warnings(path, password)
        if checked.returncode != 0 or shown.stdout.strip() != str(pages).encode() or warned:
            bad.append(name)
            said = (checked.stderr or checked.stdout).decode("utf-8", "replace")
            print(name, (said.strip().splitlines() + warned)[:1])
    print("variants: %d, not clean: %d" % (len(names), len(bad)))
    return 1 if bad else 0


def run(program, work, first, count, jobs):
    """The variants of the seeds, each edited by its seed through scribo-sequences and judged
    by its judge (qpdf, pikepdf, mutool); prints the classes found."""
    make(os.path.join(work, "inputs"), first, count, jobs)
    results = os.path.join(work, "results.jsonl")
    if os.path.exists(results):
        os.remove(results)
    runner = os.path.join(HERE, "..", "scribo-sequences", "run.py")
    code = subprocess.call([sys.executable, runner, program, work, str(first), str(count),
                            "--jobs", str(jobs)])
    with open(results) as lines:
        found = [json.loads(line) for line in lines]
    # Classes named "note-..." are sound behaviour worth counting, not faults.
    faults = [r for r in found if any(not f[0].startswith("note-") for f in r["findings"])]
    return code or (1 if faults or len(found) < count else 0)


if __name__ == "__main__":
    if len(sys.argv) in (5, 6) and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
             int(sys.argv[5]) if len(sys.argv) == 6 else 1)
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    elif len(sys.argv) in (6, 7) and sys.argv[1] == "run":
        sys.exit(run(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
                     int(sys.argv[6]) if len(sys.argv) == 7 else 1))
    else:
        sys.exit(__doc__)
