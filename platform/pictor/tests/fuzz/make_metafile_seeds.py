#!/usr/bin/python3
"""Writes the seeds of pictor_metafile_fuzz into metafile_corpus/: a placeable WMF of
shapes, pens, clips and text, a WMF without placeable header holding a DIB, and an EMF of
shapes, a world transform, text and a DIB, and an EMF of paths, curves, clip paths,
regions and palettes. Run from this folder: ./make_metafile_seeds.py"""
import struct

def wmf_record(function, *words, raw=b""):
    body = b"".join(struct.pack("<H", w & 0xFFFF) for w in words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body

def wmf_file(records, objects, box=None):
    body = b"".join(records) + wmf_record(0)
    out = b""
    if box:
        head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, *box, 1440, 0)
        checksum = 0
        for i in range(0, len(head), 2):
            checksum ^= struct.unpack("<H", head[i:i + 2])[0]
        out = head + struct.pack("<H", checksum)
    longest = max(len(r) // 2 for r in records)
    return out + struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, longest, 0) + body

def colour(c):
    return (c & 0xFFFF, c >> 16)

# A 2 x 2 24-bit DIB: red, green / blue, white.
DIB = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0) + \
    bytes([255, 0, 0, 255, 255, 255, 0, 0]) + bytes([0, 0, 255, 0, 255, 0, 0, 0])

face = b"Liberation Sans".ljust(32, b"\0")
shapes = [
    wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000),
    wmf_record(0x02FA, 0x1000 | 1, 20, 0, *colour(0x000000)), wmf_record(0x012D, 0),
    wmf_record(0x02FC, 0, *colour(0x0000FF), 0), wmf_record(0x012D, 1),
    wmf_record(0x001E), wmf_record(0x0416, 400, 600, 50, 50), wmf_record(0x0415, 100, 100, 60, 60),
    wmf_record(0x041B, 400, 400, 100, 100), wmf_record(0x061C, 60, 60, 450, 900, 300, 500),
    wmf_record(0x0127, 0xFFFF), wmf_record(0x0418, 450, 900, 50, 500),
    wmf_record(0x081A, 10, 150, 50, 190, 90, 190, 10, 110),
    wmf_record(0x0830, 10, 150, 50, 190, 90, 190, 10, 110),
    wmf_record(0x0817, 10, 150, 50, 190, 90, 190, 10, 110),
    wmf_record(0x0324, 3, 100, 480, 300, 420, 500, 480),
    wmf_record(0x0325, 3, 550, 50, 950, 50, 950, 200),
    wmf_record(0x0538, 2, 4, 4, 600, 250, 900, 250, 900, 450, 600, 450, 700, 300, 800, 300, 800, 400, 700, 400),
    wmf_record(0x0214, 10, 10), wmf_record(0x0213, 490, 990),
    wmf_record(0x02FB, 0xFFEC, 0, 450, 0, 700, 1, 0, 0, 0, raw=face), wmf_record(0x012D, 2),
    wmf_record(0x0209, *colour(0xFF0000)), wmf_record(0x012E, 24),
    wmf_record(0x0521, 5, raw=b"Hello\0" + struct.pack("<hh", 250, 20)),
    wmf_record(0x0A32, 300, 20, 3, 4, 0, 0, 100, 100, raw=b"abc\0"),
    wmf_record(0x061D, 0x0021, 0x00F0, 50, 50, 10, 10),
    wmf_record(0x01F0, 1),
]
window = [
    wmf_record(0x020B, 100, 0), wmf_record(0x020C, 0xFF9C, 200),
    wmf_record(0x0F43, 0x0020, 0x00CC, 0, 2, 2, 0, 0, 40, 40, 10, 10, raw=DIB),
    wmf_record(0x0940, 0x0020, 0x00CC, 0, 0, 2, 2, 60, 60, raw=DIB),
    wmf_record(0x0B41, 0x0020, 0x00CC, 2, 2, 0, 0, 30, 30, 60, 110, raw=DIB),
]

