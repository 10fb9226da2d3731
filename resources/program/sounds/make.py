#!/usr/bin/env python3
"""Writes the program's snap sounds: one short click per snap event, 16-bit
mono PCM at 22050 frames per second, each a decaying tone of its own pitch
so that the kinds of snap can be told apart by ear.

Run from this folder: python3 make.py."""
import math
import struct
import wave

RATE = 22050
LENGTH = 0.06  # seconds
EVENTS = {"SnapGrid": 880.0, "SnapHGuide": 1175.0, "SnapVGuide": 1319.0, "SnapPoint": 1568.0, "SnapObject": 987.8}

for name, pitch in EVENTS.items():
    frames = int(RATE * LENGTH)
    samples = []
    for i in range(frames):
        t = i / RATE
        envelope = math.exp(-t * 60.0) * min(1.0, i / 40.0)
        samples.append(int(round(12000 * envelope * math.sin(2 * math.pi * pitch * t))))
    with wave.open(f"{name}.wav", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack(f"<{frames}h", *samples))
