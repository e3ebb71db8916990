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

# The theme and the controls' pictures live beside this file; the controls register first,
# so every picture keeps its place in the list (and its flat test colour). app_icon.py reads
# the theme's ACCENT, BASE, EDGE, RAISED_TOP, rounded and vertical through this module.
from skin_theme import (INK, BASE, PANEL, RAISED, RAISED_TOP, EDGE, ACCENT, ACCENT_DIM, MUTED,
    DANGER, WARN, KEY, PIE_SYSTEM, PIE_RAMDISK, PIE_FREE, PICTURES, picture, rounded, vertical, mix)
import skin_controls  # noqa: F401  (registers the controls' pictures)


# --- Single pictures ----------------------------------------------------------------------

def wordmark(cr, x, y, size, colour):
    cr.select_font_face('Liberation Sans', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    cr.move_to(x, y)
    cr.set_source_rgb(*colour)
    cr.show_text('Mem')
    cr.set_source_rgb(*ACCENT)
    cr.show_text('vault')


def chip(cr, x, y, s, colour):
    rounded(cr, x + s * 0.2, y + s * 0.2, s * 0.6, s * 0.6, s * 0.08)
    cr.set_source_rgb(*colour)
    cr.set_line_width(max(1.0, s * 0.07))
    cr.stroke()
    for i in range(4):
        t = s * (0.29 + i * 0.14)
        for a, b in (((t, s * 0.05), (t, s * 0.2)), ((t, s * 0.8), (t, s * 0.95)),
                     ((s * 0.05, t), (s * 0.2, t)), ((s * 0.8, t), (s * 0.95, t))):
            cr.move_to(x + a[0], y + a[1])
            cr.line_to(x + b[0], y + b[1])
    cr.stroke()


@picture('ram_bg03_a.png', 650, 530, keyed=True)
def main_background(cr):
    w, h = 650, 530
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 16)
    cr.set_source(vertical(0, h, PANEL, BASE))
    cr.fill_preserve()
    cr.set_source_rgb(*EDGE)
    cr.set_line_width(1)
    cr.stroke()
    # Title band.
    cr.rectangle(1, 52, w - 2, 1)
    cr.set_source_rgba(*ACCENT, 0.35)
    cr.fill()
    chip(cr, 18, 13, 26, ACCENT)
    wordmark(cr, 52, 35, 20, (0.92, 0.94, 0.95))
    # The page area below the tabs.
    rounded(cr, 12.5, 98.5, w - 25, h - 111, 10)
    cr.set_source_rgb(*mix(BASE, INK, 0.5))
    cr.fill_preserve()
    cr.set_source_rgb(*mix(EDGE, BASE, 0.4))
    cr.stroke()


def page_overlay(name, columns):
    def draw(cr):
        w, h = 620, 235
        rounded(cr, 6.5, 10.5, w - 8, h - 12, 8)
        cr.set_source_rgb(*INK)
        cr.fill_preserve()
        cr.set_source_rgb(*ACCENT_DIM)
        cr.set_line_width(1)
        cr.stroke()
        cr.rectangle(7, 11, w - 9, 22)
        cr.set_source(vertical(11, 33, RAISED, PANEL))
        cr.fill()
        cr.rectangle(7, 33, w - 9, 1)
        cr.set_source_rgb(*ACCENT_DIM)
        cr.fill()
        for x in columns:
            cr.rectangle(x, 14, 1, 16)
        cr.set_source_rgb(*EDGE)
        cr.fill()
    PICTURES.append((f'form\\{name}.png', 620, 235, draw, False))


# Column edges of the list headers, relative to the overlay's place (17, 287).
page_overlay('form_ran', (109, 436, 527))
page_overlay('form_jun', (109, 436))


@picture('S.png', 440, 180, keyed=True)
def message_box(cr):
    w, h = 440, 180
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 12)
    cr.set_source(vertical(0, h, PANEL, BASE))
    cr.fill_preserve()
    cr.set_source_rgb(*EDGE)
    cr.set_line_width(1)
    cr.stroke()
    cr.rectangle(12, 36, w - 24, 1)
    cr.set_source_rgba(*DANGER, 0.6)
    cr.fill()
    cr.rectangle(12, 128, w - 24, 1)
    cr.set_source_rgba(*EDGE, 0.7)
    cr.fill()


