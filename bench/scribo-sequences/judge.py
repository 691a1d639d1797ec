"""Judges one scribo-sequences result (OUT/SEED.txt and its PDFs) with qpdf, pikepdf and
mutool. Answers a list of (class, detail)."""
import json
import os
import re
import subprocess

import pikepdf

MARKER = re.compile(r"\b(?:IN|NP|ED)\d+\b")
NON_ASCII_WEAK = ("r2", "r3", "r4")


# glibc hands large freed blocks back at once and qpdf and mutool ask for them again: most
# of their time went to the kernel. Kept, the same checks cost a third.
QUICK_MALLOC = {"MALLOC_TRIM_THRESHOLD_": "1000000000", "MALLOC_TOP_PAD_": "268435456",
                "MALLOC_MMAP_THRESHOLD_": "1000000000"}


def _run(args, timeout=120):
    try:
        done = subprocess.run(args, capture_output=True, timeout=timeout,
                              env=dict(os.environ, **QUICK_MALLOC))
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -999, "", "timeout"


def read_manifest(path):
    m = {"pages": [], "links": [], "fields": [], "calls": [], "saves": [], "reader_pages": [],
         "arcs": [], "texts": [], "fieldtimes": [], "signs": []}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            key, rest = parts[0], parts[1:]
            if key in ("mode", "input"):
                m[key] = rest[0]
            elif key == "password":
                m["password"] = bytes.fromhex(rest[0][1:]).decode("utf-8")
            elif key == "page":
                m["pages"].append({"id": rest[0], "checked": rest[1] == "1", "markers": set(rest[2:])})
            elif key == "link":
                m["links"].append({"page": rest[0], "kind": rest[1], "now": rest[2], "index": rest[3],
                                   "file": len(rest) > 4 and rest[4] == "1"})
            elif key == "field":
                m["fields"].append({"page": rest[0], "kind": int(rest[1]), "answer": int(rest[2]),
                                    "name": bytes.fromhex(rest[3][1:]).decode("utf-8"),
                                    "group": bytes.fromhex(rest[4][1:]).decode("utf-8"),
                                    "round": int(rest[5]) if len(rest) > 5 else 0,
                                    "font": bytes.fromhex(rest[6][1:]).decode("utf-8") if len(rest) > 6 else ""})
            elif key == "pdfa":
                m["pdfa"] = rest[0] == "1"
            elif key == "call":
                m["calls"].append((rest[0], int(rest[1]), rest[2] == "1"))
            elif key == "save":
                m["saves"].append((rest[0], int(rest[1])))
            elif key == "reader_pages":
                m["reader_pages"].append(int(rest[0]))
            elif key == "fieldtime":
                m["fieldtimes"].append((int(rest[0]), int(rest[1]), rest[2] == "1"))
            elif key == "probe" and rest[0] == "arc":
                m["arcs"].append((rest[1], [float(v) for v in rest[2:6]]))
            elif key == "probe" and rest[0] == "text":
                m["texts"].append((rest[1], rest[2], float(rest[3]), float(rest[4])))
            elif key == "sign":
                m["signs"].append((int(rest[0]), len(rest) < 2 or rest[1] == "1",
                                   int(rest[2]) if len(rest) > 2 else 1))
    return m


def _page_texts(path, password, folder, count):
    code, _, err = _run(["mutool", "draw", "-q", "-F", "txt", "-p", password, "-o",
                         os.path.join(folder, "p%d.txt"), path])
    return code, err, _read_pages(os.path.join(folder, "p%d.txt"), count)


def _read_pages(pattern, count):
    """The texts of the files the pattern names for pages 1..count ("" where one is missing),
    removed once read."""
    texts = []
    for k in range(1, count + 1):
        try:
            with open(pattern % k, encoding="utf-8", errors="replace") as f:
                texts.append(f.read())
            os.remove(pattern % k)
        except OSError:
            texts.append("")
    return texts


