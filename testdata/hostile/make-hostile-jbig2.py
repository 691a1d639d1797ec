#!/usr/bin/env python3
"""Writes the hostile JBIG2 fixtures of testdata/hostile (see README.md there) into the
current folder: each JBIG2 stream as a .jb2 file (embedded form: segments without a file
header, as a PDF holds them) and a PDF whose page draws it many times as an image.
Run: python3 make-hostile-jbig2.py (Python alone, nothing else)."""
import importlib.util
import os
import struct

# The PDF writer of the other fixtures (make-hostile.py beside this script).
_spec = importlib.util.spec_from_file_location(
    "make_hostile", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-hostile.py"))
_other = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_other)
pdf = _other.pdf

# The MQ coder's states: Qe, next state after an MPS, after an LPS, whether an LPS
# switches the MPS.
MQ = [(0x5601, 1, 1, 1), (0x3401, 2, 6, 0), (0x1801, 3, 9, 0), (0x0AC1, 4, 12, 0),
      (0x0521, 5, 29, 0), (0x0221, 38, 33, 0), (0x5601, 7, 6, 1), (0x5401, 8, 14, 0),
      (0x4801, 9, 14, 0), (0x3801, 10, 14, 0), (0x3001, 11, 17, 0), (0x2401, 12, 18, 0),
      (0x1C01, 13, 20, 0), (0x1601, 29, 21, 0), (0x5601, 15, 14, 1), (0x5401, 16, 14, 0),
      (0x5101, 17, 15, 0), (0x4801, 18, 16, 0), (0x3801, 19, 17, 0), (0x3401, 20, 18, 0),
      (0x3001, 21, 19, 0), (0x2801, 22, 19, 0), (0x2401, 23, 20, 0), (0x2201, 24, 21, 0),
      (0x1C01, 25, 22, 0), (0x1801, 26, 23, 0), (0x1601, 27, 24, 0), (0x1401, 28, 25, 0),
      (0x1201, 29, 26, 0), (0x1101, 30, 27, 0), (0x0AC1, 31, 28, 0), (0x09C1, 32, 29, 0),
      (0x08A1, 33, 30, 0), (0x0521, 34, 31, 0), (0x0441, 35, 32, 0), (0x02A1, 36, 33, 0),
      (0x0221, 37, 34, 0), (0x0141, 38, 35, 0), (0x0111, 39, 36, 0), (0x0085, 40, 37, 0),
      (0x0049, 41, 38, 0), (0x0025, 42, 39, 0), (0x0015, 43, 40, 0), (0x0009, 44, 41, 0),
      (0x0005, 45, 42, 0), (0x0001, 45, 43, 0), (0x5601, 46, 46, 0)]


