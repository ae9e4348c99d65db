#!/usr/bin/env python3
"""Writes the program's icon: vestrel-desk.svg and vestrel-desk-SIZE.png beside this script.

The icon is a few flat shapes (a ledger page and a coin on a rounded square), drawn here once so
that the SVG and the PNGs agree. The PNGs are drawn without any imaging library: each pixel is
sampled on a grid and the samples are averaged. The files are kept in the repository; run this
again only after changing the shapes.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
VIEW = 64.0  # the drawing is made on a 64 x 64 grid

TEAL = (0x1F, 0x5F, 0x6B)
PAPER = (0xF7, 0xF4, 0xEC)
RULE = (0x8F, 0xAE, 0xB4)
GOLD = (0xF0, 0xB9, 0x3A)
GOLD_DARK = (0xC0, 0x8A, 0x1C)

# (kind, geometry, colour), back to front
SHAPES = [
    ("rect", (4, 4, 56, 56, 12), TEAL),
    ("rect", (13, 11, 30, 40, 3), PAPER),
    ("rect", (18, 18, 20, 3, 1.5), RULE),
    ("rect", (18, 25, 20, 3, 1.5), RULE),
    ("rect", (18, 32, 12, 3, 1.5), RULE),
    ("circle", (43, 43, 13.5), TEAL),
    ("circle", (43, 43, 11), GOLD),
    ("ring", (43, 43, 7, 1.6), GOLD_DARK),
]


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">']
    for kind, g, c in SHAPES:
        if kind == "rect":
            x, y, w, h, r = g
            out.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" '
                       f'fill="{hex_colour(c)}"/>')
        elif kind == "circle":
            cx, cy, r = g
            out.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{hex_colour(c)}"/>')
        else:
            cx, cy, r, w = g
            out.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="none" '
                       f'stroke="{hex_colour(c)}" stroke-width="{w}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def inside(kind, g, x, y):
    if kind == "rect":
        rx, ry, w, h, r = g
        if x < rx or x > rx + w or y < ry or y > ry + h:
            return False
        # the corner squares are cut to their quarter circles
        cx = min(max(x, rx + r), rx + w - r)
        cy = min(max(y, ry + r), ry + h - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "circle":
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    cx, cy, r, w = g
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return abs(d - r) <= w / 2


def png(size, grid=6):
    scale = VIEW / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter "none"
        for px in range(size):
            r = g = b = a = 0
            for sy in range(grid):
                for sx in range(grid):
                    x = (px + (sx + 0.5) / grid) * scale
                    y = (py + (sy + 0.5) / grid) * scale
                    colour = None
                    for kind, geo, c in SHAPES:
                        if inside(kind, geo, x, y):
                            colour = c
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = grid * grid
            if a:
                row += bytes([round(r / a), round(g / a), round(b / a), round(255 * a / n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(os.path.join(HERE, "vestrel-desk.svg"), "w") as f:
        f.write(svg())
    for size in (48, 128):
        with open(os.path.join(HERE, f"vestrel-desk-{size}.png"), "wb") as f:
            f.write(png(size))
