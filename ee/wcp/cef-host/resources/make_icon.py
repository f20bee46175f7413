#!/usr/bin/env python3
"""Draws the sign-in window's icon: a white check mark on a rounded blue square.

Writes a 128 x 128, 24-bit, bottom-up, uncompressed BMP (49,206 bytes) to the given path. The
file is committed; run this only to change the picture.
"""
import math
import struct
import sys

SIZE = 128
SAMPLES = 4  # supersampling per axis, for smooth edges


def inside_rounded_square(x, y, margin=6.0, radius=26.0):
    lo, hi = margin, SIZE - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and lo <= x <= hi and lo <= y <= hi


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def on_check_mark(x, y, half_width=8.5):
    # Two strokes with round joints, in top-down coordinates.
    short = distance_to_segment(x, y, 36, 66, 56, 86)
    long = distance_to_segment(x, y, 56, 86, 94, 44)
    return min(short, long) <= half_width


def colour_at(x, y):
    """Top-down pixel centre -> (r, g, b), averaged over SAMPLES x SAMPLES points."""
    total = [0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = x + (sx + 0.5) / SAMPLES
            py = y + (sy + 0.5) / SAMPLES
            if not inside_rounded_square(px, py):
                rgb = (255, 255, 255)
            elif on_check_mark(px, py):
                rgb = (255, 255, 255)
            else:
                # A gentle vertical gradient from a lighter to a deeper blue.
                t = py / SIZE
                rgb = (int(38 - 14 * t), int(110 - 40 * t), int(196 - 46 * t))
            for i in range(3):
                total[i] += rgb[i]
    return tuple(round(c / (SAMPLES * SAMPLES)) for c in total)


def main(path):
    row_bytes = SIZE * 3
    pixels = bytearray()
    for row in range(SIZE):  # bottom row first
        y = SIZE - 1 - row
        for x in range(SIZE):
            r, g, b = colour_at(x, y)
            pixels += bytes((b, g, r))
    assert len(pixels) == row_bytes * SIZE
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, 24, 0, 0, 3780, 3780, 0, 0)
    with open(path, 'wb') as out:
        out.write(header + info + pixels)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'window_icon.bmp')
