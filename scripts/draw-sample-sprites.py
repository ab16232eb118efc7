#!/usr/bin/env python3
"""Draws the sample game's equipment strips: small pixel-art sprites, frames side by side on
the magenta colour key, in the files, formats and sizes the sample's lists name.

    scripts/draw-sample-sprites.py [FOLDER]    (default samples/Data/Picture/Equipment)

Only the standard library: the PNG, BMP and TGA writers are below. The output is the same on
every run, so the images in the repository are what this script draws.
"""

import math
import os
import struct
import sys
import zlib

KEY = (255, 0, 255)
OUTLINE = (34, 28, 40)

STEEL_LIGHT = (226, 232, 240)
STEEL = (178, 188, 204)
STEEL_DARK = (112, 122, 142)
GOLD_LIGHT = (255, 226, 120)
GOLD = (222, 170, 52)
GOLD_DARK = (150, 100, 30)
WOOD_LIGHT = (172, 116, 64)
WOOD = (128, 80, 42)
WOOD_DARK = (84, 50, 26)
LEATHER_LIGHT = (168, 110, 70)
LEATHER = (124, 76, 44)
LEATHER_DARK = (80, 46, 26)
RED = (200, 40, 44)
RED_DARK = (130, 20, 30)
WHITE = (255, 255, 255)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[KEY] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, colour)
            if (x0, y0) == (x1, y1):
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            for x in range(int(cx - rx), int(cx + rx) + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.put(x, y, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for y in range(min(ys), max(ys) + 1):
            cuts = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= y < yb) or (yb <= y < ya):
                    cuts.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            cuts.sort()
            for a, b in zip(cuts[::2], cuts[1::2]):
                for x in range(int(math.ceil(a)), int(math.floor(b)) + 1):
                    self.put(x, y, colour)

    def outline(self, x0, x1):
        """A dark line around every drawn shape between columns x0 and x1."""
        edge = []
        for y in range(self.height):
            for x in range(x0, x1):
                if self.get(x, y) != KEY:
                    continue
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    if x0 <= nx < x1 and 0 <= ny < self.height:
                        if self.get(nx, ny) not in (KEY, OUTLINE):
                            edge.append((x, y))
                            break
        for x, y in edge:
            self.put(x, y, OUTLINE)


class Frame:
    """Drawing into one frame of a strip, with its own origin."""

    def __init__(self, canvas, left, dy=0):
        self.canvas, self.left, self.dy = canvas, left, dy

    def __getattr__(self, name):
        draw = getattr(self.canvas, name)

        def shifted(*args):
            args = list(args)
            if name == "polygon":
                args[0] = [(x + self.left, y + self.dy) for x, y in args[0]]
            else:
                coords = {"put": 2, "rect": 4, "line": 4, "ellipse": 2}[name]
                for i in range(coords):
                    args[i] += self.left if i % 2 == 0 else self.dy
            return draw(*args)

        return shifted


def sparkle(f, x, y, big):
    f.put(x, y, WHITE)
    for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        f.put(x + d[0], y + d[1], STEEL_LIGHT if big else GOLD_LIGHT)
    if big:
        for d in ((2, 0), (-2, 0), (0, 2), (0, -2)):
            f.put(x + d[0], y + d[1], GOLD_LIGHT)


# --- the sprites, one frame each: f draws into the frame, i is the frame's number ----------


def sword(f, i):
    f.polygon([(14, 4), (16, 0), (18, 4)], STEEL_LIGHT)
    f.rect(14, 4, 17, 27, STEEL)
    f.rect(14, 4, 14, 27, STEEL_LIGHT)
    f.rect(16, 5, 16, 26, STEEL_DARK)
    f.rect(8, 28, 23, 29, GOLD)
    f.rect(8, 28, 23, 28, GOLD_LIGHT)
    f.put(7, 28, GOLD_DARK)
    f.put(24, 28, GOLD_DARK)
    f.rect(14, 30, 17, 35, LEATHER)
    for y in (31, 33, 35):
        f.rect(14, y, 17, y, LEATHER_DARK)
    f.rect(13, 36, 18, 38, GOLD)
    f.rect(14, 36, 16, 36, GOLD_LIGHT)
    # A glint runs down the blade.
    y = 6 + 6 * i
    f.rect(14, y, 15, y + 1, WHITE)
    sparkle(f, 20, y, i == 0)


def helm(f, i):
    f.ellipse(16, 22, 11, 12, STEEL)
    f.rect(5, 22, 27, 34, STEEL)
    f.ellipse(13, 17, 4, 5, STEEL_LIGHT)
    f.rect(5, 33, 27, 35, STEEL_DARK)
    f.rect(8, 22, 24, 23, OUTLINE)
    f.rect(15, 24, 17, 32, STEEL_DARK)
    for x in (10, 12, 20, 22):
        f.put(x, 28, OUTLINE)
    f.rect(14, 9, 18, 11, GOLD)
    # The plume sways.
    lean = -3 if i == 0 else 3
    f.polygon([(14, 10), (18, 10), (16 + lean + 4, 2), (16 + lean, 0), (16 + lean - 4, 3)], RED)
    f.line(16, 9, 16 + lean, 2, RED_DARK)


def armor(f, i):
    f.polygon([(4, 8), (12, 5), (20, 5), (28, 8), (28, 15), (24, 17), (23, 33), (9, 33),
               (8, 17), (4, 15)], STEEL)
    f.polygon([(12, 5), (16, 10), (20, 5)], OUTLINE)
    f.rect(4, 8, 8, 15, STEEL_DARK)
    f.rect(24, 8, 28, 15, STEEL_DARK)
    f.line(16, 11, 16, 28, STEEL_DARK)
    f.line(10, 20, 22, 20, STEEL_DARK)
    f.rect(9, 29, 23, 31, LEATHER)
    f.rect(15, 29, 17, 31, GOLD)
    f.put(16, 30, GOLD_LIGHT)
    # A shine slides across the plate.
    x = 8 + 6 * i
    for k in range(14):
        for w in (0, 1):
            px, py = x + w + k // 3, 24 - k
            if f.canvas.get(px + f.left, py) in (STEEL, STEEL_DARK):
                f.put(px, py, STEEL_LIGHT)


def ring(f, i):
    f.ellipse(16, 19, 11, 10, GOLD)
    f.ellipse(16, 20, 7, 6, KEY)
    for x in range(7, 12):
        f.put(x, 17, GOLD_LIGHT)
    f.line(9, 26, 23, 26, GOLD_DARK)
    f.polygon([(11, 8), (16, 3), (21, 8), (16, 13)], (40, 110, 220))
    f.polygon([(13, 8), (16, 5), (16, 8)], (150, 200, 255))
    f.put(14, 7, WHITE)
    sparkle(f, 24, 5, True)


def boots(f, i):
    lift = (0, -2, -3, -1)[i]
    b = Frame(f.canvas, f.left, lift)
    b.rect(9, 8, 19, 27, LEATHER)
    b.rect(9, 8, 11, 27, LEATHER_LIGHT)
    b.rect(8, 6, 20, 9, LEATHER_DARK)
    b.polygon([(9, 27), (19, 25), (26, 28), (27, 33), (9, 33)], LEATHER)
    b.rect(8, 34, 27, 35, LEATHER_DARK)
    b.rect(12, 14, 17, 15, GOLD)
    b.put(14, 14, GOLD_LIGHT)
    b.line(20, 27, 25, 30, LEATHER_LIGHT)
    # Dust where the boot came down.
    if i == 0:
        for x, y in ((4, 36), (5, 34), (29, 36), (28, 34)):
            f.put(x, y, (200, 190, 170))


def staff(f, i):
    f.rect(15, 12, 17, 38, WOOD)
    f.rect(15, 12, 15, 38, WOOD_LIGHT)
    for y in (20, 27, 34):
        f.rect(15, y, 17, y, WOOD_DARK)
    f.polygon([(10, 10), (13, 13), (19, 13), (22, 10), (19, 12), (13, 12)], GOLD)
    # The orb glows and a spark circles it.
    glow = (0, 1, 2, 3, 2, 1)[i]
    core = (60 + 30 * glow, 160 + 25 * glow, 230)
    f.ellipse(16, 7, 6, 6, (30, 90 + 10 * glow, 170))
    f.ellipse(16, 7, 4, 4, core)
    f.ellipse(15, 6, 1.5, 1.5, WHITE)
    angle = i * math.pi / 3
    sparkle(f, 16 + round(9 * math.cos(angle)), 7 + round(7 * math.sin(angle)), glow >= 2)


# name, drawing, frames, frame width, height, formats
STRIPS = [
    ("sword_4f", sword, 4, 32, 40, ("png", "bmp", "tga")),
    ("helm_2f", helm, 2, 32, 40, ("bmp",)),
    ("armor_3f", armor, 3, 32, 40, ("tga-rle",)),
    ("ring_1f", ring, 1, 32, 32, ("png",)),
    ("boots_4f", boots, 4, 32, 40, ("bmp",)),
    ("staff_6f", staff, 6, 32, 40, ("tga",)),
]


# --- writers -------------------------------------------------------------------------------


def write_png(path, canvas):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in canvas.pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_bmp(path, canvas):
    stride = (canvas.width * 3 + 3) & ~3
    pad = b"\0" * (stride - canvas.width * 3)
    rows = b"".join(bytes(c for p in row for c in reversed(p)) + pad
                    for row in reversed(canvas.pixels))
    header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(rows),
                       3780, 3780, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows)