class MQEncoder:
    """The arithmetic encoder; contexts are dicts of context -> (state, mps)."""

    def __init__(self):
        self.out = bytearray([0])
        self.a, self.c, self.ct = 0x8000, 0, 12

    def encode(self, cx, ctx, d):
        index, mps = cx.get(ctx, (0, 0))
        qe, nmps, nlps, switch = MQ[index]
        self.a -= qe
        if d == mps:
            if self.a & 0x8000:
                self.c += qe
                return
            if self.a < qe:
                self.a = qe
            else:
                self.c += qe
            cx[ctx] = (nmps, mps)
        else:
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            cx[ctx] = (nlps, 1 - mps if switch else mps)
        self.renorm()

    def encode_run(self, cx, ctx, d, count):
        """count decisions d in one context, the steps that leave the interval unscaled taken
        together (the same arithmetic as one at a time)."""
        while count > 0:
            index, mps = cx.get(ctx, (0, 0))
            qe = MQ[index][0]
            if d == mps and self.a - qe >= 0x8000:
                n = min(count, (self.a - 0x8000) // qe)
                self.a -= n * qe
                self.c += n * qe
                count -= n
                if count == 0:
                    break
            self.encode(cx, ctx, d)
            count -= 1

    def renorm(self):
        while True:
            self.a = (self.a << 1) & 0xFFFFFFFF
            self.c = (self.c << 1) & 0xFFFFFFFF
            self.ct -= 1
            if self.ct == 0:
                self.byte_out()
            if self.a & 0x8000:
                break

    def byte_out(self):
        if self.out[-1] == 0xFF:
            self.out.append((self.c >> 20) & 0xFF)
            self.c &= 0xFFFFF
            self.ct = 7
        elif self.c < 0x8000000:
            self.out.append((self.c >> 19) & 0xFF)
            self.c &= 0x7FFFF
            self.ct = 8
        else:
            self.out[-1] = (self.out[-1] + 1) & 0xFF
            if self.out[-1] == 0xFF:
                self.c &= 0x7FFFFFF
                self.out.append((self.c >> 20) & 0xFF)
                self.c &= 0xFFFFF
                self.ct = 7
            else:
                self.out.append((self.c >> 19) & 0xFF)
                self.c &= 0x7FFFF
                self.ct = 8

    def finish(self):
        temp = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= temp:
            self.c -= 0x8000
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self.byte_out()
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self.byte_out()
        if self.out[-1] != 0xFF:
            self.out.append(0xFF)
        self.out.append(0xAC)
        return bytes(self.out[1:])


# Template 0 of generic regions: (dx, dy, bit) of the fixed pixels, and the bits of the
# four adaptive ones.
TEMPLATE0 = [(-1, 0, 0), (-2, 0, 1), (-3, 0, 2), (-4, 0, 3), (2, -1, 5), (1, -1, 6), (0, -1, 7),
             (-1, -1, 8), (-2, -1, 9), (1, -2, 12), (0, -2, 13), (-1, -2, 14)]
AT_BITS0 = [4, 10, 11, 15]


def encode_generic(enc, cx, rows, at):
    """Template 0 generic region coding of rows (lists of 0/1), adaptive pixels at."""
    h, w = len(rows), len(rows[0])

    def px(x, y):
        return rows[y][x] if 0 <= x < w and 0 <= y < h else 0
    for y in range(h):
        for x in range(w):
            c = 0
            for dx, dy, bit in TEMPLATE0:
                c |= px(x + dx, y + dy) << bit
            for (dx, dy), bit in zip(at, AT_BITS0):
                c |= px(x + dx, y + dy) << bit
            enc.encode(cx, c, rows[y][x])


def segment(number, kind, refs, data):
    """A segment header (page 1, numbers below 256 referred to) and its data."""
    return (struct.pack(">IBB", number, kind, len(refs) << 5) + bytes(refs) + b"\x01" +
            struct.pack(">I", len(data)) + data)


def page_info(number, width, height):
    return segment(number, 48, [], struct.pack(">IIIIBH", width, height, 0, 0, 0, 0))


def region_info(width, height):
    return struct.pack(">IIIIB", width, height, 0, 0, 0)


def halftone_tall_grid():
    """A 24 x 16 halftone region whose grid is 169 x 65,284 cells of 4 x 4 pixels: only 6 x 4
    cells can reach the region. Every cell is coded (gray value 0, the black pattern), which
    the arithmetic coder packs into a few bytes."""
    patterns = [[1, 1, 1, 1, 0, 0, 0, 0] for _ in range(4)]  # black, white; 4 x 4 each
    enc = MQEncoder()
    encode_generic(enc, {}, patterns, [(-4, 0), (-3, -1), (2, -2), (-2, -2)])
    dictionary = segment(1, 16, [], struct.pack(">BBBI", 0, 4, 4, 1) + enc.finish())
    grid_w, grid_h = 169, 65284
    enc = MQEncoder()
    enc.encode_run({}, 0, 0, grid_w * grid_h)  # one bit plane, all 0: every context is 0
    region = (region_info(24, 16) + struct.pack(">BIIiiHH", 0, grid_w, grid_h, 0, 0, 4 * 256, 0)
              + enc.finish())
    return dictionary + page_info(2, 24, 16) + segment(3, 22, [1], region)


# Standard Huffman tables as (value, prefix length, range length) lines; range length
# "oob" marks the out-of-band line.
TABLES = {
    1: [(0, 1, 4), (16, 2, 8), (272, 3, 16), (65808, 3, 32)],
    2: [(0, 1, 0), (1, 2, 0), (2, 3, 0), (3, 4, 3), (11, 5, 6), (75, 6, 32), (0, 6, "oob")],
    4: [(1, 1, 0), (2, 2, 0), (3, 3, 0), (4, 4, 3), (12, 5, 6), (76, 5, 32)],
    6: [(-2048, 5, 10), (-1024, 4, 9), (-512, 4, 8), (-256, 4, 7), (-128, 5, 6), (-64, 5, 5),
        (-32, 4, 5), (0, 2, 7), (128, 3, 7), (256, 3, 8), (512, 4, 9), (1024, 4, 10)],
    11: [(1, 1, 0), (2, 2, 1), (4, 4, 0), (5, 4, 1), (7, 5, 1), (9, 5, 2), (13, 6, 2),
         (17, 7, 2), (21, 7, 3), (29, 7, 4), (45, 7, 5), (77, 7, 6), (141, 7, 32)],
}


def codes(lines):
    """Canonical prefix codes, assigned in order of prefix length, then of the table."""
    ordered = sorted(lines, key=lambda line: line[1])  # stable
    code, length, out = 0, 0, []
    for value, prefix_len, range_len in ordered:
        code <<= prefix_len - length
        length = prefix_len
        out.append((value, prefix_len, range_len, code))
        code += 1
    return out


class Bits:
    """MSB-first bit writer."""

    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> i) & 1 for i in range(n - 1, -1, -1)]

    def huff(self, table, value=None):
        """value with a standard table; None for the out-of-band value."""
        for line_value, prefix_len, range_len, code in codes(TABLES[table]):
            if value is None and range_len == "oob":
                return self.put(code, prefix_len)
            if value is not None and range_len != "oob" and \
                    line_value <= value < line_value + (1 << range_len):
                self.put(code, prefix_len)
                return self.put(value - line_value, range_len)
        raise ValueError("no line for %r in table %d" % (value, table))

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def finish(self):
        self.align()
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2)
                     for i in range(0, len(self.bits), 8))


