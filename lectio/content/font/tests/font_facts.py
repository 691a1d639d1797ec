"""What python3-fonttools reads from a font file, printed in the line form the
font parser tests print from our own parsers, and the edge-case fonts they need.

  font_facts.py cmaps PATH FACE     cmap subtables and the glyph of sample codes
  font_facts.py names PATH FACE     glyph names of the post table, each unique one
  font_facts.py cidmap PATH FACE    CID -> glyph of a CID-keyed CFF table
  font_facts.py cff PATH FACE       name and encoding of the CFF table
  font_facts.py type1 PATH          name and encoding of a Type 1 program
  font_facts.py build KIND OUT      writes an edge-case font made with fontBuilder
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def sample_codes(mapping):
    codes = set(range(0, 0x300)) | set(range(0, 0x10000, 97)) | {0xF041, 0xF020}
    codes |= set(sorted(c for c in mapping if c > 0xFFFF)[:40])
    codes |= set(sorted(mapping)[::max(1, len(mapping) // 200)])
    return sorted(codes)


def cmaps(path, face):
    font = TTFont(path, fontNumber=face, lazy=True)
    for sub in font['cmap'].tables:
        print('subtable %d %d %d' % (sub.platformID, sub.platEncID, sub.format))
        if sub.format not in (0, 4, 6, 12):
            continue
        mapping = sub.cmap
        for code in sample_codes(mapping):
            name = mapping.get(code)
            gid = font.getGlyphID(name) if name is not None else 0
            if gid:
                print('%d %d' % (code, gid))


def names(path, face):
    font = TTFont(path, fontNumber=face, lazy=True)
    if 'post' not in font or font['post'].formatType not in (1, 2):
        return
    order = font.getGlyphOrder()
    seen = {}
    for gid, name in enumerate(order):
        seen.setdefault(name, []).append(gid)
    for name, gids in sorted(seen.items()):
        if len(gids) == 1 and '#' not in name:
            print('%s %d' % (name, gids[0]))


def cidmap(path, face):
    font = TTFont(path, fontNumber=face, lazy=True)
    top = font['CFF '].cff.topDictIndex[0]
    order = font.getGlyphOrder()
    cids = {}
    for gid, name in enumerate(top.charset):
        cids[int(name[3:]) if name.startswith('cid') else 0] = gid
    print('count %d' % (max(cids) + 1))
    for cid in sorted(cids):
        print('%d %d' % (cid, cids[cid]))


def encoding_lines(encoding):
    if isinstance(encoding, str):
        print('encoding %s' % encoding)
        return
    for code, name in enumerate(encoding):
        if name and name != '.notdef':
            print('%d %s' % (code, name))


def cff(path, face):
    font = TTFont(path, fontNumber=face, lazy=True)
    table = font['CFF '].cff
    print('name %s' % table.fontNames[0])
    top = table.topDictIndex[0]
    if hasattr(top, 'ROS'):
        print('cid')
    else:
        encoding_lines(top.Encoding)


def type1(path):
    from fontTools.t1Lib import T1Font
    font = T1Font(path)
    font.parse()
    print('name %s' % font.font['FontName'])
    encoding_lines(font.font['Encoding'])


def outline(width):
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((width, 500))
    pen.closePath()
    return pen.glyph()


def build(kind, out):
    names_ = ['.notdef', 'space', 'A', 'B', 'Aacute', 'uni4E00', 'u1F600', 'ring.alt']
    unicode_map = {0x20: 'space', 0x41: 'A', 0x42: 'B', 0xC1: 'Aacute', 0x4E00: 'uni4E00',
                   0x1F600: 'u1F600'}
    fb = FontBuilder(1000, isTTF=kind != 'cff')
    fb.setupGlyphOrder(names_)
    if kind == 'cff':
        charstrings = {}
        for name in names_:
            pen = T2CharStringPen(500, None)
            pen.moveTo((0, 0))
            pen.lineTo((0, 500))
            pen.lineTo((400, 500))
            pen.closePath()
            charstrings[name] = pen.getCharString()
        fb.setupCharacterMap(unicode_map)
        fb.setupCFF('EdgeCFF', {'FullName': 'Edge CFF'}, charstrings, {})
    else:
        glyphs = {name: outline(300 + 10 * i) for i, name in enumerate(names_)}
        # Aacute nests a composite inside a composite.
        inner = Glyph()
        inner.numberOfContours = -1
        inner.components = [GlyphComponent()]
        inner.components[0].glyphName = 'A'
        inner.components[0].x, inner.components[0].y, inner.components[0].flags = 0, 0, 0
        outer = Glyph()
        outer.numberOfContours = -1
        outer.components = [GlyphComponent()]
        outer.components[0].glyphName = 'ring.alt'
        outer.components[0].x, outer.components[0].y, outer.components[0].flags = 0, 0, 0
        glyphs['ring.alt'] = inner
        glyphs['Aacute'] = outer
        fb.setupGlyf(glyphs)
        if kind == 'symbol':
            cmap = newTable('cmap')
            cmap.tableVersion = 0
            sub = CmapSubtable.newSubtable(4)
            sub.platformID, sub.platEncID, sub.language = 3, 0, 0
            sub.cmap = {0xF041: 'A', 0xF042: 'B', 0x43: 'space'}
            cmap.tables = [sub]
            fb.font['cmap'] = cmap
        else:
            fb.setupCharacterMap(unicode_map)
            if kind == 'formats':
                cmap = fb.font['cmap']
                for fmt, plat, enc, mapping in ((0, 1, 0, {0x41: 'A', 0x42: 'B', 0xE7: 'Aacute'}),
                                                (6, 1, 1, {0x30: 'A', 0x31: 'B', 0x33: 'space'})):
                    sub = CmapSubtable.newSubtable(fmt)
                    sub.platformID, sub.platEncID, sub.language = plat, enc, 0
                    sub.cmap = mapping
                    cmap.tables.append(sub)
    # Few hmtx entries: the last advance stands for every later glyph.
    metrics = {name: (500 if i < 3 else 600, 0) for i, name in enumerate(names_)}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Edge', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=True)
    fb.save(out)
    if kind != 'cff':
        font = TTFont(out)
        assert font['hhea'].numberOfHMetrics <= 4, font['hhea'].numberOfHMetrics


command = sys.argv[1]
if command == 'build':
    build(sys.argv[2], sys.argv[3])
elif command == 'type1':
    type1(sys.argv[2])
else:
    {'cmaps': cmaps, 'names': names, 'cidmap': cidmap, 'cff': cff}[command](
        sys.argv[2], int(sys.argv[3]))
