#!/usr/bin/python3
"""Writes the small generated fixtures of the format-detection table into a folder.

Each is the least file that shows one recognition rule; the table in
FileFormatDetector_test.cpp names the code expected of each.
"""
import os
import struct
import sys
import zipfile

out = sys.argv[1]


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def zip_of(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data)


CT = '<Types><Override ContentType="%s"/></Types>'
OOXML = "application/vnd.openxmlformats-officedocument."
zip_of("both.docx", [("[Content_Types].xml", (CT % (OOXML + "wordprocessingml.template.main+xml"))
                      + (CT % (OOXML + "wordprocessingml.document.main+xml")))])
zip_of("macros.xlsm", [("[Content_Types].xml", CT % "application/vnd.ms-excel.sheet.macroEnabled.main+xml")])
zip_of("form.bin", [("[Content_Types].xml", CT % (OOXML + "wordprocessingml.document.oform"))])
zip_of("show.ppsx", [("[Content_Types].xml", CT % (OOXML + "presentationml.slideshow.main+xml"))])
zip_of("book.epub", [("mimetype", "application/epub+zip")])
zip_of("old.sxw", [("mimetype", "application/vnd.sun.xml.writer"), ("documentID", "odf-id-42")])
zip_of("manifest-only.zip", [("META-INF/manifest.xml",
                              '<m media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                              '<m media-type="application/vnd.oasis.opendocument.text"/>')])
zip_of("doc.doct", [("Editor.bin", "DOCY;v10;rest")])
zip_of("sheet.zip", [("Editor.bin", "XLSY;v2;")])
zip_of("slides.zip", [("Editor.bin", "PPTY;v1;")])
zip_of("short-editor.zip", [("Editor.bin", "DOC")])


def huge_declared_editor(name, data):
    """A stored Editor.bin whose headers declare 3 GiB, more than a whole read takes:
    only its signature can be read."""
    path = os.path.join(out, name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr("Editor.bin", data)
    raw = bytearray(open(path, "rb").read())
    size = struct.pack("<I", 3 << 30)
    raw[22:26] = size  # the local header's uncompressed size
    central = raw.rfind(b"PK\x01\x02")
    raw[central + 24:central + 28] = size
    with open(path, "wb") as f:
        f.write(raw)


huge_declared_editor("huge-editor.zip", "DOCY;v10;rest")
zip_of("paper.xps", [("_rels/.rels", '<Relationship Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" Target="/FixedDocSeq.fdseq"/>')])
zip_of("paper.oxps", [("_rels/.rels", '<Relationship Type="http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"/>')])
zip_of("pieces.zip", [("_rels/.rels/[0].piece", "<Relationships>")])
zip_of("plain.zip", [("readme.txt", "nothing known")])

write("paper.pdf", "%PDF-1.7\n%DocumentID 8f2c-11 \n1 0 obj\n<<>>\nendobj\n%%EOF\n")
write("late.pdf", b"\0%PDF-1.4\n")
write("scan.djvu", b"AT&TFORM\0\0\0\x10DJVUINFO")
write("page.html", "<!DOCTYPE html><HTML><body>hi</body></HTML>\n")
write("open.html", "<html><body>never closed\n")
write("open.dat", "<html><body>never closed\n")
write("long.dat", "<html><body>" + "x" * 9000 + "</body></html>")
write("book.fb2", '<?xml version="1.0"?><FictionBook xmlns="http://www.gribuu.ru/">t</FictionBook>')
write("page.mht", "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n--b\n"
      "Content-Type: text/html\n\n<p>x</p>\n--b--\n")
write("word.bin", b"\xec\xa5\xc1\x00" + b"\0" * 60)
write("biff.bin", b"\x09\x08\x10\x00\x00\x06\x05\x00")
write("biff4.dat", b"\x09\x00\x04\x00\x02\x00\x10\x00")
write("editor.bin", "DOCY;v10;")
write("editor-sheet.dat", "XLSY;v2;")
write("unknown.bin", "not an editor binary")
PKG = 'xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage"'
write("flat-word.xml", '<?mso-application progid="Word.Document"?><pkg:package %s/>' % PKG)
write("flat-sheet.xml", '<?mso-application progid="Excel.Sheet"?><pkg:package %s/>' % PKG)
write("flat-show.xml", '<?mso-application progid="PowerPoint.Show"?><pkg:package %s/>' % PKG)
write("word2003-utf16.xml", b"\xff\xfe" + '<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"/>'.encode("utf-16-le"))
write("notes.dat", "just some words\n")
write("table.xlsx", "a,b\n1,2\n")
write("empty.docx", "")
write("empty.txt", "")
write("picture.png", b"\x89PNG\r\n\x1a\n")
write("photo.JPEG", b"\xff\xd8\xff\xe0")
