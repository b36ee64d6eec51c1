#!/usr/bin/env python3
"""Draws the key picture of the login form (69 x 89 pixels, 24-bit BMP):
a brass key on the dialog's grey, bow at the top, bit at the bottom."""
import struct
import sys

W, H = 69, 89
GREY, BRASS, DARK = (192, 192, 192), (40, 170, 218), (20, 90, 140)  # BGR

def colour(x, y):
    cx, cy = 34, 20
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if 10 ** 2 <= d2 <= 16 ** 2:
        return DARK if d2 >= 15 ** 2 or d2 <= 11 ** 2 else BRASS  # the bow
    if 31 <= x <= 37 and 35 <= y <= 84:
        return DARK if x in (31, 37) else BRASS  # the shank
    if 37 < x <= 48 and (62 <= y <= 67 or 74 <= y <= 80):
        return DARK if y in (62, 67, 74, 80) or x == 48 else BRASS  # the bit
    return GREY

row_size = (W * 3 + 3) & ~3
pixels = bytearray()
for y in range(H - 1, -1, -1):
    row = bytearray()
    for x in range(W):
        row += bytes(colour(x, y))
    row += b"\0" * (row_size - W * 3)
    pixels += row
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
sys.stdout.buffer.write(header + info + pixels)
