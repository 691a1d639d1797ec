#!/usr/bin/python3
# Prints the form fields of a PDF as pikepdf reads them, for the field tests.
# usage: fields_dump.py FILE tree     one line per node of the field tree from AcroForm Fields
#        fields_dump.py FILE scripts  JSON {qualified name: {AA key: script}}
import json
import sys

import pikepdf


def inherited(field, key):
    while field is not None:
        if key in field:
            return field[key]
        field = field.get('/Parent')
    return None


def text(value):
    if value is None:
        return '-'
    if isinstance(value, pikepdf.Array):
        return '[' + ','.join(text(v) for v in value) + ']'
    if isinstance(value, pikepdf.Stream):
        return 'stream'
    if isinstance(value, pikepdf.Dictionary):
        return '<<' + ','.join(sorted(value.keys())) + '>>'
    return str(value)


def encoding(value):
    if not isinstance(value, pikepdf.String):
        return '-'
    raw = bytes(value)
    return 'utf16' if raw[:2] == b'\xfe\xff' else 'bytes'


def qualified(field):
    parts = []
    while field is not None:
        if '/T' in field:
            parts.append(str(field.T))
        field = field.get('/Parent')
    return '.'.join(reversed(parts))


def walk(field, depth, widgets, out):
    widget = '-'
    if field.get('/Subtype') == '/Widget':
        widget = 'page1' if field.objgen in widgets else 'unplaced'
    out.append('|'.join([
        '  ' * depth + (str(field.T) if '/T' in field else '(kid)'),
        encoding(field.get('/T')),
        text(inherited(field, '/FT')),
        str(int(inherited(field, '/Ff') or 0)),
        text(inherited(field, '/V')), encoding(inherited(field, '/V')),
        text(inherited(field, '/Opt')), text(inherited(field, '/I')),
        text(inherited(field, '/DA')), text(field.get('/Q')),
        text(inherited(field, '/MaxLen')), text(field.get('/AS')),
        text(field.get('/TU')), widget,
        text(field.AP.N) if '/AP' in field else '-',
    ]))
    for kid in field.get('/Kids', []):
        walk(kid, depth + 1, widgets, out)


def scripts(field, out):
    if '/AA' in field:
        out[qualified(field) or repr(field.objgen)] = {
            str(k)[1:]: str(v.JS) for k, v in field.AA.items()}
    for kid in field.get('/Kids', []):
        scripts(kid, out)


def main():
    pdf = pikepdf.open(sys.argv[1])
    roots = pdf.Root.AcroForm.Fields
    if sys.argv[2] == 'tree':
        widgets = {a.objgen for a in pdf.pages[0].get('/Annots', [])}
        out = []
        for field in roots:
            walk(field, 0, widgets, out)
        print('\n'.join(out))
    else:
        out = {}
        for field in roots:
            scripts(field, out)
        print(json.dumps(out, ensure_ascii=True))


main()
