#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Draws drinkconv.ico, the program's icon in Explorer: a cocktail glass,
# 16 and 32 pixels square, 32 bits per pixel with an alpha channel. The
# icon is kept in the repository as this script writes it, so a build needs
# no Python; run it again after changing the drawing:
#   python3 drinks/windows/make_icon.py drinks/windows/drinkconv.ico
import struct
import sys

GLASS = (0x5a, 0x63, 0x70, 0xff)   # the glass's outline, grey-blue
DRINK = (0xe7, 0x6f, 0x51, 0xff)   # what is in it, orange
CLEAR = (0, 0, 0, 0)


def pixel(size, x, y):
    """The colour at pixel (x, y), y counted from the top."""
    u, v = (x + 0.5) / size, (y + 0.5) / size
    rim, point = 0.12, 0.56          # top of the bowl, its lowest point
    stroke = 1.2 / size
    if rim <= v <= point:
        half = 0.40 * (point - v) / (point - rim)   # the bowl narrows down
        inside = abs(u - 0.5) <= half
        edge = inside and (abs(u - 0.5) >= half - stroke * 1.5 or v <= rim + stroke)
        if edge:
            return GLASS
        if inside:
            return DRINK if v >= 0.26 else CLEAR
    if point < v <= 0.84 and abs(u - 0.5) <= max(stroke / 2, 0.5 / size):
        return GLASS                 # the stem
    if 0.84 < v <= 0.84 + 2 * stroke and abs(u - 0.5) <= 0.24:
        return GLASS                 # the foot
    return CLEAR


def image(size):
    """One image of the icon: a bitmap header, BGRA rows from the bottom,
    then the 1-bit mask (all 0: the alpha channel says what shows)."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            rows += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)


def icon(sizes):
    images = [image(size) for size in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(icon([16, 32]))
