#!/usr/bin/python3
"""Independent views of compound files for the tests, through python3-olefile.

  cfb_judge.py dump FILE       one line per storage and stream, sorted:
                               path, "storage" or "stream", size, CRC-32 of the data
  cfb_judge.py siblings FILE   one line per directory entry: name, left and right sibling
  cfb_judge.py header FILE     major version, sector size, file size
  cfb_judge.py make-v4 FILE    writes a small compound file with 4096-byte sectors

Names print control characters as \\xNN. olefile runs strict: any defect it judges
incorrect makes the command fail.
"""
import struct
import sys
import zlib

import olefile


def show(name):
    return "".join("\\x%02x" % ord(c) if ord(c) < 32 else c for c in name)


def open_strict(path):
    return olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)


def dump(path):
    ole = open_strict(path)
    lines = []
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(show(part) for part in entry)
        if ole.get_type(entry) == olefile.STGTY_STREAM:
            data = ole.openstream(entry).read()
            lines.append("%s\tstream\t%d\t%08x" % (name, len(data), zlib.crc32(data)))
        else:
            lines.append("%s\tstorage\t0\t0" % name)
    for line in sorted(lines):
        print(line)


def siblings(path):
    ole = open_strict(path)
    entries = ole.direntries
    def name_of(sid):
        if sid == olefile.NOSTREAM or sid >= len(entries) or entries[sid] is None:
            return "-"
        return show(entries[sid].name)
    for entry in entries:
        if entry is not None:
            print("%s\t%s\t%s" % (show(entry.name), name_of(entry.sid_left), name_of(entry.sid_right)))


def header(path):
    ole = open_strict(path)
    with open(path, "rb") as f:
        size = len(f.read())
    print("%d %d %d" % (ole.dll_version if hasattr(ole, "dll_version") else ole.DllVersion,
                        ole.sector_size if hasattr(ole, "sector_size") else ole.SectorSize, size))


def make_v4(path):
    """Root with a 100-byte mini stream "Small", a 5000-byte stream "Large" and a storage
    "Folder" holding a 10-byte stream "Inner"."""
    ss = 4096
    small = bytes((i * 7) & 0xFF for i in range(100))
    large = bytes((i * 13) & 0xFF for i in range(5000))
    inner = b"0123456789"
    # Sectors: 0 FAT, 1 directory, 2 mini FAT, 3 mini stream, 4-5 Large.
    end, free, fatsect = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    fat = [fatsect, end, end, end, 5, end] + [free] * (ss // 4 - 6)
    minifat = [1, end, end] + [free] * (ss // 4 - 3)  # Small: 0-1, Inner: 2
    ministream = small.ljust(128, b"\0") + inner
    def entry(name, kind, left, right, child, start, size, color=1):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, color, left, right, child)
                + b"\0" * 36 + struct.pack("<IQ", start, size))
    none = 0xFFFFFFFF
    dirs = [entry("Root Entry", 5, none, none, 2, 3, len(ministream), 0),
            entry("Small", 2, none, none, none, 0, len(small)),
            entry("Large", 2, 1, 3, none, 4, len(large)),
            entry("Folder", 1, none, none, 4, 0, 0),
            entry("Inner", 2, none, none, none, 2, len(inner))]
    directory = b"".join(dirs).ljust(ss, b"\0")
    hdr = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 +
           struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\0" * 6 +
           struct.pack("<IIIIIIIII", 1, 1, 1, 0, 4096, 2, 1, end, 0) +
           struct.pack("<109I", 0, *([free] * 108)))
    out = hdr.ljust(ss, b"\0")
    out += struct.pack("<%dI" % len(fat), *fat)
    out += directory
    out += struct.pack("<%dI" % len(minifat), *minifat)
    out += ministream.ljust(ss, b"\0")
    out += large.ljust(2 * ss, b"\0")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    {"dump": dump, "siblings": siblings, "header": header, "make-v4": make_v4}[sys.argv[1]](sys.argv[2])
