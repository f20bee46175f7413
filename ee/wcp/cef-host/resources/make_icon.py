#!/usr/bin/env python3
"""Draws the sign-in window's icon: a white check mark on a rounded blue square.

`make_icon.py window_icon.bmp` writes the window's 128 x 128, 24-bit, bottom-up, uncompressed
BMP (49,206 bytes); `make_icon.py --ico vt_cef.ico` writes the executable's icon: the same
picture on a transparent ground at 16, 24, 32, 48 (32-bit DIBs) and 256 (PNG) pixels. Both files
are committed; run this only to change the picture.
"""
import math
import struct
import sys
import zlib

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


def rgba_at(x, y, size):
    """Top-down pixel of a size x size picture -> (r, g, b, a), the ground transparent."""
    scale = SIZE / size
    samples = max(SAMPLES, round(SAMPLES * scale))
    total = [0.0, 0.0, 0.0]
    covered = 0
    for sy in range(samples):
        for sx in range(samples):
            px = (x + (sx + 0.5) / samples) * scale
            py = (y + (sy + 0.5) / samples) * scale
            if not inside_rounded_square(px, py):
                continue
            covered += 1
            if on_check_mark(px, py):
                rgb = (255, 255, 255)
            else:
                t = py / SIZE
                rgb = (38 - 14 * t, 110 - 40 * t, 196 - 46 * t)
            for i in range(3):
                total[i] += rgb[i]
    if covered == 0:
        return (0, 0, 0, 0)
    r, g, b = (round(c / covered) for c in total)
    return (r, g, b, round(255 * covered / (samples * samples)))


def dib_image(size):
    """A 32-bit icon image: header (height doubled for the mask), BGRA bottom-up, AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in range(size):
        y = size - 1 - row
        for x in range(size):
            r, g, b, a = rgba_at(x, y, size)
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def png_image(size):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            raw += bytes(rgba_at(x, y, size))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def write_ico(path, sizes=(16, 24, 32, 48, 256)):
    images = [png_image(s) if s == 256 else dib_image(s) for s in sizes]
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    for size, image in zip(sizes, images):
        side = 0 if size == 256 else size
        directory += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as out:
        out.write(directory + b''.join(images))


if __name__ == '__main__':
    if len(sys.argv) > 2 and sys.argv[1] == '--ico':
        write_ico(sys.argv[2])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else 'window_icon.bmp')