def tga_rows(canvas):
    """Rows bottom first, pixels as BGR."""
    return [[bytes(reversed(p)) for p in row] for row in reversed(canvas.pixels)]


def rle_row(pixels):
    out, i = b"", 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + pixels[i]
            i += run
            continue
        start = i
        while i < len(pixels) and i - start < 128 and (
                i + 1 >= len(pixels) or pixels[i + 1] != pixels[i]):
            i += 1
        out += bytes([i - start - 1]) + b"".join(pixels[start:i])
    return out


def write_tga(path, canvas, rle):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0,
                         canvas.width, canvas.height, 24, 0)
    rows = tga_rows(canvas)
    body = b"".join(rle_row(r) if rle else b"".join(r) for r in rows)
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    with open(path, "wb") as out:
        out.write(header + body + footer)


def draw(name, sprite, frames, width, height):
    canvas = Canvas(frames * width, height)
    for i in range(frames):
        sprite(Frame(canvas, i * width), i)
        canvas.outline(i * width, (i + 1) * width)
    return canvas


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "samples", "Data", "Picture", "Equipment")
    os.makedirs(folder, exist_ok=True)
    for name, sprite, frames, width, height, formats in STRIPS:
        canvas = draw(name, sprite, frames, width, height)
        for kind in formats:
            path = os.path.join(folder, name + "." + kind.split("-")[0])
            if kind == "png":
                write_png(path, canvas)
            elif kind == "bmp":
                write_bmp(path, canvas)
            else:
                write_tga(path, canvas, kind == "tga-rle")
            print(path)


if __name__ == "__main__":
    main()