@picture('soft_loading.png', 440, 200)
def splash(cr):
    w, h = 440, 200
    cr.rectangle(0, 0, w, h)
    cr.set_source(vertical(0, h, PANEL, INK))
    cr.fill()
    glow = cairo.RadialGradient(w * 0.3, h * 0.45, 0, w * 0.3, h * 0.45, 160)
    glow.add_color_stop_rgba(0, *ACCENT, 0.16)
    glow.add_color_stop_rgba(1, *ACCENT, 0)
    cr.set_source(glow)
    cr.paint()
    chip(cr, 40, 58, 64, ACCENT)
    wordmark(cr, 122, 100, 44, (0.94, 0.96, 0.97))
    cr.select_font_face('Liberation Sans', cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(14)
    cr.move_to(124, 124)
    cr.set_source_rgb(*MUTED)
    cr.show_text('RAM disk manager')
    rounded(cr, 40, 160, w - 80, 4, 2)
    cr.set_source_rgb(*RAISED)
    cr.fill()
    rounded(cr, 40, 160, (w - 80) * 0.62, 4, 2)
    cr.set_source(vertical(160, 164, mix(ACCENT, (1, 1, 1), 0.3), ACCENT_DIM))
    cr.fill()
    cr.rectangle(0.5, 0.5, w - 1, h - 1)
    cr.set_source_rgb(*EDGE)
    cr.set_line_width(1)
    cr.stroke()


@picture('warning_icon.png', 48, 48)
def warning_icon(cr):
    cr.move_to(24, 5)
    cr.line_to(44, 41)
    cr.line_to(4, 41)
    cr.close_path()
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_line_width(4)
    cr.set_source(vertical(5, 41, mix(WARN, (1, 1, 1), 0.2), mix(WARN, DANGER, 0.3)))
    cr.fill_preserve()
    cr.stroke()
    cr.set_source_rgb(*INK)
    rounded(cr, 22, 16, 4, 14, 2)
    cr.fill()
    cr.arc(24, 35, 2.4, 0, 2 * math.pi)
    cr.fill()


def text_box(name, w, h):
    def draw(cr):
        rounded(cr, 0.5, 0.5, w - 1, h - 1, 3)
        cr.set_source_rgb(*INK)  # pixel (5,5): the edit's background colour
        cr.fill_preserve()
        cr.set_source_rgb(*EDGE)
        cr.set_line_width(1)
        cr.stroke()
    PICTURES.append((f'{name}.png', w, h, draw, False))


text_box('text_box_01', 100, 16)
text_box('text_box_02', 250, 24)


def pie_face(name):
    def draw(cr):
        cr.arc(31, 31, 29, 0, 2 * math.pi)
        cr.set_source_rgb(*PIE_FREE)
        cr.fill()
    PICTURES.append((name, 62, 62, draw, False))


@picture('pie\\20120920\\gray_bg01.png', 62, 62)
def pie_first(cr):
    cr.arc(31, 31, 29, 0, 2 * math.pi)
    cr.set_source_rgb(*PIE_FREE)
    cr.fill()
    pie_ring(cr)


pie_face('pie\\20120928\\gray_bg01.png')


@picture('pie\\20120928\\black_cycle01.png', 62, 62)
def pie_ring(cr):
    cr.arc(31, 31, 29.5, 0, 2 * math.pi)
    cr.set_source_rgb(*INK)
    cr.set_line_width(3)
    cr.stroke()
    cr.arc(31, 31, 31, 0, 2 * math.pi)
    cr.set_source_rgba(*ACCENT, 0.5)
    cr.set_line_width(1)
    cr.stroke()
    # A soft shine across the upper half.
    shine = cairo.LinearGradient(0, 2, 0, 31)
    shine.add_color_stop_rgba(0, 1, 1, 1, 0.18)
    shine.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.arc(31, 31, 27, math.pi, 2 * math.pi)
    cr.close_path()
    cr.set_source(shine)
    cr.fill()


def swatch(name, colour):
    def draw(cr):
        rounded(cr, 0, 0, 12, 12, 2)
        cr.set_source_rgb(*colour)
        cr.fill()
    PICTURES.append((f'pie\\{name}.png', 12, 12, draw, False))


swatch('purple', PIE_SYSTEM)
swatch('red', PIE_RAMDISK)
swatch('gray', PIE_FREE)


@picture('disk_icon\\dynamic.png', 16, 16)
def dynamic_icon(cr):
    cr.move_to(9.5, 1)
    cr.line_to(3, 9)
    cr.line_to(7.5, 9)
    cr.line_to(6, 15)
    cr.line_to(13, 6.5)
    cr.line_to(8.5, 6.5)
    cr.close_path()
    cr.set_source(vertical(1, 15, mix(ACCENT, (1, 1, 1), 0.3), ACCENT_DIM))
    cr.fill()


@picture('form\\line01.png', 604, 2)
def separator(cr):
    g = cairo.LinearGradient(0, 0, 604, 0)
    g.add_color_stop_rgba(0, *EDGE, 0)
    g.add_color_stop_rgba(0.15, *EDGE, 1)
    g.add_color_stop_rgba(0.85, *EDGE, 1)
    g.add_color_stop_rgba(1, *EDGE, 0)
    cr.rectangle(0, 0, 604, 1)
    cr.set_source(g)
    cr.fill()
    cr.rectangle(0, 1, 604, 1)
    cr.set_source_rgba(0, 0, 0, 0.5)
    cr.fill()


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
