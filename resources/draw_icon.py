#!/usr/bin/env python3
"""Draws the program's icon, a pair of braces on an olive-green tile, and writes
it as an .ico of nine images: 48, 32 and 16 pixels, each at 4, 8 and 32 bits per
pixel. Needs only the standard library, so the picture can be redrawn anywhere.

    python3 resources/draw_icon.py resources/quorvel.ico
"""
import math
import struct
import sys

SIZES = (48, 32, 16)
DEPTHS = (4, 8, 32)
SUPERSAMPLE = 4

TILE_DARK = (55, 98, 6)
TILE_LIGHT = (121, 160, 58)
BRACE = (255, 255, 255)

LEFT_BRACE = [(0.43, 0.20), (0.35, 0.22), (0.32, 0.30), (0.32, 0.42), (0.25, 0.50),
              (0.32, 0.58), (0.32, 0.70), (0.35, 0.78), (0.43, 0.80)]
RIGHT_BRACE = [(1.0 - x, y) for x, y in LEFT_BRACE]


def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def on_brace(p, stroke):
    for line in (LEFT_BRACE, RIGHT_BRACE):
        for a, b in zip(line, line[1:]):
            if segment_distance(p, a, b) <= stroke:
                return True
    return False


def in_tile(p, inset, radius):
    # A rounded square: the distance to the inner square, measured against the radius.
    x, y = p
    lo, hi = inset + radius, 1.0 - inset - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    return math.hypot(dx, dy) <= radius


def sample(p, size):
    # Small sizes get a thicker stroke, or the braces dissolve into the tile.
    stroke = 0.045 if size >= 32 else 0.06
    if not in_tile(p, 0.04, 0.16):
        return None
    if on_brace(p, stroke):
        return BRACE
    t = p[1]
    return tuple(round(TILE_LIGHT[i] + (TILE_DARK[i] - TILE_LIGHT[i]) * t) for i in range(3))


def render(size):
    """Rows top to bottom of (r, g, b, a) pixels, antialiased by supersampling."""
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    c = sample(((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size), size)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered:
                row.append((r // covered, g // covered, b // covered, 255 * covered // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette_256():
    # The 6x6x6 colour cube plus a ramp of greys and olive shades for the tile.
    colours = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    for i in range(40):
        t = i / 39
        colours.append(tuple(round(TILE_LIGHT[k] + (TILE_DARK[k] - TILE_LIGHT[k]) * t) for k in range(3)))
    return colours[:256]


def nearest(palette, c):
    return min(range(len(palette)), key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))


def row_bytes(bits, width):
    return ((bits * width + 31) // 32) * 4


def pack_indices(indices, bits, width):
    out = bytearray(row_bytes(bits, width))
    for x, v in enumerate(indices):
        if bits == 8:
            out[x] = v
        else:
            out[x // 2] |= v << (4 if x % 2 == 0 else 0)
    return bytes(out)


def and_mask_row(row, width):
    out = bytearray(row_bytes(1, width))
    for x, (_, _, _, a) in enumerate(row):
        if a < 128:
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def image(rows, bits):
    size = len(rows)
    palette = {4: VGA16, 8: palette_256(), 32: []}[bits]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0,
                         len(palette), 0)
    body = bytearray()
    for r, g, b in palette:
        body += bytes((b, g, r, 0))
    for row in reversed(rows):
        if bits == 32:
            for r, g, b, a in row:
                body += bytes((b, g, r, a))
        else:
            body += pack_indices([nearest(palette, p) if p[3] >= 128 else 0 for p in row], bits, size)
    for row in reversed(rows):
        body += and_mask_row(row, size)
    return header + bytes(body), len(palette)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: draw_icon.py OUTPUT.ico')
    entries = []
    for size in SIZES:
        rows = render(size)
        for bits in DEPTHS:
            data, colours = image(rows, bits)
            entries.append((size, bits, colours, data))
    offset = 6 + 16 * len(entries)
    out = bytearray(struct.pack('<HHH', 0, 1, len(entries)))
    for size, bits, colours, data in entries:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours % 256, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for entry in entries:
        out += entry[3]
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
