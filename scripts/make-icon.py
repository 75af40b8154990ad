#!/usr/bin/env python3
"""Draws the program's icon, a small camera, as a 32 x 32, 16-colour .ico file."""
import struct
import sys

# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GREY, LIGHT_GREY, WHITE, BLUE, DARK_BLUE, RED, CYAN = 0, 8, 7, 15, 12, 4, 9, 14

SIZE = 32
pixels = [[None] * SIZE for _ in range(SIZE)]  # None: transparent


def fill_rect(x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def fill_circle(cx, cy, r, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pixels[y][x] = colour


# Body with an outline, a viewfinder bump, the lens and a red recording light.
fill_rect(9, 6, 17, 9, BLACK)
fill_rect(10, 7, 16, 9, DARK_GREY)
fill_rect(2, 9, 29, 27, BLACK)
fill_rect(3, 10, 28, 26, DARK_GREY)
fill_rect(3, 10, 28, 11, LIGHT_GREY)
fill_circle(15.5, 18.5, 7.5, BLACK)
fill_circle(15.5, 18.5, 6.5, LIGHT_GREY)
fill_circle(15.5, 18.5, 5, DARK_BLUE)
fill_circle(15.5, 18.5, 3.5, BLUE)
fill_circle(13.5, 16.5, 1.2, CYAN)
fill_rect(24, 13, 26, 15, RED)
fill_rect(5, 13, 7, 14, WHITE)


def image_data():
    # BITMAPINFOHEADER with double height (colour bitmap then AND mask), bottom-up rows.
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = bytearray()
    for y in reversed(range(SIZE)):
        row = [pixels[y][x] if pixels[y][x] is not None else 0 for x in range(SIZE)]
        for x in range(0, SIZE, 2):
            xor.append((row[x] << 4) | row[x + 1])
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if pixels[y][x] is None else 0)
        mask += struct.pack('>I', bits)
    return header + palette + bytes(xor) + bytes(mask)


data = image_data()
icon = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(data), 22) + data
with open(sys.argv[1] if len(sys.argv) > 1 else 'tolvi.ico', 'wb') as out:
    out.write(icon)