def _gs_page_texts(path, password, folder, count):
    """Each page's text as ghostscript extracts it."""
    _run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
          "-sPDFPassword=" + password, "-sOutputFile=" + os.path.join(folder, "g%d.txt"), path])
    return _read_pages(os.path.join(folder, "g%d.txt"), count)


def _field_tree(pdf):
    """Terminal fields as (full name, FT, object) and every widget dict reachable from Fields."""
    out, widgets = [], []
    root = pdf.Root.get("/AcroForm")
    if root is None:
        return out, widgets, None

    def walk(field, prefix, ft, depth):
        if depth > 30 or not isinstance(field, pikepdf.Dictionary):
            return
        t = field.get("/T")
        name = prefix
        if t is not None:
            part = str(t)
            name = prefix + "." + part if prefix else part
        ft = field.get("/FT", ft)
        kids = field.get("/Kids")
        named_kids = [k for k in kids if isinstance(k, pikepdf.Dictionary) and "/T" in k] if kids is not None else []
        if named_kids:
            for kid in kids:
                walk(kid, name, ft, depth + 1)
            return
        out.append((name, str(ft) if ft is not None else None, field))
        if kids is not None:
            widgets.extend(k for k in kids if isinstance(k, pikepdf.Dictionary))
        else:
            widgets.append(field)

    for field in root.get("/Fields", []):
        walk(field, "", None, 0)
    return out, widgets, root


def _annots(page):
    """The page's annotations; none for a page-tree entry that is no object (a damaged tree)."""
    return page.obj.get("/Annots", []) if page.obj is not None else []


def _check_fields(pdf, m, findings, page_ids):
    fields, widgets, acro = _field_tree(pdf)
    expected = {}
    for f in m["fields"]:
        # Without a font the renderer makes no field and answers 0, as its interface says.
        if f["font"] == "NoSuchFont":
            continue
        if 1 <= f["kind"] <= 5 and f["page"] in page_ids and f["answer"] == 0:
            ft = "widget"  # joined fields take their parent's type: count widgets only
            expected[(f["page"], ft)] = expected.get((f["page"], ft), 0) + 1
    listed = {w.objgen for w in widgets if w.is_indirect}
    actual = {}
    for index, page in enumerate(pdf.pages):
        for annot in _annots(page):
            if not isinstance(annot, pikepdf.Dictionary) or annot.get("/Subtype") != "/Widget":
                continue
            if annot.is_indirect and annot.objgen not in listed:
                findings.append(("field-unlisted", "page %d widget %s not reachable from Fields" % (index, annot.objgen)))
            ft = "widget"
            key = (page_ids[index] if index < len(page_ids) else "?", str(ft))
            actual[key] = actual.get(key, 0) + 1
    for key, count in expected.items():
        have = actual.get(key, 0)
        have -= m.get("source_widgets", {}).get(key, 0)
        if have < count:
            findings.append(("field-lost", "%s %s: %d widgets for %d calls" % (key[0], key[1], have, count)))
    by_name = {}
    for name, ft, obj in fields:
        by_name.setdefault(name, []).append((ft, obj is not None and obj.objgen in m.get("source_fields", ())))
    for name, entries in by_name.items():
        if len(entries) > 1:
            kinds = [e[0] for e in entries]
            base = name[:-len("_af_image")] if name.endswith("_af_image") else name
            rounds = {f["round"] for f in m["fields"]
                      if base in (f["name"], f["group"]) or (not f["name"] and re.fullmatch(r"F\d+", base))}
            if any(e[1] for e in entries) or len(rounds) > 1:
                klass = "field-name-duplicate-of-file-field"
            elif len(set(kinds)) > 1 or kinds[0] == "/Btn":  # a radio group beside a check box
                klass = "field-name-shared-across-kinds"
            else:
                klass = "field-name-duplicate-same-kind"
            findings.append((klass, "%r: %s" % (name, kinds)))
    if acro is None:
        return
    dr_fonts = set()
    dr = acro.get("/DR")
    if isinstance(dr, pikepdf.Dictionary) and isinstance(dr.get("/Font"), pikepdf.Dictionary):
        dr_fonts = {str(k)[1:] for k in dr.Font.keys()}
    default_da = acro.get("/DA")
    for name, ft, obj in fields:
        da = obj.get("/DA", default_da)
        if da is None:
            continue
        font = re.search(rb"/([^\s/]+)\s+[-\d.]+\s+Tf", bytes(da))
        if font and font.group(1).decode("latin-1") not in dr_fonts:
            # An edit whose file has a form (its own, or one an earlier round wrote).
            rounds = sum(1 for c in m["calls"] if c[0] == "EditPdf")
            klass = "field-resources-lost-in-edit" if m["mode"] == "edit" and (m.get("source_form") or rounds > 1) else "da-font-missing"
            findings.append((klass, "%r DA %s not in DR %s" % (name, bytes(da), sorted(dr_fonts))))


