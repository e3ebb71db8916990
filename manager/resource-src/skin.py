#!/usr/bin/env python3
"""Draws the manager's skin: every picture under resource\\, in one dark theme.

    skin.py --out DIR [--flat-out DIR] [--manifest FILE [--manifest-root DIR]]

--out gets the skin itself, --flat-out the flat test skin (the same files and sizes, each
picture one solid colour of its own), and --manifest one line per file of both skins:
    folder\\relative\\path.png width height x y blue green red alpha
with a sampled pixel as a premultiplied reader must see it; paths are relative to
--manifest-root and written with backslashes.
"""
import argparse
import math
import os
import sys

import cairo

# The build runs this from the source tree: leave no bytecode caches there.
sys.dont_write_bytecode = True

# Importing the picture modules registers their pictures, in this order (the flat skin's
# colours follow it).
from skin_theme import KEY, PICTURES
import skin_controls  # noqa: F401
import skin_forms  # noqa: F401


# --- Output -------------------------------------------------------------------------------

def render(draw, width, height, keyed):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    cr = cairo.Context(surface)
    draw(cr)
    if keyed:
        # Whatever the picture leaves uncovered becomes the opaque colour key.
        keyed_surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
        kc = cairo.Context(keyed_surface)
        kc.set_source_rgb(*(c / 255 for c in KEY))
        kc.paint()
        kc.set_source_surface(surface)
        kc.paint()
        surface = keyed_surface
    surface.flush()
    return surface


def pixels(surface):
    data = surface.get_data()
    stride = surface.get_stride()
    return data, stride


def check_key(path, surface):
    """Pixel (0,0) is the key, opaque, and no pixel that is drawn has exactly that colour."""
    data, stride = pixels(surface)
    key = bytes((KEY[2], KEY[1], KEY[0], 255))
    if data[0:4] != key:
        sys.exit(f'{path}: pixel (0,0) is not the colour key')
    width, height = surface.get_width(), surface.get_height()
    # The key may only fill the area outside the picture, which touches the border.
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        for x in range(width):
            if row[x * 4:x * 4 + 4] == key and 12 < x < width - 12 and 12 < y < height - 12:
                sys.exit(f'{path}: the colour key appears inside the picture at ({x},{y})')


def sample(surface):
    """The pixel whose alpha is nearest to half (the centre when every pixel is opaque)."""
    data, stride = pixels(surface)
    width, height = surface.get_width(), surface.get_height()
    best = (width // 2, height // 2)
    best_distance = 1000
    for y in range(height):
        for x in range(width):
            alpha = data[y * stride + x * 4 + 3]
            if 0 < alpha < 255 and abs(alpha - 128) < best_distance:
                best, best_distance = (x, y), abs(alpha - 128)
    x, y = best
    b, g, r, a = data[y * stride + x * 4:y * stride + x * 4 + 4]
    return x, y, b, g, r, a


def write_png(surface, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    surface.write_to_png(path)


def flat_colour(index):
    """Distinct solid colours: steps around the colour wheel at three lightness levels."""
    hue = (index * 0.618034) % 1.0
    level = (0.45, 0.65, 0.85)[index % 3]
    r, g, b = (min(1.0, max(0.0, level + 0.35 * math.cos(2 * math.pi * (hue - k / 3)))) for k in range(3))
    return tuple(int(round(c * 255)) for c in (r, g, b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--flat-out')
    parser.add_argument('--manifest')
    parser.add_argument('--manifest-root', default='.', help='manifest paths are relative to this folder')
    args = parser.parse_args()

    def listed(path):
        return os.path.relpath(path, args.manifest_root).replace(os.sep, '\\')

    manifest = []
    used_flat = set()
    for index, (relative, width, height, draw, keyed) in enumerate(PICTURES):
        native = relative.replace('\\', os.sep)
        surface = render(draw, width, height, keyed)
        if keyed:
            check_key(relative, surface)
        path = os.path.join(args.out, native)
        write_png(surface, path)
        reread = cairo.ImageSurface.create_from_png(path)
        manifest.append((listed(path), width, height) + sample(reread))

        if args.flat_out:
            colour = flat_colour(index)
            if colour in used_flat or colour == KEY:
                sys.exit(f'flat colour {colour} repeats')
            used_flat.add(colour)
            flat = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
            fc = cairo.Context(flat)
            fc.set_source_rgb(*(c / 255 for c in colour))
            fc.paint()
            if keyed:
                fc.rectangle(0, 0, 1, 1)
                fc.set_source_rgb(*(c / 255 for c in KEY))
                fc.fill()
            flat_path = os.path.join(args.flat_out, native)
            write_png(flat, flat_path)
            r, g, b = colour
            manifest.append((listed(flat_path), width, height, width // 2, height // 2, b, g, r, 255))

    if args.manifest:
        with open(args.manifest, 'w') as out:
            for line in manifest:
                out.write(' '.join(str(v) for v in line) + '\n')


if __name__ == '__main__':
    main()