def huffman_refinement_text():
    """A Huffman-coded text region with refinement announcing 4,000,000 instances, whose
    codes end after the first: the bits past the end read as 1s and decode as refined
    instances. The symbols (two of 4 x 4) come from a Huffman dictionary with an
    uncompressed collective bitmap."""
    b = Bits()
    b.huff(4, 4)        # height class 4
    b.huff(2, 4)        # widths 4 and 4
    b.huff(2, 0)
    b.huff(2, None)     # end of the class
    b.huff(1, 0)        # collective bitmap size 0: uncompressed, 8 x 4, two symbols
    b.align()
    b.bits += [int(c) for c in "11110110" "11111001" "11111001" "11110110"]
    b.huff(1, 0)        # export runs: none not exported, both exported
    b.huff(1, 2)
    dictionary = segment(1, 0, [], struct.pack(">HII", 1, 2, 2) + b.finish())
    b = Bits()
    for i in range(35):  # run-code lengths: only code 1 (a one-bit symbol code) has one
        b.put(1 if i == 1 else 0, 4)
    b.put(0, 1)         # symbol 0's code length: code 1 (the one-bit run code "0")
    b.put(0, 1)         # symbol 1's
    b.align()
    b.huff(11, 1)       # the first strip's T, then the strip
    b.huff(11, 1)
    b.huff(6, 0)        # first S
    b.put(0, 1)         # symbol 0, not refined
    b.put(0, 1)
    region = (region_info(24, 16) + struct.pack(">HH", 0x0003, 0) + bytes([0xFF, 0xFF] * 2) +
              struct.pack(">I", 4000000) + b.finish())
    return dictionary + page_info(2, 24, 16) + segment(3, 6, [1], region)


def drawn_many_times(jbig2, times):
    """A 200 x 200 page drawing the 24 x 16 image times times, in a 20 x 20 array of cells."""
    content = b"".join(b"q 10 0 0 10 %d %d cm /Im Do Q\n" % (10 * (i % 20), 10 * (i // 20 % 20))
                       for i in range(times))
    return pdf([b"<</Type /Catalog /Pages 2 0 R>>",
                b"<</Type /Pages /Kids [3 0 R] /Count 1>>",
                b"<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
                b" /Resources <</XObject <</Im 5 0 R>> >> >>",
                b"<</Length %d>>\nstream\n" % len(content) + content + b"\nendstream",
                b"<</Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceGray"
                b" /BitsPerComponent 1 /Filter /JBIG2Decode /Length %d>>\nstream\n" % len(jbig2)
                + jbig2 + b"\nendstream"],
               "made by make-hostile-jbig2.py: one JBIG2 image drawn %d times" % times)


def main():
    for name, stream, times in [("jbig2-halftone-tall-grid", halftone_tall_grid(), 400),
                                ("jbig2-huffman-refinement", huffman_refinement_text(), 50)]:
        open(name + ".jb2", "wb").write(stream)
        open(name + ".pdf", "wb").write(drawn_many_times(stream, times))


main()