def _check_links(pdf, m, findings, page_ids):
    objgen_to_id = {p.obj.objgen: page_ids[i] for i, p in enumerate(pdf.pages)
                    if i < len(page_ids) and p.obj is not None}
    actual = {}
    for index, page in enumerate(pdf.pages):
        pid = page_ids[index] if index < len(page_ids) else "?"
        for annot in _annots(page):
            if not isinstance(annot, pikepdf.Dictionary) or annot.get("/Subtype") != "/Link":
                continue
            if "/A" in annot and annot.A.get("/S") == "/URI":
                actual.setdefault(pid, []).append("uri")
                continue
            dest = annot.get("/Dest")
            if isinstance(dest, pikepdf.Array) and len(dest) > 0 and dest[0] is None:
                findings.append(("link-to-deleted-page", "link on %s to a freed page" % pid))
                actual.setdefault(pid, []).append("other")
            elif isinstance(dest, pikepdf.Array) and len(dest) > 0 and isinstance(dest[0], pikepdf.Dictionary):
                target = objgen_to_id.get(dest[0].objgen) if dest[0].is_indirect else None
                if target is None:
                    findings.append(("link-dangling", "link on %s to an object not in the page tree" % pid))
                actual.setdefault(pid, []).append(target)
            else:
                actual.setdefault(pid, []).append("other")
    for link in m["links"]:
        page = link["page"]
        if page not in page_ids:
            continue
        have = actual.get(page, [])
        if link["kind"] == "uri":
            if "uri" in have:
                have.remove("uri")
            else:
                findings.append(("link-lost", "uri link on %s" % page))
            continue
        target = link["now"]
        if target == "-" or target not in page_ids:
            continue  # a target that never came, or was deleted later
        if target in have:
            have.remove(target)
        else:
            findings.append(("link-lost", "goto link on %s to %s (index %s)" % (page, target, link["index"])))


GLYPH_INDEX_WARNING = re.compile(r"FT_\w+\((.+),(\d+)\): invalid glyph index")


def _cff_glyph_counts(pdf):
    """Glyph counts of the whole OpenType CFF programs the file embeds, by font name."""
    from fontTools.ttLib import TTFont
    import io
    counts = {}
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Dictionary) or obj.get("/Type") != "/FontDescriptor":
            continue
        program = obj.get("/FontFile3")
        if program is None or program.get("/Subtype") != "/OpenType":
            continue
        try:
            counts[str(obj.FontName)[1:].split("+", 1)[-1]] = TTFont(io.BytesIO(program.read_bytes()))["maxp"].numGlyphs
        except Exception:  # an unreadable program keeps its warning a finding
            continue
    return counts


