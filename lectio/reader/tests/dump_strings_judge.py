"""Makes PDFs that hold hostile text, and judges the reader's object dump of them against
what pikepdf reads from the same files.

  dump_strings_judge.py make FOLDER
      For each line of FOLDER/rows.txt (code points in hex) writes row<i>-<coding>.pdf:
      the text as the document information's Title, a form field's name (T), a string in
      an array, and, where a name can hold it, a name value. Codings: utf16 (with its mark),
      utf8 (with its mark) and pdfdoc where PDFDocEncoding holds the text. Also binary.pdf
      with a binary string in every byte value.
  dump_strings_judge.py judge PDF DUMP
      Prints one line per string or name whose dump text does not read back as the value
      pikepdf reads, then "agree N" (N values compared) or "disagree".

A string reads back when its dump text is "(" + the text pikepdf decodes + ")", or "<" +
the string's bytes in hex + ">"; a name when "/" + its UTF-8 with "#xx" escapes gives its
bytes.
"""
import re
import sys
import xml.etree.ElementTree as ET

import pikepdf


def make(folder):
    with open(folder + '/rows.txt') as rows:
        for i, line in enumerate(rows):
            text = ''.join(chr(int(c, 16)) for c in line.split())
            codings = {
                'utf16': b'\xfe\xff' + text.encode('utf-16-be', 'surrogatepass'),
                'utf8': b'\xef\xbb\xbf' + text.encode('utf-8', 'surrogatepass'),
            }
            try:
                codings['pdfdoc'] = text.encode('pdfdoc')
            except (UnicodeEncodeError, LookupError):
                pass
            for coding, data in codings.items():
                write(folder + '/row%d-%s.pdf' % (i, coding), pikepdf.String(data), text)
    write(folder + '/binary.pdf', pikepdf.String(bytes(range(256))), 'binary')


def write(path, value, text):
    pdf = pikepdf.new()
    pdf.add_blank_page()
    pdf.docinfo = pdf.make_indirect(pikepdf.Dictionary(Title=value))
    field = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, T=value,
                                                 Kids=pikepdf.Array([value])))
    # A name cannot hold a NUL, nor a lone surrogate.
    if '\0' not in text:
        try:
            field.TU = pikepdf.Name('/' + text)
        except (UnicodeError, TypeError):
            pass
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=pikepdf.Array([field])))
    pdf.save(path)


def unescape_name(raw):
    return re.sub(rb'#([0-9A-Fa-f]{2})', lambda m: bytes([int(m.group(1), 16)]), raw)


def string_problem(dumped, value):
    if dumped.startswith('(') and dumped.endswith(')'):
        return None if dumped[1:-1] == str(value) else 'a different text'
    if dumped.startswith('<') and dumped.endswith('>'):
        try:
            return None if bytes.fromhex(dumped[1:-1]) == bytes(value) else 'other bytes'
        except ValueError:
            return 'not hexadecimal'
    return 'neither a string nor hexadecimal'


def name_problem(dumped, value):
    if not dumped.startswith('/'):
        return 'not a name'
    wanted = unescape_name(bytes(value.unparse())[1:])
    ours = unescape_name(dumped[1:].encode('utf-8', 'surrogatepass'))
    return None if ours == wanted else 'a different name'


def judge(pdf_path, dump_path):
    pdf = pikepdf.open(pdf_path)
    with open(dump_path, encoding='utf-8') as f:
        root = ET.fromstring('<dump>' + f.read() + '</dump>')
    dumped = {int(o.get('num')): o for o in root.findall('Obj')}
    problems, compared = [], 0
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Dictionary) or not obj.is_indirect:
            continue
        element = dumped.get(obj.objgen[0])
        for key, value in obj.items():
            found = element.find(key[1:]) if element is not None else None
            text = found.text or '' if found is not None else None
            where = 'object %d %s' % (obj.objgen[0], key)
            if isinstance(value, pikepdf.String):
                compared += 1
                problem = 'missing' if text is None else string_problem(text, value)
            elif isinstance(value, pikepdf.Name) and key == '/TU':
                compared += 1
                problem = 'missing' if text is None else name_problem(text, value)
            elif isinstance(value, pikepdf.Array) and len(value) and isinstance(value[0], pikepdf.String):
                compared += 1
                inner = text[1:-1] if text and text[0] == '[' and text[-1] == ']' else None
                problem = 'missing' if inner is None else string_problem(inner, value[0])
            else:
                continue
            if problem:
                problems.append('%s: %s: %r' % (where, problem, (text or '')[:80]))
    for line in problems:
        print(line)
    print('agree %d' % compared if not problems else 'disagree')
    return 1 if problems else 0


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(judge(sys.argv[2], sys.argv[3]))
