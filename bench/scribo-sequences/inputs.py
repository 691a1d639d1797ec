"""Input files of scribo-sequences: small PDFs written here byte by byte (page trees flat,
nested, inheriting, damaged; forms with a /DR font; links between pages), then passed through
qpdf for classic and object-stream cross-references and the R2..R6 security handlers.

Each NAME.pdf gets NAME.txt: the password (UTF-8) on the first line, the number of pages a
reader sees on the second. Page k shows the text " INk " in Helvetica."""
import os
import random
import struct
import subprocess
import zlib

PASSWORDS = ["u", "secret", "na\u00efve", "caf\u00e8", "\u00fcber", "p w", "x(1)"]


def _build(objects, root=1, info=None):
    """A classic PDF of the objects (object 1..n), the trailer pointing at root."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        data = body if isinstance(body, bytes) else body.encode("latin-1")
        out += b"%d 0 obj\n" % number + data + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    trailer = "trailer\n<< /Size %d /Root %d 0 R" % (len(objects) + 1, root)
    if info:
        trailer += " /Info %d 0 R" % info
    out += (trailer + " /ID [<0102030405060708090a0b0c0d0e0f10><0102030405060708090a0b0c0d0e0f10>] >>\n").encode()
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def _stream(data, extra=""):
    return ("<< /Length %d %s>>\nstream\n" % (len(data), extra)).encode() + data + b"\nendstream"


def make_source(rng):
    """(bytes, visible page count, damaged) of one random source file."""
    pages = rng.randint(1, 6)
    nested = rng.random() < 0.4
    inherit = rng.random() < 0.4
    form = rng.random() < 0.6
    damaged = rng.random() < 0.15
    # Numbers: 1 catalog, 2 root, 3 inner node, 4 font, 5 info, 6 form field, 7.. pages and contents
    objs = [None] * 6
    page_numbers = [7 + 2 * k for k in range(pages)]
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    resources = "<< /Font << /F1 4 0 R /Helv 4 0 R >> >>"
    box = "[0 0 %d %d]" % (rng.choice([200, 300, 612]), rng.choice([200, 400, 792]))
    half = pages // 2 if nested and pages > 1 else 0
    inner_kids = page_numbers[:half]
    root_kids = (["3 0 R"] if inner_kids else []) + ["%d 0 R" % n for n in page_numbers[half:]]
    if damaged:
        root_kids.insert(rng.randint(0, len(root_kids)), "99 0 R")
    node_extra = (" /MediaBox %s /Resources %s" % (box, resources)) if inherit else ""
    if inherit and rng.random() < 0.5:
        node_extra += " /Rotate 90"
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d%s >>" % (" ".join(root_kids), pages + (1 if damaged and rng.random() < 0.5 else 0), node_extra)
    objs[2] = ("<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" %
               (" ".join("%d 0 R" % n for n in inner_kids), len(inner_kids))) if inner_kids else "null"
    objs[3] = font
    objs[4] = "<< /Producer (inputs.py) /Title (source) >>"
    objs[5] = "null"
    annots = {}
    fields = []
    if form:
        field_page = page_numbers[0]
        objs[5] = ("<< /FT /Tx /T (Name) /V (old) /DA (/Helv 12 Tf 0 g) /Type /Annot /Subtype /Widget "
                   "/Rect [20 100 150 120] /P %d 0 R /F 4 >>" % field_page)
        annots.setdefault(field_page, []).append("6 0 R")
        fields.append("6 0 R")
    for k, number in enumerate(page_numbers):
        parent = 3 if number in inner_kids else 2
        own = "" if inherit else " /MediaBox %s /Resources %s" % (box, resources)
        links = list(annots.get(number, []))
        if pages > 1 and rng.random() < 0.4:
            target = page_numbers[rng.randrange(pages)]
            links.append("<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /Border [0 0 0] /Dest [%d 0 R /Fit] >>" % target)
        annot_text = " /Annots [%s]" % " ".join(links) if links else ""
        objs.append("<< /Type /Page /Parent %d 0 R /Contents %d 0 R%s%s >>" % (parent, number + 1, own, annot_text))
        text = b"BT /F1 12 Tf 20 40 Td ( IN%d ) Tj ET 0 0 1 rg 60 60 20 20 re f" % k
        objs.append(_stream(text))
    acro = " /AcroForm << /Fields [%s] /DR << /Font << /Helv 4 0 R >> >> /DA (/Helv 0 Tf 0 g) >>" % " ".join(fields) if form else ""
    objs[0] = "<< /Type /Catalog /Pages 2 0 R%s >>" % acro
    return _build(objs, info=5), pages, damaged


def _png(path):
    """A 12 x 8 RGBA picture, with zlib as the only tool."""
    rows = b"".join(b"\x00" + b"".join(bytes((x * 20, y * 30, 128, 255 if x % 3 else 90)) for x in range(12))
                    for y in range(8))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 12, 8, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


FORMS = [
    ("classic", ["--object-streams=disable"], None),
    ("objstm", ["--object-streams=generate"], None),
    ("r2", ["--allow-weak-crypto", "--encrypt", "U", "O", "40", "--"], "rc4"),
    ("r3", ["--allow-weak-crypto", "--encrypt", "U", "O", "128", "--use-aes=n", "--"], "rc4"),
    ("r4", ["--encrypt", "U", "O", "128", "--use-aes=y", "--"], "aes"),
    ("r5", ["--encrypt", "U", "O", "256", "--force-R5", "--"], "aes"),
    ("r6", ["--encrypt", "U", "O", "256", "--"], "aes"),
    ("r6objstm", ["--object-streams=generate", "--encrypt", "U", "O", "256", "--"], "aes"),
]


def make_certificate(folder):
    """A self-signed certificate and its key, made by openssl, for the signing calls."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Sequences",
                    "-days", "30", "-keyout", os.path.join(folder, "key.pem"),
                    "-out", os.path.join(folder, "cert.pem")], capture_output=True, check=True)


def make_inputs(folder, count, seed=1):
    os.makedirs(folder, exist_ok=True)
    _png(os.path.join(folder, "picture.png"))
    make_certificate(folder)
    rng = random.Random(seed)
    for n in range(count):
        source, pages, damaged = make_source(rng)
        raw = os.path.join(folder, "raw%03d.bin" % n)
        with open(raw, "wb") as f:
            f.write(source)
        forms = [("raw", None, None)] if damaged else FORMS
        for name, options, _ in forms:
            target = os.path.join(folder, "s%03d-%s%s.pdf" % (n, name, "-damaged" if damaged else ""))
            password = ""
            if options is None:
                with open(target, "wb") as f:
                    f.write(source)
            else:
                if "--encrypt" in options:
                    password = rng.choice(PASSWORDS)
                    at = options.index("--encrypt")
                    options = options[:at + 1] + [password, password + "!"] + options[at + 3:]
                result = subprocess.run(["qpdf"] + options + [raw, target], capture_output=True)
                if result.returncode not in (0, 3):
                    continue
            with open(target[:-4] + ".txt", "w", encoding="utf-8") as f:
                f.write(password + "\n%d\n" % pages)
        os.remove(raw)


if __name__ == "__main__":
    import sys
    make_inputs(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 12)