def _without_codes_past_cff_glyphs(pdf, lines):
    """Scribo gives each character a CFF font lacks a code past the font's glyphs, which a
    reader draws as glyph 0 (ghostscript does); mutool warns and draws nothing there. Those
    warnings become a note; any other glyph index stays a finding."""
    matches = [(l, GLYPH_INDEX_WARNING.search(l)) for l in lines]
    if not any(m for _, m in matches):
        return lines, ""
    counts = _cff_glyph_counts(pdf)
    kept, past = [], ""
    for line, match in matches:
        # mutool cuts a long font name short in its warning
        name = match.group(1).split("+", 1)[-1] if match else None
        glyphs = [n for font, n in counts.items() if name and font.startswith(name)]
        if glyphs and int(match.group(2)) >= max(glyphs):
            past = past or line[:200]
        else:
            kept.append(line)
    return kept, past


def _sound_tree(pdf):
    """Whether the page tree from the catalog reaches no node twice and every kid's Parent
    is the node that lists it."""
    seen = set()

    def walk(node, depth):
        if depth > 1000 or node.objgen in seen:
            return False
        seen.add(node.objgen)
        for kid in node.get("/Kids", []):
            if not isinstance(kid, pikepdf.Dictionary) or not kid.is_indirect:
                return False
            parent = kid.get("/Parent")
            if parent is None or parent.objgen != node.objgen:
                return False
            if kid.get("/Type") == pikepdf.Name.Pages and not walk(kid, depth + 1):
                return False
            if kid.get("/Type") != pikepdf.Name.Pages and kid.objgen in seen:
                return False
            seen.add(kid.objgen)
        return True

    root = pdf.Root.get("/Pages")
    return isinstance(root, pikepdf.Dictionary) and root.is_indirect and walk(root, 0)


def _check_dash(pdf, findings):
    for index, page in enumerate(pdf.pages):
        if page.obj is None:
            continue
        try:
            for operands, operator in pikepdf.parse_content_stream(page):
                if str(operator) == "d" and operands and isinstance(operands[0], pikepdf.Array):
                    if len(operands[0]) % 2 == 1 and len(operands[0]) > 1:
                        findings.append(("dash-array-odd", "page %d dash %s" % (index, list(operands[0]))))
                        return
        except pikepdf.PdfError as error:
            findings.append(("content-unparsable", "page %d: %s" % (index, error)))
            return


POINTS_PER_MM = 72 / 25.4
# Bounds no sound sequence comes near: a comb of a huge MaxLen once wrote a divider per cell.
FIELD_MS, FILE_BYTES = 5000, 30 << 20


def _check_bounds(result, m, findings):
    slow = [t for t in m["fieldtimes"] if t[0] > FIELD_MS]
    if slow:
        findings.append(("field-slow", "AddFormField %d ms, MaxLen %d comb %s" % max(slow)))
    size = os.path.getsize(result)
    if size > FILE_BYTES:
        findings.append(("file-oversize", "%d bytes" % size))


def _read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def _red_box(path):
    """The box (pixels) of the clearly red pixels of the page picture, or None."""
    w, h, pixels = _read_ppm(path)
    xs, ys = [], []
    for y in range(h):
        row = pixels[3 * w * y:3 * w * (y + 1)]
        for x in range(w):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 180 and g < 90 and b < 90:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def _check_arcs(result, pw, m, page_ids, scratch, findings):
    """A filled ellipse of a full turn or more covers its box (mutool draw at 72 dpi)."""
    for page, box in m["arcs"]:
        if page not in page_ids:
            continue
        picture = os.path.join(scratch, "arc.ppm")
        code, _, err = _run(["mutool", "draw", "-q", "-p", pw, "-r", "72", "-c", "rgb", "-o", picture,
                             result, str(page_ids.index(page) + 1)])
        if code != 0 or not os.path.exists(picture):
            continue  # the draw check reports it
        found = _red_box(picture)
        os.remove(picture)
        want = [v * POINTS_PER_MM for v in box]
        if found is None:
            findings.append(("arc-missing", "%s: nothing drawn for the box %s mm" % (page, box)))
        elif any(abs(a - b) > 2.5 for a, b in zip(found, want)):
            findings.append(("arc-extent", "%s: drawn %s px, asked %s" % (page, found, [round(v, 1) for v in want])))


