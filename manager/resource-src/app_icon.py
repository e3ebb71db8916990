#!/usr/bin/env python3
"""Draws Memvault.exe's icon from the skin's artwork: the chip of the main window's title
band on the skin's raised surface, at the sizes the shell asks for.

    app_icon.py --out Memvault.ico

The icon file holds one PNG image per size (read by Windows Vista and later).
"""
import argparse
import io
import os
import struct
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
import skin_theme as skin  # noqa: E402  (the theme is the skin's own)
from skin_forms import chip  # noqa: E402  (and so is the chip)

SIZES = (16, 24, 32, 48, 256)


def draw_icon(size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    cr = cairo.Context(surface)
    scale = size / 32
    cr.scale(scale, scale)
    skin.rounded(cr, 0.5, 0.5, 31, 31, 6)
    cr.set_source(skin.vertical(0, 32, skin.RAISED_TOP, skin.BASE))
    cr.fill_preserve()
    cr.set_source_rgb(*skin.EDGE)
    cr.set_line_width(1)
    cr.stroke()
    chip(cr, 3, 3, 26, skin.ACCENT)
    surface.flush()
    data = io.BytesIO()
    surface.write_to_png(data)
    return data.getvalue()


def write_ico(path, images):
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b''
    for size, png in images:
        # A size of 256 is written as 0.
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(path, 'wb') as out:
        out.write(header + entries + b''.join(png for _, png in images))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    write_ico(args.out, [(size, draw_icon(size)) for size in SIZES])


if __name__ == '__main__':
    main()
