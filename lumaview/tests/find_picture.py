"""Finds the sample picture (testdata/lumaview/sample.png) at its actual size in a screenshot.

Prints "found at X,Y" and exits 0 when the four quadrants lie where the picture puts them,
with the white circle between them; exits 1 otherwise.
"""
import sys

from PIL import Image, ImageChops

RED, BLUE, GREEN, ORANGE = (0xD7, 0x30, 0x1F), (0x2B, 0x8C, 0xBE), (0x31, 0xA3, 0x54), (0xFD, 0xAE, 0x6B)


def area_of(shot, colour):
    """The bounding box of the pixels of exactly that colour."""
    difference = ImageChops.difference(shot, Image.new("RGB", shot.size, colour)).convert("L")
    return difference.point(lambda v: 255 if v == 0 else 0).getbbox()


def main():
    shot = Image.open(sys.argv[1]).convert("RGB")
    red = area_of(shot, RED)
    if red is None:
        return 1
    left, top = red[0], red[1]
    expected = {RED: (0, 0), BLUE: (320, 0), GREEN: (0, 200), ORANGE: (320, 200)}
    for colour, (dx, dy) in expected.items():
        box = (left + dx, top + dy, left + dx + 320, top + dy + 200)
        if area_of(shot, colour) != box:
            print("colour %s at %s, expected %s" % (colour, area_of(shot, colour), box))
            return 1
    if shot.getpixel((left + 320, top + 200)) != (255, 255, 255):
        return 1
    print("found at %d,%d" % (left, top))
    return 0


if __name__ == "__main__":
    sys.exit(main())
