#!/usr/bin/env python3
"""Draws the skin window's background pictures and their thumbnails (standard library only).

Run from anywhere:  python3 tools/skin-images/make_skin_images.py
Writes skin/common/background.png, bg_<name>.png and thumb_<name>.png.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "skin", "common")
WIDTH, HEIGHT = 800, 572
THUMB_W, THUMB_H = 72, 48


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b) in 0..255; writes an 8-bit RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def glow(base, colour, x, y, cx, cy, radius, strength):
    d = math.hypot(x - cx, y - cy) / radius
    return mix(base, colour, strength * max(0.0, 1.0 - d) ** 2)


# Each picture is a function of the unit square (u, v in 0..1).
def default(u, v):
    c = mix((0x15, 0x17, 0x1C), (0x1E, 0x21, 0x28), v)
    return glow(c, (0x2F, 0x5F, 0xD0), u, v * 0.7, 0.85, 0.05, 0.8, 0.35)


def aurora(u, v):
    c = mix((0x10, 0x14, 0x1E), (0x15, 0x17, 0x1C), v)
    band = 0.35 + 0.08 * math.sin(u * 6.0)
    c = mix(c, (0x1F, 0x8A, 0x70), 0.45 * max(0.0, 1.0 - abs(v - band) * 6))
    return glow(c, (0x7A, 0x3F, 0xC0), u, v, 0.2, 0.1, 0.7, 0.35)


def ember(u, v):
    c = mix((0x1A, 0x15, 0x14), (0x15, 0x17, 0x1C), u)
    c = glow(c, (0xC0, 0x5A, 0x2C), u, v, 0.1, 1.0, 0.9, 0.45)
    return glow(c, (0xB0, 0x41, 0x3E), u, v, 0.5, 1.1, 0.6, 0.3)


def graphite(u, v):
    c = mix((0x22, 0x25, 0x2D), (0x13, 0x14, 0x18), math.hypot(u - 0.5, v - 0.4) * 1.3)
    stripe = 0.03 if int((u + v) * 40) % 2 == 0 else 0.0
    return mix(c, (0x3A, 0x3F, 0x4B), stripe)


def tide(u, v):
    c = mix((0x0E, 0x1B, 0x2B), (0x15, 0x17, 0x1C), v)
    wave = 0.6 + 0.05 * math.sin(u * 9.0 + 1.0)
    c = mix(c, (0x2F, 0x5F, 0xD0), 0.5 * max(0.0, 1.0 - abs(v - wave) * 5))
    return glow(c, (0x4C, 0x7D, 0xFF), u, v, 0.8, 0.9, 0.6, 0.25)


PICTURES = {"background": default, "aurora": aurora, "ember": ember, "graphite": graphite, "tide": tide}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in PICTURES.items():
        full = "background.png" if name == "background" else "bg_%s.png" % name
        png(os.path.join(OUT, full), WIDTH, HEIGHT, lambda x, y: draw(x / (WIDTH - 1), y / (HEIGHT - 1)))
        png(os.path.join(OUT, "thumb_%s.png" % name), THUMB_W, THUMB_H,
            lambda x, y: draw(x / (THUMB_W - 1), y / (THUMB_H - 1)))


if __name__ == "__main__":
    main()
