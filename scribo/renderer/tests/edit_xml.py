#!/usr/bin/python3
"""Prints what the reader hands the writer to edit a PDF in place, one item a line, the
objects as PdfObjectXml made from qpdf's JSON (strings decrypted with the password):

  startxref OFFSET          the file's last cross-reference offset
  first NUMBER              the first object number the file does not use
  catalog NUMBER XML
  encrypt XML               (absent when the file is not encrypted; holds the first ID)
  cipher CODE               -1 none, 0 RC4, 1 AES-128, 2 AES-256
  node NUMBER XML           page-tree nodes, root first, depth first
  page NUMBER XML           every page in order
  trailer XML
  info XML                  (absent without an Info dictionary)

usage: edit_xml.py FILE [PASSWORD]
"""
import json
import re
import subprocess
import sys


def text(s):
    out = []
    for c in s:
        if c in '&<>"':
            out.append({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c])
        elif ord(c) < 0x20:
            out.append("&#%d;" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def binary(data):
    items = "".join("<i>%d</i>" % (b - 256 if b > 127 else b) for b in data)
    return ' type="Binary" num="%d">%s' % (len(data), items)


def value(v, objects, key=None, resources=False):
    if isinstance(v, bool):
        return ' type="Bool" num="%s">' % ("true" if v else "false")
    if isinstance(v, int):
        return ' type="Int" num="%d">' % v
    if isinstance(v, float):
        return ' type="Real" num="%s">' % repr(v)
    if v is None:
        return ' type="Null">'
    if isinstance(v, list):
        return ' type="Array">' + "".join("<item%s</item>" % value(x, objects) for x in v)
    if isinstance(v, dict):
        inner = key in ("Resources", "DR")
        return ' type="Dict">' + "".join(element(k[1:], x, objects, inner) for k, x in v.items())
    m = re.fullmatch(r"(\d+) (\d+) R", v)
    if m:
        # The reader writes Resources and the form's DR (with their categories), AcroForm,
        # MediaBox and Annots in place.
        if key in ("Resources", "DR", "AcroForm", "MediaBox", "Annots") or resources:
            target = objects.get("obj:" + v, {})
            if "value" in target:
                return value(target["value"], objects, key)
        return ' type="Ref" gen="%s" num="%s">' % (m.group(2), m.group(1))
    if v.startswith("/"):
        return ' type="Name" num="%s">' % text(v[1:])
    if v.startswith("b:"):
        return binary(bytes.fromhex(v[2:]))
    if v.startswith("u:"):
        return ' type="String" num="%s">' % text(v[2:])
    return ' type="Null">'


def element(name, v, objects, resources=False):
    return "<%s%s</%s>" % (name, value(v, objects, name, resources), name)


def top(name, v, objects, ref=None):
    attrs = ""
    if ref:
        n, g, _ = ref.split()
        attrs = ' num="%s" gen="%s"' % (n, g)
    body = "".join(element(k[1:], x, objects) for k, x in v.items())
    return '<%s type="Dict"%s>%s</%s>' % (name, attrs, body, name)


def dict_of(objects, ref):
    obj = objects.get("obj:" + ref, {})
    if "stream" in obj:
        return obj["stream"]["dict"]
    return obj.get("value")


def last_xref(data):
    at = data.rfind(b"startxref")
    return int(data[at + 9:].split()[0])


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    data = open(path, "rb").read()
    out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=encrypt",
                          "--password=" + password, path],
                         check=True, capture_output=True).stdout
    js = json.loads(out)
    objects = js["qpdf"][1]
    trailer = dict(objects["trailer"]["value"])
    startxref = last_xref(data)
    numbers = [int(k.split()[0][4:]) for k in objects if k.startswith("obj:")]
    first = max(numbers + [int(trailer.get("/Size", 0)) - 1]) + 1
    lines = ["startxref %d" % startxref, "first %d" % first]

    root = trailer["/Root"]
    lines.append("catalog %s %s" % (root.split()[0], top("Catalog", dict_of(objects, root), objects, root)))

    enc = js["encrypt"]
    if enc["encrypted"]:
        ref = trailer["/Encrypt"]
        edict = dict(dict_of(objects, ref))
        body = "".join(element(k[1:], x, objects) for k, x in edict.items())
        body += element("ID", trailer["/ID"][0], objects)
        lines.append('encrypt <Encrypt type="Dict" num="%s" gen="0">%s</Encrypt>' % (ref.split()[0], body))
        method = enc["parameters"]["method"]
        lines.append("cipher %d" % {"RC4": 0, "AESv2": 1, "AESv3": 2}.get(method, 0))
    else:
        lines.append("cipher -1")

    pages = []

    def walk(ref, seen):
        node = dict_of(objects, ref)
        if not isinstance(node, dict) or ref in seen:
            return
        if node.get("/Type") == "/Pages" or "/Kids" in node:
            lines.append("node %s %s" % (ref.split()[0], top("PageTree", node, objects, ref)))
            for kid in node.get("/Kids", []):
                walk(kid, seen | {ref})
        else:
            pages.append("page %s %s" % (ref.split()[0], top("Page", node, objects, ref)))

    walk(dict_of(objects, root)["/Pages"], set())
    lines += pages

    # A file whose last cross-reference is a stream: the reader's trailer is that stream's
    # dictionary, Type and all.
    tail = data[startxref:startxref + 40]
    if re.match(rb"\s*\d+\s+\d+\s+obj", tail):
        trailer["/Type"] = "/XRef"
    lines.append("trailer " + top("Trailer", trailer, objects))
    if "/Info" in trailer:
        lines.append("info " + top("Info", dict_of(objects, trailer["/Info"]), objects))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
