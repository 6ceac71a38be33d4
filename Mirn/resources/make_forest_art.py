#!/usr/bin/env python3
"""Writes the forest's wash stamp masks and its paper grain tile into Mirn/resources/forest/.

Each of the 36 masks is a 128-pixel square whose alpha carries a soft, ragged blob in the shape its
family asks for (canopy puffs, flat ground smears, squashed shadows, soft clouds, veils, fruit dots,
low cushions and flower heads); the grain is a 256-pixel tile of smoothed value noise that the painter
lays over 512-point squares. Everything is computed here from a fixed pseudo-random sequence: nothing is
sampled or taken from elsewhere, so the images and this script are the project's own work, dedicated to
the public domain under CC0 1.0 (https://creativecommons.org/publicdomain/zero/1.0/).

Run from anywhere: python3 Mirn/resources/make_forest_art.py
The output is deterministic, so running it again reproduces the committed files.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "forest")

# name, family, reference width d0 and height d1 (of the catalogue) in a 128-pixel square
STAMPS = [
    ("canopy-d1", "canopy", 62, 44), ("canopy-d2", "canopy", 58, 50), ("canopy-d3", "canopy", 62, 38),
    ("canopy-b1", "canopy", 46, 36), ("canopy-b2", "canopy", 42, 40), ("ground-a1", "ground", 48, 24),
    ("ground-a2", "ground", 46, 21), ("ground-a3", "ground", 44, 32), ("shadow-b1", "shadow", 44, 22),
    ("shadow-b2", "shadow", 40, 18), ("soft-c1", "soft", 90, 50), ("soft-c2", "soft", 86, 62),
    ("fruit-e1", "fruit", 34, 32), ("fruit-e2", "fruit", 33, 34), ("fruit-e3", "fruit", 35, 33),
    ("veil-f1", "veil", 67.5, 60.5), ("veil-f2", "veil", 70.5, 56.5), ("cushion-a1", "cushion", 74, 46),
    ("cushion-a2", "cushion", 62, 52), ("cushion-a3", "cushion", 88, 38), ("cushion-a4", "cushion", 50, 40),
    ("cushion-b1", "cushion", 80, 44), ("bedhead-spike", "bed", 13, 49), ("bedhead-r5", "bed", 57, 103),
    ("bedhead-r6", "bed", 49, 91), ("bedhead-daisy", "bed", 59, 105), ("bedhead-tilt", "bed", 51, 89),
    ("bedhead-globe", "bed", 37, 57), ("bedhead-violet", "bed", 43, 57), ("bedhead-bell", "bed", 21, 23),
    ("bedmass-cross", "bed", 35, 31), ("bedmass-umbel", "bed", 57, 57), ("bedmass-umbel2", "bed", 47, 35),
    ("bedmass-sprig", "bed", 27, 19), ("bedmass-bud", "bed", 15, 23), ("bedmass-grass", "bed", 25, 21),
]

SIZE = 128
GRAIN = 256


class Rng:
    """SplitMix64, so the art is the same on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def unit(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return ((z ^ (z >> 31)) >> 11) / float(1 << 53)


def png(path, width, height, rows, channels):
    kind = {1: 0, 2: 4}[channels]
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def mask(index, name, family, w, h):
    rng = Rng(0x5EED + index * 7919)
    # The ink reaches the catalogue's extent: half-axes in pixels of the 128-pixel square.
    scale = 128.0 / max(w, h) if family == "bed" else 128.0 / w
    ax = min(62.0, w * scale / 2.0)
    ay = min(62.0, h * scale / 2.0)
    lobes = {"canopy": 7, "ground": 4, "shadow": 3, "soft": 3, "veil": 5, "fruit": 2, "cushion": 6, "bed": 5}[family]
    ragged = {"canopy": 0.16, "ground": 0.22, "shadow": 0.1, "soft": 0.08, "veil": 0.12, "fruit": 0.05, "cushion": 0.12, "bed": 0.2}[family]
    phases = [rng.unit() * 2 * math.pi for _ in range(4)]
    weights = [rng.unit() for _ in range(4)]
    petals = family == "bed" and name.startswith("bedhead")
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx = (x + 0.5 - SIZE / 2) / ax
            dy = (y + 0.5 - SIZE / 2) / ay
            r = math.hypot(dx, dy)
            theta = math.atan2(dy, dx)
            edge = 1.0 - ragged * (
                weights[0] * math.sin(lobes * theta + phases[0]) * 0.5
                + weights[1] * math.sin((lobes + 3) * theta + phases[1]) * 0.3
                + weights[2] * math.sin((2 * lobes + 1) * theta + phases[2]) * 0.2
            )
            if petals:
                edge *= 0.75 + 0.25 * abs(math.cos(2.5 * theta + phases[3]))
            v = 1.0 - r / max(edge, 0.05)
            # a soft rim: the wash pools a little towards its edge, as wet pigment does
            a = 0.0 if v <= 0 else min(1.0, v * 4.0) * (0.72 + 0.28 * (1.0 - v) ** 2)
            if family in ("soft", "veil"):
                a *= 0.8
            row += [255, int(round(max(0.0, min(1.0, a)) * 255))]
        rows.append(row)
    return rows


def grain():
    rng = Rng(0x67A1)
    n = 32
    lattice = [[rng.unit() for _ in range(n)] for _ in range(n)]
    fine = [[rng.unit() for _ in range(GRAIN)] for _ in range(GRAIN)]

    def smooth(t):
        return t * t * (3 - 2 * t)

    rows = []
    for y in range(GRAIN):
        row = []
        for x in range(GRAIN):
            fx = x * n / GRAIN
            fy = y * n / GRAIN
            i, j = int(fx), int(fy)
            tx, ty = smooth(fx - i), smooth(fy - j)
            a = lattice[j % n][i % n]
            b = lattice[j % n][(i + 1) % n]
            c = lattice[(j + 1) % n][i % n]
            d = lattice[(j + 1) % n][(i + 1) % n]
            low = (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty
            v = 0.55 * low + 0.45 * fine[y][x]
            row.append(int(round(255 * (0.35 + 0.65 * v))))
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for index, (name, family, w, h) in enumerate(STAMPS):
        png(os.path.join(OUT, "forest_wash_%s.png" % name.replace("-", "_")), SIZE, SIZE, mask(index, name, family, w, h), 2)
    png(os.path.join(OUT, "forest_paper_grain.png"), GRAIN, GRAIN, grain(), 1)


if __name__ == "__main__":
    main()