def _check_texts(result, pw, m, page_ids, scratch, findings):
    """Each probe word starts where it was asked (mutool's structured text, points)."""
    pages = sorted({page for page, _, _, _ in m["texts"] if page in page_ids})
    for page in pages:
        out = os.path.join(scratch, "probe.xml")
        code, _, _ = _run(["mutool", "draw", "-q", "-p", pw, "-F", "stext", "-o", out, result,
                           str(page_ids.index(page) + 1)])
        if code != 0 or not os.path.exists(out):
            continue
        with open(out, encoding="utf-8", errors="replace") as f:
            chars = re.findall(r'<char [^>]*x="([-\d.e]+)" y="([-\d.e]+)"[^>]* c="([^"]*)"', f.read())
        os.remove(out)
        text = "".join(c[2] for c in chars)
        for _, word, x, y in (t for t in m["texts"] if t[0] == page):
            at = text.find(word)
            if at < 0:
                findings.append(("text-probe-missing", "%s: %s" % (page, word)))
                continue
            got = (float(chars[at][0]), float(chars[at][1]))
            want = (x * POINTS_PER_MM, y * POINTS_PER_MM)
            if abs(got[0] - want[0]) > 2 or abs(got[1] - want[1]) > 2:
                findings.append(("text-misplaced", "%s: %s at %.1f %.1f pt, asked %.1f %.1f" % ((page, word) + got + want)))


def _check_signatures(result, pw, m, findings):
    """Every signature queued in a round that closed is in the file, and mutool verifies it."""
    closes = [c[2] for c in m["calls"] if c[0] == "EditClose"]
    # A document without pages has nothing to sign: such a signature is not queued.
    wanted = sum(1 for r, _, pages in m["signs"] if r - 1 < len(closes) and closes[r - 1] and pages)
    if not wanted:
        return
    code, out, err = _run(["mutool", "sign", "-v", "-p", pw, result])
    blocks = re.split(r"Verifying signature \d+:", out + err)[1:]
    signed = [b for b in blocks if "Signature is not signed" not in b]
    if len(signed) != wanted:
        findings.append(("signature-count", "%d signed, %d queued" % (len(signed), wanted)))
    for block in signed:
        if "Digest error" in block or not ("unchanged since signing" in block or "edits since signing" in block):
            findings.append(("signature-invalid", " ".join(block.split())[:200]))
            break


def _without_keys(objects):
    """The objects without the trailer and the Encrypt dictionary (new salts each save)."""
    if objects is None:
        return None
    return {k: v for k, v in objects.items()
            if k != "trailer" and not (isinstance(v.get("value"), dict) and v["value"].get("/Filter") == "/Standard")}


def _objects_json(path, password, data=False):
    code, out, err = _run(["qpdf", "--json=2", "--json-key=qpdf", "--password=" + password]
                          + (["--json-stream-data=inline", "--decode-level=none"] if data else []) + [path])
    if code not in (0, 3):
        return None
    return json.loads(out)["qpdf"][1]


CHANGEABLE = {"/Kids", "/Count", "/Contents", "/Annots", "/Fields", "/DR", "/NeedAppearances",
              "/ModDate", "/Producer", "/Creator", "/Rotate", "/Resources", "/Font", "/XObject",
              "/ExtGState", "/Pattern", "/Shading", "/ColorSpace", "/Parent", "/AcroForm", "/SigFlags",
              "/DA", "/CO", "/P"}


REFERENCE = re.compile(r"^\d+ \d+ R$")


def _resolved(value, objects):
    """The value a reference (qpdf's "N G R") leads to in the objects; others as they are."""
    if isinstance(value, str) and REFERENCE.match(value) and objects:
        target = objects.get("obj:" + value, {})
        return target.get("value", target.get("stream", {}).get("dict"))
    return value


