#!/usr/bin/env python3
"""Writes the hostile fixtures of testdata/hostile (see README.md there) into the current
folder. Run: python3 make-hostile.py"""
import zipfile
import zlib


def pdf(objects, comment):
    """A PDF whose object k is objects[k-1]; Root is object 1; exact cross-reference table."""
    out = b"%PDF-1.4\n% " + comment.encode() + b"\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<</Size %d /Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def stream(entries, data):
    return b"<<" + entries + b" /Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


def forms_2_to_40():
    # Page content draws form 4; form k draws form k+1 twice; the last form fills a box:
    # 2^40 runs of the last form.
    levels = 41
    objects = [b"<</Type /Catalog /Pages 2 0 R>>",
               b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
               b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
               b" /Resources <</XObject <</F 5 0 R>> >> >>",
               stream(b"", b"/F Do")]
    for level in range(levels):
        num = 5 + level
        if level + 1 < levels:
            body = b"/F Do /F Do"
            res = b" /Resources <</XObject <</F %d 0 R>> >>" % (num + 1)
        else:
            body, res = b"0 0 1 1 re f", b""
        objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200]" + res, body))
    return pdf(objects, "made by make-hostile.py: 41 forms, each drawing the next twice")


def dump_runaway():
    # Objects 4..33 are arrays holding the next one twice; 34 a 2000-byte string; 3 a
    # Flate stream of 8 MiB of text. Written in full at every reference, the arrays give
    # 2^30 copies of the string.
    objects = [b"<</Type /Catalog /Pages 2 0 R /Shared 4 0 R>>",
               b"<</Type /Pages /Kids [] /Count 0 /Text 3 0 R>>",
               stream(b"/Filter /FlateDecode", zlib.compress(b"A" * (8 << 20), 9))]
    for num in range(4, 34):
        objects.append(b"[%d 0 R %d 0 R]" % (num + 1, num + 1))
    objects.append(b"(" + b"x" * 2000 + b")")
    return pdf(objects, "made by make-hostile.py: arrays sharing arrays, a packed text stream")


NS = "http://schemas.microsoft.com/xps/2005/06"
TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org'
         '/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.'
         'openxmlformats-package.relationships+xml"/><Default Extension="fdseq" ContentType="'
         'application/vnd.ms-package.xps-fixeddocumentsequence+xml"/><Default Extension="fdoc" '
         'ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/><Default Extension='
         '"fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats'
        '.org/package/2006/relationships"><Relationship Type="http://schemas.microsoft.com/xps/'
        '2005/06/fixedrepresentation" Target="/FixedDocumentSequence.fdseq" Id="R0"/>'
        '</Relationships>')


def xps(path, page_list, page):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("FixedDocumentSequence.fdseq",
                   '<FixedDocumentSequence xmlns="%s"><DocumentReference '
                   'Source="/Documents/1/FixedDocument.fdoc"/></FixedDocumentSequence>' % NS)
        z.writestr("Documents/1/FixedDocument.fdoc",
                   '<FixedDocument xmlns="%s">%s</FixedDocument>' % (NS, page_list))
        z.writestr("Documents/1/Pages/1.fpage",
                   '<FixedPage Width="100" Height="100" xmlns="%s" xml:lang="en">%s</FixedPage>'
                   % (NS, page))


def main():
    open("forms-2-to-40.pdf", "wb").write(forms_2_to_40())
    open("dump-runaway.pdf", "wb").write(dump_runaway())
    xps("nan-path.xps", '<PageContent Source="Pages/1.fpage"/>',
        '<Path Data="M NaN,0 L 10,10" Stroke="#000000"/>')
    points = " ".join("%d,%d" % (i % 100, (i * 7) % 100) for i in range(4000))
    xps("pages-listed-20000.xps", '<PageContent Source="Pages/1.fpage"/>' * 20000,
        '<Path Data="M 0,0 L %s" Stroke="#000000"/>' % points)


if __name__ == "__main__":
    main()
