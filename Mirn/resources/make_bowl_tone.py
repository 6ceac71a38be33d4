#!/usr/bin/env python3
"""Writes task_complete.wav, the short bowl-like tone played when something is completed.

The sound is synthesised here from a few inharmonic partials of a struck bowl, each with its own
exponential decay, a soft strike at the start and a gentle fade at the end. Nothing is sampled or
taken from elsewhere, so the tone and this script are the project's own work, dedicated to the public
domain under CC0 1.0 (https://creativecommons.org/publicdomain/zero/1.0/).

Run from anywhere: python3 Mirn/resources/make_bowl_tone.py
The output is deterministic (no randomness), so running it again reproduces the committed file.
"""
import math
import os
import struct
import wave

RATE = 22050
SECONDS = 1.6
FUNDAMENTAL = 392.0  # G4: bright enough to be heard, low enough to stay calm

# (ratio to the fundamental, amplitude, decay time constant in seconds)
PARTIALS = [
    (1.000, 0.55, 0.90),
    (1.004, 0.18, 0.85),   # a near twin of the fundamental: the slow shimmer of a real bowl
    (2.710, 0.22, 0.45),
    (5.150, 0.10, 0.22),
    (8.400, 0.04, 0.12),
]
PEAK = 0.42  # of full scale: a quiet tone


def sample(t: float) -> float:
    attack = min(1.0, t / 0.006)                 # 6 ms strike, no click
    tail = min(1.0, (SECONDS - t) / 0.25)         # last 250 ms fade to silence
    value = 0.0
    for ratio, amplitude, decay in PARTIALS:
        value += amplitude * math.exp(-t / decay) * math.sin(2 * math.pi * FUNDAMENTAL * ratio * t)
    return value * attack * max(0.0, tail)


def main() -> None:
    frames = int(RATE * SECONDS)
    values = [sample(i / RATE) for i in range(frames)]
    scale = PEAK / max(abs(v) for v in values)
    data = b"".join(struct.pack("<h", int(round(v * scale * 32767))) for v in values)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "task_complete.wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)
    print(f"wrote {path} ({frames} frames at {RATE} Hz)")


if __name__ == "__main__":
    main()