def _names_deleted(value, deleted):
    """Whether the value names one of the deleted pages ("obj:N G R" keys)."""
    text = json.dumps(value)
    return any('"%s"' % key[4:] in text for key in deleted)


def _compare(old, new, path, findings, where, files=None):
    # A value held by reference on one side and in place on the other is compared resolved.
    if files and (isinstance(old, str) or isinstance(new, str)) and old != new:
        old, new = _resolved(old, files[0]), _resolved(new, files[1])
    if isinstance(old, dict) and isinstance(new, dict):
        for key, value in old.items():
            if key in CHANGEABLE:
                continue
            if key not in new:
                if files and _names_deleted(value, files[2]):
                    continue  # a destination of a deleted page goes by design
                findings.append(("untouched-changed", "%s: %s%s dropped" % (where, path, key)))
            else:
                _compare(value, new[key], path + key, findings, where, files)
    elif isinstance(old, (int, float)) and isinstance(new, (int, float)):
        if abs(float(old) - float(new)) > 1e-4 * max(1, abs(float(old))):
            findings.append(("untouched-changed", "%s: %s %s -> %s" % (where, path, old, new)))
    elif isinstance(old, list) and isinstance(new, list):
        if len(old) != len(new):
            if files and len(new) < len(old) and _names_deleted(old, files[2]):
                return  # a name tree's pair for a deleted page goes by design
            findings.append(("untouched-changed", "%s: %s length %d -> %d" % (where, path, len(old), len(new))))
        else:
            for k, (a, b) in enumerate(zip(old, new)):
                _compare(a, b, "%s[%d]" % (path, k), findings, where, files)
    elif old != new:
        findings.append(("untouched-changed", "%s: %s %r -> %r" % (where, path, str(old)[:60], str(new)[:60])))


def _check_untouched(source, result, password, findings, deleted_ok):
    old, new = _objects_json(source, password), _objects_json(result, password)
    if old is None or new is None:
        return
    newest = {}
    for key in old:
        if REFERENCE.match(key[4:]):
            number, generation = key[4:].split()[:2]
            newest[number] = max(newest.get(number, 0), int(generation))
    for key, value in old.items():
        # A reference to an object the file never held (qpdf lists it as null) names
        # nothing an edit could lose; nor does a number's older generation, which qpdf lists
        # beside the one a later section gave the number.
        if key in deleted_ok or value.get("value", 0) is None:
            continue
        if REFERENCE.match(key[4:]) and int(key[4:].split()[1]) < newest[key[4:].split()[0]]:
            continue
        if key == "trailer" or key not in new:
            if key != "trailer" and key not in deleted_ok:
                findings.append(("untouched-lost", key))
            continue
        a, b = value.get("value", value.get("stream", {}).get("dict")), new[key].get("value", new[key].get("stream", {}).get("dict"))
        _compare(a, b, "", findings, key, (old, new, deleted_ok))


def _open(path, password):
    """pikepdf's document; a password it refuses as text is tried as PDFDocEncoding bytes."""
    try:
        return pikepdf.open(path, password=password)
    except pikepdf.PasswordError:
        return pikepdf.open(path, password=password.encode("latin-1", "replace"))


def _read_source(source, password, m):
    """The source's form, page objects and widgets per page and field type."""
    m["source_form"], m["source_pages"], m["source_widgets"] = False, [], {}
    try:
        with _open(source, password) as pdf:
            m["source_form"] = "/AcroForm" in pdf.Root
            m["source_fields"] = {f[2].objgen for f in _field_tree(pdf)[0] if f[2] is not None}
            # A damaged tree's dangling kid is no page: the reader numbers pages without it.
            pages = [page for page in pdf.pages if page.obj is not None]
            for index, page in enumerate(pages):
                m["source_pages"].append(page.obj.objgen)
                for annot in page.obj.get("/Annots", []):
                    if isinstance(annot, pikepdf.Dictionary) and annot.get("/Subtype") == "/Widget":
                        key = ("IN%d" % index, "widget")
                        m["source_widgets"][key] = m["source_widgets"].get(key, 0) + 1
    except pikepdf.PdfError:
        pass


