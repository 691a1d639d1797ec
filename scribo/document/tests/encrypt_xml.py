#!/usr/bin/python3
"""Prints the Encrypt dictionary of a protected PDF as PdfObjectXml, with the file's first ID
element under "ID", as the reader hands it to the writer for an edit. Reads qpdf's JSON.

usage: encrypt_xml.py FILE PASSWORD
"""
import json
import subprocess
import sys


def binary(data):
    items = "".join("<i>%d</i>" % (b - 256 if b > 127 else b) for b in data)
    return ' type="Binary" num="%d">%s' % (len(data), items)


def value(v):
    if isinstance(v, bool):
        return ' type="Bool" num="%s">' % ("true" if v else "false")
    if isinstance(v, int):
        return ' type="Int" num="%d">' % v
    if isinstance(v, dict):
        return ' type="Dict">' + "".join(element(k[1:], x) for k, x in v.items())
    if isinstance(v, str) and v.startswith("/"):
        return ' type="Name" num="%s">' % v[1:]
    if isinstance(v, str) and v.startswith("b:"):
        return binary(bytes.fromhex(v[2:]))
    if isinstance(v, str) and v.startswith("u:"):
        return binary(v[2:].encode("utf-8"))
    return ' type="Null">'


def element(name, v):
    return "<%s%s</%s>" % (name, value(v), name)


def main():
    path, password = sys.argv[1], sys.argv[2]
    out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--password=" + password, path],
                         check=True, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]
    trailer = objects["trailer"]["value"]
    ref = trailer["/Encrypt"]
    num = int(ref.split()[0])
    encrypt = dict(objects["obj:" + ref]["value"])
    first_id = bytes.fromhex(trailer["/ID"][0][2:])
    body = "".join(element(k[1:], x) for k, x in encrypt.items()) + element("ID", "b:" + first_id.hex())
    sys.stdout.write('<Encrypt type="Dict" num="%d" gen="0">%s</Encrypt>' % (num, body))


main()