def emf_record(kind, *values, raw=b""):
    body = b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values) + raw
    body += b"\0" * (-len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body

def f32(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]

def emf_file(records, width, height):
    body = b"".join(records) + emf_record(14, 0, 0, 20)
    head = struct.pack("<II4i4iIIIIHHIII", 1, 108, 0, 0, width - 1, height - 1, 0, 0,
                       width * 2540 // 96, height * 2540 // 96, 0x464D4520, 0x10000,
                       108 + len(body), len(records) + 2, 8, 0, 0, 0, 0)
    head += struct.pack("<4I3I2I", 960, 960, 254, 254, 0, 0, 0, 254000, 254000)
    return head + body

text = "Grüße".encode("utf-16-le")
emf = emf_file([
    emf_record(17, 8), emf_record(9, 200, 100), emf_record(11, 200, 100),
    emf_record(38, 1, 0, 3, 0, 0x000000), emf_record(37, 1),
    emf_record(39, 2, 0, 0xFF0000, 0), emf_record(37, 2),
    emf_record(33), emf_record(30, 0, 0, 100, 50), emf_record(43, 0, 0, 200, 100), emf_record(34, 0xFFFFFFFF),
    emf_record(35, f32(0.7), f32(0.7), f32(-0.7), f32(0.7), f32(100), f32(10)),
    emf_record(42, 0, 0, 40, 30), emf_record(36, 0, 0, 0, 0, 0, 0, 1),
    emf_record(37, 0x80000005), emf_record(44, 10, 10, 90, 90, 20, 20),
    emf_record(45, 110, 10, 190, 90, 190, 50, 150, 10), emf_record(46, 110, 10, 190, 90, 190, 50, 150, 10),
    emf_record(47, 110, 10, 190, 90, 190, 50, 150, 10),
    emf_record(86, 0, 0, 0, 0, 3, raw=struct.pack("<6h", 110, 90, 190, 90, 150, 60)),
    emf_record(87, 0, 0, 0, 0, 3, raw=struct.pack("<6h", 10, 90, 50, 60, 90, 90)),
    emf_record(91, 0, 0, 0, 0, 2, 8, 4, 4, raw=struct.pack("<16h", 0, 0, 60, 0, 60, 60, 0, 60, 20, 20, 40, 20, 40, 40, 20, 40)),
    emf_record(3, 0, 0, 0, 0, 3, 5, 5, 50, 5, 25, 40), emf_record(27, 0, 0), emf_record(54, 199, 99),
    emf_record(82, 3, 0xFFFFFFEC, 0, 0, 0, 700, 0x00000101, 0, raw="Liberation Serif".encode("utf-16-le").ljust(64, b"\0")),
    emf_record(37, 3), emf_record(24, 0x0000FF), emf_record(22, 24),
    emf_record(84, 0, 0, 0, 0, 1, f32(1), f32(1), 20, 80, 5, 76, 0, 0, 0, 0, 0, 0, raw=text + b"\0\0"),
    emf_record(81, 0, 0, 0, 0, 150, 60, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 40, 30, raw=DIB),
    emf_record(95, 4, 0, 0, 0, 0, 0x12000, 4, 0, 0x00FF00, 0, 0), emf_record(37, 4),
    emf_record(29, 0, 0, 20, 20), emf_record(40, 4),
], 200, 100)

def region(*rects):
    return struct.pack("<8I", 32, 1, len(rects), 16 * len(rects), 0, 0, 0, 0) + \
        b"".join(struct.pack("<4i", *r) for r in rects)

def points16(*xy):
    return struct.pack("<%dh" % len(xy), *xy)

# A 2 x 2 8-bit DIB whose colour table holds palette indices.
PALETTE_DIB = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 8, 0, 8, 0, 0, 4, 0) + \
    struct.pack("<4H", 3, 2, 1, 0) + bytes([0, 1, 0, 0, 2, 3, 0, 0])
two = region((10, 10, 60, 50), (30, 50, 90, 90))
paths = emf_file([
    emf_record(95, 1, 0, 0, 0, 0, 0x10000, 4, 0, 0xFF0000, 0, 0), emf_record(37, 1),
    emf_record(39, 2, 0, 0x00FF00, 0), emf_record(37, 2), emf_record(19, 2),
    emf_record(59), emf_record(27, 20, 50), emf_record(88, 0, 0, 0, 0, 3, raw=points16(20, 0, 100, 0, 100, 50)),
    emf_record(89, 0, 0, 0, 0, 1, raw=points16(60, 90)), emf_record(61),
    emf_record(85, 0, 0, 0, 0, 4, raw=points16(120, 20, 150, 0, 190, 40, 190, 80)),
    emf_record(92, 0, 0, 0, 0, 4, raw=points16(10, 10, 30, 10, 40, 20, 50, 50) + bytes([6, 4, 4, 5])),
    emf_record(65), emf_record(60), emf_record(63, 0, 0, 0, 0),
    emf_record(59), emf_record(42, 20, 10, 100, 90), emf_record(60), emf_record(67, 5),
    emf_record(2, 0, 0, 0, 0, 4, 0, 0, 50, 100, 150, 0, 200, 100),
    emf_record(5, 0, 0, 0, 0, 3, 10, 10, 20, 20, 30, 10), emf_record(6, 0, 0, 0, 0, 1, 5, 5),
    emf_record(56, 0, 0, 0, 0, 2, 1, 1, 9, 9, raw=bytes([6, 3])),
    emf_record(75, 0, 5), emf_record(75, len(two), 1, raw=two),
    emf_record(59), emf_record(54, 90, 90), emf_record(66), emf_record(60), emf_record(62, 0, 0, 0, 0),
    emf_record(59), emf_record(43, 0, 0, 10, 10), emf_record(68), emf_record(64, 0, 0, 0, 0),
    emf_record(71, 0, 0, 0, 0, len(two), 2, raw=two),
    emf_record(72, 0, 0, 0, 0, len(two), 2, 3, 3, raw=two),
    emf_record(73, 0, 0, 0, 0, len(two), raw=two), emf_record(74, 0, 0, 0, 0, len(two), raw=two),
    emf_record(49, 5, 0x00040300, raw=struct.pack("<4I", 0x00FFFF, 0xFF, 0xFF00, 0)),
    emf_record(48, 5), emf_record(50, 5, 3, 1, 0xFF0000), emf_record(52), emf_record(51, 5, 6),
    emf_record(81, 0, 0, 0, 0, 20, 20, 0, 0, 2, 2, 80, 48, 128, 8, 1, 0xCC0020, 160, 60, raw=PALETTE_DIB),
    emf_record(39, 3, 0, 0x0100000D, 0), emf_record(37, 3), emf_record(43, 0, 85, 200, 100),
    emf_record(48, 0x8000000F), emf_record(40, 5),
], 200, 100)

for name, data in [("shapes.wmf", wmf_file(shapes, 4, (0, 0, 1000, 500))),
                   ("window.wmf", wmf_file(window, 0)), ("shapes.emf", emf), ("paths.emf", paths)]:
    with open("metafile_corpus/" + name, "wb") as out:
        out.write(data)
