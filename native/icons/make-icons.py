#!/usr/bin/env python3
"""Draws the application icon: five stacked gold bars, as horizontal rounded
bars, on a dark rounded square. Writes the bundle icons beside this script,
the raw 32 x 32 RGBA window icon, and the page's favicon.

    python3 native/icons/make-icons.py

Pure Python (zlib only), deterministic: the same output on every run.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Everything is laid out on a 1 x 1 canvas and sampled per pixel.
TILE_INSET = 0.03
TILE_RADIUS = 0.20
TILE_TOP = (0x2a, 0x2f, 0x3a)
TILE_BOTTOM = (0x12, 0x14, 0x1a)
EDGE = (0x3d, 0x43, 0x52)

# Bars from the top down: (half width, centre y). A pile: widest at the base.
BAR_HEIGHT = 0.118
BAR_GAP = 0.032
BAR_RADIUS = 0.040
BAR_WIDTHS = [0.22, 0.27, 0.31, 0.34, 0.36]
GOLD_LIGHT = (0xfb, 0xe3, 0x8e)
GOLD_MID = (0xe8, 0xb8, 0x3c)
GOLD_DARK = (0xa8, 0x78, 0x1c)
SHINE = (0xff, 0xf6, 0xd0)


def bars():
    total = len(BAR_WIDTHS) * BAR_HEIGHT + (len(BAR_WIDTHS) - 1) * BAR_GAP
    top = 0.5 - total / 2
    for i, half in enumerate(BAR_WIDTHS):
        y0 = top + i * (BAR_HEIGHT + BAR_GAP)
        yield (0.5 - half, y0, 0.5 + half, y0 + BAR_HEIGHT)


BARS = list(bars())


def rounded_rect_distance(x, y, rect, radius):
    """Signed distance from (x, y) to a rounded rectangle (negative inside)."""
    x0, y0, x1, y1 = rect
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0) - radius


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(dst, src, alpha):
    """Source-over of an opaque colour with coverage `alpha` onto (r, g, b, a) premultiplied-free."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    k = a * (1 - alpha)
    return (
        (src[0] * alpha + r * k) / out_a,
        (src[1] * alpha + g * k) / out_a,
        (src[2] * alpha + b * k) / out_a,
        out_a,
    )


def coverage(distance, pixel):
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def bar_colour(y, rect):
    t = (y - rect[1]) / (rect[3] - rect[1])
    if t < 0.45:
        return mix(GOLD_LIGHT, GOLD_MID, t / 0.45)
    return mix(GOLD_MID, GOLD_DARK, (t - 0.45) / 0.55)


def shade(x, y, pixel):
    tile = (TILE_INSET, TILE_INSET, 1 - TILE_INSET, 1 - TILE_INSET)
    d_tile = rounded_rect_distance(x, y, tile, TILE_RADIUS)
    c = (0.0, 0.0, 0.0, 0.0)
    a = coverage(d_tile, pixel)
    if a <= 0:
        return c
    c = over(c, mix(TILE_TOP, TILE_BOTTOM, (y - tile[1]) / (tile[3] - tile[1])), a)
    # A faint rim so the tile reads on dark backgrounds too.
    rim = coverage(abs(d_tile + 0.012) - 0.006, pixel) * a
    if rim > 0:
        c = over(c, EDGE, rim * 0.8)
    for rect in BARS:
        # A soft drop shadow under each bar.
        shadow_rect = (rect[0], rect[1] + 0.012, rect[2], rect[3] + 0.012)
        sd = rounded_rect_distance(x, y, shadow_rect, BAR_RADIUS)
        sa = min(max(0.5 - sd / max(pixel, 0.02), 0.0), 1.0) * 0.45
        if sa > 0:
            c = over(c, (0, 0, 0), sa)
        d = rounded_rect_distance(x, y, rect, BAR_RADIUS)
        ba = coverage(d, pixel)
        if ba > 0:
            c = over(c, bar_colour(y, rect), ba)
            # The top edge of each bar catches the light.
            shine_rect = (rect[0] + 0.03, rect[1] + 0.012, rect[2] - 0.03, rect[1] + 0.030)
            sh = coverage(rounded_rect_distance(x, y, shine_rect, 0.009), pixel) * ba
            if sh > 0:
                c = over(c, SHINE, sh * 0.7)
    return c


def render(size):
    """RGBA bytes of the icon at size x size. Edges are anti-aliased by their
    distance already; small sizes also take several samples per pixel."""
    n = 4 if size <= 64 else 2 if size <= 256 else 1
    pixel = 1.0 / size
    out = bytearray()
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    r, g, b, a = shade(x, y, pixel / n)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            out += bytes([int(round(min(max(v, 0), 255))) for v in rgb] + [int(round(a * 255))])
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icns(pngs):
    # PNG-compressed entries by OSType: 16, 32, 32@2x, 128, 256, 512.
    types = [(b"icp4", 16), (b"icp5", 32), (b"ic11", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)]
    body = b"".join(t + struct.pack(">I", len(pngs[s]) + 8) + pngs[s] for t, s in types)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(pngs):
    sizes = [16, 24, 32, 48, 64, 128, 256]
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = len(header) + 16 * len(sizes)
    entries, data = b"", b""
    for s in sizes:
        blob = pngs[s]
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    sizes = [16, 24, 32, 48, 64, 128, 256, 512]
    pixels = {s: render(s) for s in sizes}
    pngs = {s: png(s, pixels[s]) for s in sizes}
    write(os.path.join(HERE, "32x32.png"), pngs[32])
    write(os.path.join(HERE, "128x128.png"), pngs[128])
    write(os.path.join(HERE, "128x128@2x.png"), pngs[256])
    write(os.path.join(HERE, "icon.icns"), icns(pngs))
    write(os.path.join(HERE, "icon.ico"), ico(pngs))
    write(os.path.join(HERE, "32x32.rgba"), pixels[32])
    write(os.path.join(ROOT, "web", "public", "favicon.png"), pngs[64])


if __name__ == "__main__":
    main()