def _drawn(path, password, pages, scratch, tag):
    """Each page's picture by mutool at 24 dpi (bytes), or None when it did not draw."""
    pattern = os.path.join(scratch, tag + "-%d.pnm")
    _run(["mutool", "draw", "-q", "-r", "24", "-p", password, "-o", pattern, path]
         + [",".join(str(p + 1) for p in pages)])
    drawn = []
    for p in pages:
        name = pattern % (p + 1)
        drawn.append(open(name, "rb").read() if os.path.exists(name) else None)
        if os.path.exists(name):
            os.remove(name)
    return drawn


def _check_unchanged_pages(source, result, pw, pdf, m, scratch, findings):
    """A page the edit left alone (the source's page object, unchanged, without widgets whose
    look a reader may make afresh) draws as it did in the source."""
    pairs = []
    try:
        with _open(source, pw) as src:
            for index, page in enumerate(m["pages"]):
                match = re.fullmatch(r"IN(\d+)", page["id"])
                k = int(match.group(1)) if match else len(src.pages)
                if k >= len(src.pages) or index >= len(pdf.pages):
                    continue
                a, b = src.pages[k].obj, pdf.pages[index].obj
                widgets = any(isinstance(x, pikepdf.Dictionary) and x.get("/Subtype") == "/Widget"
                              for x in a.get("/Annots", []))
                if a.objgen == b.objgen and not widgets and \
                        a.unparse(resolved=True) == b.unparse(resolved=True):
                    pairs.append((k, index))
    except pikepdf.PdfError:
        return
    if not pairs:
        return
    before = _drawn(source, pw, [k for k, _ in pairs], scratch, "before")
    after = _drawn(result, pw, [i for _, i in pairs], scratch, "after")
    for (k, index), a, b in zip(pairs, before, after):
        if a != b:
            findings.append(("unchanged-page-draws-otherwise", "source page %d, page %d" % (k, index)))
            break


