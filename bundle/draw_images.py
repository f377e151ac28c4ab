#!/usr/bin/env python3
"""Draws the bundle's status-bar image and the demo scene's two images.

usage: draw_images.py BUNDLE_DIR SCENE_DIR

Writes BUNDLE_DIR/ZovoDize.png (17x17), BUNDLE_DIR/ZovoDize@2x.png (34x34),
SCENE_DIR/img/sandglass.png (64x64, the preview's icon) and SCENE_DIR/img/sand.png (256x256,
a tileable texture: red holds wind ripples, green a soft noise for the clouds). The PNGs are
committed; run this again only to change the drawings. Plain Python, no imaging library:
everything is sampled analytically and supersampled, so edges come out anti-aliased at
every size.
"""
import math
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, rows, channels):
    """rows: list of bytes objects, one per scan line, `channels` bytes per pixel."""
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


# The sand glass, in a 17 by 17 unit box with y growing downwards. Mid-tone colours, so that
# the glyph reads on dark and on light panels alike.
FRAME = (122, 86, 52)
GLASS = (176, 160, 140)
SAND = (240, 178, 92)


def glass_half_width(y):
    """Inner half-width of the glass at height y: two bulbs meeting in a narrow neck."""
    t = abs(y - 8.5) / 5.0
    return 0.55 + 3.9 * math.sin(min(t, 1.0) * math.pi / 2) ** 1.6


def sandglass_sample(x, y):
    """Colour and coverage (0 or 1) of one sample point."""
    cx = 8.5
    # Top and bottom plates, with rounded ends.
    for top in (1.4, 14.1):
        if top <= y <= top + 1.5 and 2.6 <= x <= 14.4:
            return FRAME
    if 3.0 <= y <= 14.0:
        inner = glass_half_width(y)
        d = abs(x - cx)
        if d <= inner:
            # Sand: a heap in the lower bulb, what is left in the upper one, a thin stream between.
            heap_top = 10.6 + 0.9 * (d / 4.4) ** 2
            if y >= heap_top:
                return SAND
            if 6.2 + 0.5 * (1 - d / 4.4) <= y <= 8.4:
                return SAND
            if y > 8.4 and d <= 0.35:
                return SAND
            return None
        if d <= inner + 0.95:
            return GLASS
    return None


def draw_sandglass(size, samples=8):
    scale = 17.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    colour = sandglass_sample(x, y)
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return rows


def periodic_noise(size, cells, seed):
    """Smooth value noise on a `cells` lattice that wraps around, sampled at size x size."""
    rnd = random.Random(seed)
    lattice = [[rnd.random() for _ in range(cells)] for _ in range(cells)]

    def fade(t):
        return t * t * (3 - 2 * t)

    out = []
    for y in range(size):
        fy = y * cells / size
        iy, ty = int(fy), fade(fy - int(fy))
        line = []
        for x in range(size):
            fx = x * cells / size
            ix, tx = int(fx), fade(fx - int(fx))
            a = lattice[iy % cells][ix % cells]
            b = lattice[iy % cells][(ix + 1) % cells]
            c = lattice[(iy + 1) % cells][ix % cells]
            d = lattice[(iy + 1) % cells][(ix + 1) % cells]
            line.append((a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty)
        out.append(line)
    return out


def draw_sand(size=256):
    octaves = [(periodic_noise(size, cells, seed), weight)
               for cells, seed, weight in ((4, 11, 0.5), (8, 12, 0.27), (16, 13, 0.15), (32, 14, 0.08))]
    warp = periodic_noise(size, 4, 21)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # Ripples: crests across the wind, bent by a slow warp; both periods divide the tile.
            phase = 12 * y / size + 0.9 * warp[y][x] + 0.25 * math.sin(2 * math.pi * 2 * x / size)
            ripple = 0.5 + 0.5 * math.sin(2 * math.pi * phase)
            ripple = ripple ** 1.7  # sharp crests, wide troughs
            cloud = sum(layer[y][x] * w for layer, w in octaves)
            row += bytes((round(255 * ripple), round(255 * min(1.0, max(0.0, cloud))), 0))
        rows.append(bytes(row))
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    bundle_dir, scene_dir = sys.argv[1], sys.argv[2]
    write_png(os.path.join(bundle_dir, "ZovoDize.png"), 17, 17, draw_sandglass(17), 4)
    write_png(os.path.join(bundle_dir, "ZovoDize@2x.png"), 34, 34, draw_sandglass(34), 4)
    os.makedirs(os.path.join(scene_dir, "img"), exist_ok=True)
    write_png(os.path.join(scene_dir, "img", "sandglass.png"), 64, 64, draw_sandglass(64), 4)
    write_png(os.path.join(scene_dir, "img", "sand.png"), 256, 256, draw_sand(), 3)


if __name__ == "__main__":
    main()