def judge(out, inputs, seed, scratch):
    findings = []
    manifest = os.path.join(out, "%d.txt" % seed)
    if not os.path.exists(manifest):
        return [("no-manifest", "")]
    m = read_manifest(manifest)
    pw = m.get("password", "")
    result = os.path.join(out, "%d.pdf" % seed)
    if m["mode"] == "edit":
        source = os.path.join(inputs, m["input"] + ".pdf")
        _read_source(source, pw, m)
        refused = [c for c in m["calls"] if c[0] in ("Load", "EditPdf") and not c[2]]
        if refused:
            weak = any((m["input"].split("-") + [""])[1] == w for w in NON_ASCII_WEAK)
            klass = "non-ascii-password-refused" if weak and any(ord(c) > 127 for c in pw) else "edit-refused"
            return [(klass, "%s %s password %r" % (refused[0][0], m["input"], pw))]
        closes = [c[2] for c in m["calls"] if c[0] == "EditClose"]
        for r, closed in enumerate(closes, start=1):
            if closed:
                continue
            # A signature queued without a current page, when the edit never read the first
            # page, has no page to sit on: the close fails by design.
            pageless = any(s[0] == r and not s[1] for s in m["signs"])
            findings.append(("note-sign-without-page" if pageless else "editclose-failed", m["input"]))
    else:
        bad = [s for s in m["saves"] if s[1] != 0]
        if bad and m.get("pdfa") and pw:
            return []  # PDF/A refuses encryption: its saves fail by design
        if bad:
            return [("save-failed", str(bad))]
        again = os.path.join(out, "%d-again.pdf" % seed)
        if open(result, "rb").read() != open(again, "rb").read():
            # Encryption draws a new key and vectors each save: then the decrypted objects
            # must agree.
            same = pw and _without_keys(_objects_json(result, pw, True)) == _without_keys(_objects_json(again, pw, True))
            if not same:
                findings.append(("second-save-differs", "encrypted" if pw else "plain"))
    code, out_text, err = _run(["qpdf", "--check", "--password=" + pw, result])
    damaged = "damaged" in m.get("input", "")
    if code != 0 and not (damaged and code == 3):
        first = [l for l in (err or out_text).strip().splitlines() if not l.startswith("qpdf: operation succeeded")]
        # qpdf warns about an object-stream object freed by a later section (a deleted page);
        # such a free entry is sound, so it is only noted.
        freed = first and all("has unexpected xref entry type" in l for l in first)
        findings.append(("note-qpdf-freed-objstm" if freed else "qpdf-check", first[0][:200] if first else str(code)))
    try:
        pdf = _open(result, pw)
    except pikepdf.PdfError as error:
        findings.append(("pikepdf-open", str(error)[:200]))
        return findings
    with pdf:
        page_ids = [p["id"] for p in m["pages"]]
        if not page_ids:
            findings.append(("note-no-pages", "every page was deleted"))
        if len(pdf.pages) != len(page_ids):
            findings.append(("page-count", "%d pages, calls made %d" % (len(pdf.pages), len(page_ids))))
        code, err, texts = _page_texts(result, pw, scratch, len(pdf.pages))
        # "invalid page object": a link to a deleted page, counted by the link check.
        lines = [l for l in err.strip().splitlines()
                 if l and "ICC support is not available" not in l and "invalid page object" not in l
                 and not (not page_ids and ("malformed page tree" in l or "cannot draw" in l))
                 and "repeated" not in l]
        # mutool 1.21 reports a cycle in some deep trees that have none (and in an empty
        # one): the tree is walked here, and only a tree that is no tree stays a finding.
        # Where mutool then draws nothing, ghostscript reads the pages' markers.
        if any("cycle in page tree" in l for l in lines) and _sound_tree(pdf):
            findings.append(("note-mutool-cycle-in-sound-tree", m.get("input", "")))
            lines = [l for l in lines if "cycle in page tree" not in l and "cannot draw" not in l]
            if code != 0 and page_ids:
                texts = _gs_page_texts(result, pw, scratch, len(pdf.pages))
            code = 0
        lines, past = _without_codes_past_cff_glyphs(pdf, lines)
        if past:
            findings.append(("note-mutool-cid-past-font", past))
        if (code != 0 and page_ids) or lines:  # mutool fails on a file without pages
            findings.append(("mutool-draw", (lines[0] if lines else str(code))[:200]))
        if len(pdf.pages) == len(page_ids):
            for index, page in enumerate(m["pages"]):
                if not page["checked"]:
                    continue
                found = set(MARKER.findall(texts[index]))
                if found != page["markers"]:
                    findings.append(("page-order", "page %d: %s, calls made %s" % (index, sorted(found), sorted(page["markers"]))))
                    break
            _check_links(pdf, m, findings, page_ids)
            _check_fields(pdf, m, findings, page_ids)
            _check_arcs(result, pw, m, page_ids, scratch, findings)
            _check_texts(result, pw, m, page_ids, scratch, findings)
        _check_dash(pdf, findings)
    _check_bounds(result, m, findings)
    _check_signatures(result, pw, m, findings)
    if m["reader_pages"] and m["mode"] == "edit" and m["reader_pages"][-1] != len(m["pages"]):
        findings.append(("reader-count", "reader %d, calls made %d" % (m["reader_pages"][-1], len(m["pages"]))))
    if m["mode"] == "edit":
        kept = {p["id"] for p in m["pages"]}
        deleted = {"obj:%d %d R" % m["source_pages"][k] for k in range(len(m["source_pages"]))
                   if "IN%d" % k not in kept}
        _check_untouched(source, result, pw, findings, deleted)
        with _open(result, pw) as pdf:
            _check_unchanged_pages(source, result, pw, pdf, m, scratch, findings)
    return findings
