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

# The theme: graphite surfaces, one aqua accent (the colour of the manager's input text).
INK = (0.055, 0.063, 0.078)
BASE = (0.086, 0.098, 0.118)
PANEL = (0.118, 0.137, 0.165)
RAISED = (0.165, 0.192, 0.227)
RAISED_TOP = (0.216, 0.251, 0.294)
EDGE = (0.275, 0.318, 0.373)
ACCENT = (59 / 255, 1.0, 220 / 255)
ACCENT_DIM = (0.12, 0.55, 0.48)
MUTED = (0.62, 0.62, 0.62)
DISABLED_FILL = (0.137, 0.145, 0.157)
DISABLED_EDGE = (0.235, 0.247, 0.263)
DISABLED_INK = (0.33, 0.34, 0.36)
DANGER = (0.86, 0.27, 0.29)
WARN = (1.0, 0.72, 0.16)
# The colour key of the shaped windows: pixel (0,0) of ram_bg03_a and S, used nowhere else.
KEY = (8, 0, 8)
# The pie's legend colours (the slices are filled with these by the disk page).
PIE_SYSTEM = (62 / 255, 39 / 255, 150 / 255)
PIE_RAMDISK = (150 / 255, 37 / 255, 37 / 255)
PIE_FREE = (0.33, 0.35, 0.38)

PICTURES = []  # (relative path, width, height, draw function or None, is a background)


def picture(path, width, height, keyed=False):
    def register(draw):
        PICTURES.append((path, width, height, draw, keyed))
        return draw
    return register


def rounded(cr, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def vertical(y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    return g


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# --- Push buttons: Raised (_n), Sunken (_d), Hovered (_o), Disabled (_x) ----------------

def button_face(cr, w, h, state, radius=6):
    """The shared look of every push button; returns the glyph colour and offset."""
    if state == 'x':
        rounded(cr, 0.5, 0.5, w - 1, h - 1, radius)
        cr.set_source_rgb(*DISABLED_FILL)
        cr.fill_preserve()
        cr.set_source_rgb(*DISABLED_EDGE)
        cr.set_line_width(1)
        cr.stroke()
        return DISABLED_INK, 0
    if state == 'o':
        rounded(cr, 0.5, 0.5, w - 1, h - 1, radius)
        cr.set_source(vertical(0, h, mix(RAISED_TOP, ACCENT, 0.18), mix(RAISED, ACCENT, 0.10)))
        cr.fill_preserve()
        cr.set_source_rgb(*ACCENT)
        cr.set_line_width(1)
        cr.stroke()
        return ACCENT, 0
    if state == 'd':
        rounded(cr, 0.5, 0.5, w - 1, h - 1, radius)
        cr.set_source(vertical(0, h, INK, mix(PANEL, ACCENT, 0.08)))
        cr.fill_preserve()
        cr.set_source_rgb(*ACCENT_DIM)
        cr.set_line_width(1)
        cr.stroke()
        # An inner shadow along the top edge reads as pressed in.
        cr.move_to(radius, 1.5)
        cr.line_to(w - radius, 1.5)
        cr.set_source_rgba(0, 0, 0, 0.6)
        cr.stroke()
        return mix(ACCENT, (1, 1, 1), 0.3), 1
    rounded(cr, 0.5, 0.5, w - 1, h - 1, radius)
    cr.set_source(vertical(0, h, RAISED_TOP, RAISED))
    cr.fill_preserve()
    cr.set_source_rgb(*EDGE)
    cr.set_line_width(1)
    cr.stroke()
    cr.move_to(radius, 1.5)
    cr.line_to(w - radius, 1.5)
    cr.set_source_rgba(1, 1, 1, 0.10)
    cr.stroke()
    return (0.85, 0.88, 0.9), 0


STATES = ('n', 'd', 'o', 'x')


def push_button(base, w, h, glyph=None, radius=6):
    for state in STATES:
        def draw(cr, w=w, h=h, state=state):
            colour, shift = button_face(cr, w, h, state, radius)
            if glyph:
                cr.save()
                cr.translate(shift, shift)
                glyph(cr, w, h, colour, state)
                cr.restore()
        PICTURES.append((f'{base}_{state}.png', w, h, draw, False))


def glyph_close(cr, w, h, colour, state):
    if state == 'o':
        rounded(cr, 2.5, 2.5, w - 5, h - 5, 4)
        cr.set_source_rgb(*DANGER)
        cr.fill()
        colour = (1, 1, 1)
    elif state == 'd':
        rounded(cr, 2.5, 2.5, w - 5, h - 5, 4)
        cr.set_source_rgb(*mix(DANGER, INK, 0.45))
        cr.fill()
        colour = (0.9, 0.8, 0.8)
    c = 7
    cr.move_to(c, c)
    cr.line_to(w - c, h - c)
    cr.move_to(w - c, c)
    cr.line_to(c, h - c)
    cr.set_source_rgb(*colour)
    cr.set_line_width(2)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.stroke()


def glyph_help(cr, w, h, colour, state):
    cx = w / 2
    cr.arc(cx, 9.5, 4, math.pi, math.pi * 2.25)
    cr.line_to(cx, 14.5)
    cr.set_source_rgb(*colour)
    cr.set_line_width(2)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.stroke()
    cr.arc(cx, 18.5, 1.3, 0, 2 * math.pi)
    cr.fill()


def glyph_delete(cr, w, h, colour, state):
    if state == 'o':
        colour = DANGER
    cr.set_source_rgb(*colour)
    cr.set_line_width(1.6)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(8, 9.5)
    cr.line_to(w - 8, 9.5)
    cr.move_to(12, 9.5)
    cr.line_to(12.5, 7)
    cr.line_to(w - 12.5, 7)
    cr.line_to(w - 12, 9.5)
    cr.stroke()
    cr.move_to(9.5, 11)
    cr.line_to(10.5, h - 6.5)
    cr.line_to(w - 10.5, h - 6.5)
    cr.line_to(w - 9.5, 11)
    cr.stroke()
    for x in (12.5, w / 2, w - 12.5):
        cr.move_to(x, 13)
        cr.line_to(x, h - 9)
    cr.set_line_width(1.2)
    cr.stroke()


def glyph_format(cr, w, h, colour, state):
    cx, cy, r = w / 2, h / 2, 7.5
    cr.set_source_rgb(*colour)
    cr.set_line_width(1.8)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.arc(cx, cy, r, math.radians(-60), math.radians(250))
    cr.stroke()
    # Arrow head at the open end.
    ex, ey = cx + r * math.cos(math.radians(-60)), cy + r * math.sin(math.radians(-60))
    cr.move_to(ex - 4.5, ey - 1)
    cr.line_to(ex + 0.5, ey + 0.5)
    cr.line_to(ex + 0.5, ey - 4.5)
    cr.stroke()
    cr.arc(cx, cy, 2, 0, 2 * math.pi)
    cr.fill()


push_button('button\\button', 100, 28)
push_button('X\\x', 24, 24, glyph_close, radius=5)
push_button('Q\\help', 32, 24, glyph_help, radius=5)
push_button('delete\\delete', 28, 28, glyph_delete, radius=6)
push_button('format_icon\\format_2', 28, 28, glyph_format, radius=6)


# --- Check box: unchecked and checked, each Raised, Hovered/Sunken, Disabled ---------------

def check_box(suffix, checked, state):
    def draw(cr):
        w = h = 20
        rounded(cr, 2.5, 2.5, 15, 15, 3.5)
        if state == 'un':
            cr.set_source_rgb(*DISABLED_FILL)
            cr.fill_preserve()
            cr.set_source_rgb(*DISABLED_EDGE)
        elif state == 'o':
            cr.set_source_rgb(*mix(INK, ACCENT, 0.12))
            cr.fill_preserve()
            cr.set_source_rgb(*ACCENT)
        else:
            cr.set_source_rgb(*INK)
            cr.fill_preserve()
            cr.set_source_rgb(*(ACCENT_DIM if checked else EDGE))
        cr.set_line_width(1)
        cr.stroke()
        if checked:
            cr.move_to(6, 10.5)
            cr.line_to(9, 13.5)
            cr.line_to(14.5, 6.5)
            cr.set_source_rgb(*(DISABLED_INK if state == 'un' else ACCENT))
            cr.set_line_width(2)
            cr.set_line_cap(cairo.LINE_CAP_ROUND)
            cr.set_line_join(cairo.LINE_JOIN_ROUND)
            cr.stroke()
    PICTURES.append((f'check_box\\check{suffix}.png', 20, 20, draw, False))


for checked, prefix in ((False, ''), (True, '_c')):
    for state in ('n', 'o', 'un'):
        check_box(f'{prefix}_{state}', checked, state)


# --- Tabs: not selected (_n) and selected (_o) --------------------------------------------

def tab(name, selected, icon):
    def draw(cr):
        w, h = 178, 40
        cr.move_to(0.5, h)
        cr.line_to(0.5, 8)
        cr.arc(8.5, 8.5, 8, math.pi, 3 * math.pi / 2)
        cr.line_to(w - 8.5, 0.5)
        cr.arc(w - 8.5, 8.5, 8, -math.pi / 2, 0)
        cr.line_to(w - 0.5, h)
        if selected:
            cr.set_source(vertical(0, h, mix(RAISED_TOP, ACCENT, 0.16), PANEL))
        else:
            cr.set_source(vertical(0, h, RAISED, BASE))
        cr.fill_preserve()
        cr.set_source_rgb(*(ACCENT_DIM if selected else EDGE))
        cr.set_line_width(1)
        cr.stroke()
        if selected:
            cr.rectangle(10, h - 3, w - 20, 3)
            cr.set_source_rgb(*ACCENT)
            cr.fill()
        icon(cr, 14, 12, ACCENT if selected else MUTED)
    PICTURES.append((f'tab\\{name}.png', 178, 40, draw, False))


def icon_disk(cr, x, y, colour):
    rounded(cr, x + 0.5, y + 0.5, 17, 14, 2.5)
    cr.set_source_rgb(*colour)
    cr.set_line_width(1.3)
    cr.stroke()
    for i in range(4):
        cr.rectangle(x + 3 + i * 3.4, y + 3.5, 2, 5)
    cr.fill()
    cr.rectangle(x + 3, y + 10.5, 12, 1.3)
    cr.fill()


def icon_link(cr, x, y, colour):
    cr.set_source_rgb(*colour)
    cr.set_line_width(1.6)
    rounded(cr, x + 0.5, y + 4.5, 10, 7, 3.5)
    cr.stroke()
    rounded(cr, x + 8.5, y + 4.5, 10, 7, 3.5)
    cr.stroke()


tab('disk_n', False, icon_disk)
tab('disk_o', True, icon_disk)
tab('jun_n', False, icon_link)
tab('jun_o', True, icon_link)


# --- Combo boxes --------------------------------------------------------------------------

def combo_field(name, w, enabled):
    def draw(cr):
        h = 24
        cr.move_to(w, 0.5)
        cr.line_to(5.5, 0.5)
        cr.arc_negative(5.5, 5.5, 5, 3 * math.pi / 2, math.pi)
        cr.arc_negative(5.5, h - 5.5, 5, math.pi, math.pi / 2)
        cr.line_to(w, h - 0.5)
        cr.set_source_rgb(*(INK if enabled else DISABLED_FILL))
        cr.fill_preserve()
        cr.set_source_rgb(*(EDGE if enabled else DISABLED_EDGE))
        cr.set_line_width(1)
        cr.stroke()
    PICTURES.append((f'combo_box\\{name}.png', w, 24, draw, False))


def combo_button(state):
    def draw(cr):
        w, h = 22, 24
        cr.move_to(0, 0.5)
        cr.line_to(w - 5.5, 0.5)
        cr.arc(w - 5.5, 5.5, 5, -math.pi / 2, 0)
        cr.arc(w - 5.5, h - 5.5, 5, 0, math.pi / 2)
        cr.line_to(0, h - 0.5)
        fills = {'n': (vertical(0, h, RAISED_TOP, RAISED), EDGE, MUTED),
                 'o': (vertical(0, h, mix(RAISED_TOP, ACCENT, 0.2), RAISED), ACCENT, ACCENT),
                 'd': (vertical(0, h, INK, PANEL), ACCENT_DIM, ACCENT),
                 'un': (vertical(0, h, DISABLED_FILL, DISABLED_FILL), DISABLED_EDGE, DISABLED_INK)}
        fill, edge, ink = fills[state]
        cr.set_source(fill)
        cr.fill_preserve()
        cr.set_source_rgb(*edge)
        cr.set_line_width(1)
        cr.stroke()
        shift = 1 if state == 'd' else 0
        cr.move_to(6.5 + shift, 10 + shift)
        cr.line_to(11 + shift, 14.5 + shift)
        cr.line_to(15.5 + shift, 10 + shift)
        cr.set_source_rgb(*ink)
        cr.set_line_width(1.8)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.stroke()
    PICTURES.append((f'combo_box\\button_{state}.png', 22, 24, draw, False))


def combo_list(name, w, bottom):
    def draw(cr):
        h = 8
        cr.set_source_rgb(*INK)
        if bottom:
            cr.move_to(0.5, 0)
            cr.line_to(0.5, h - 4.5)
            cr.arc_negative(4.5, h - 4.5, 4, math.pi, math.pi / 2)
            cr.line_to(w - 4.5, h - 0.5)
            cr.arc_negative(w - 4.5, h - 4.5, 4, math.pi / 2, 0)
            cr.line_to(w - 0.5, 0)
            cr.fill_preserve()
            cr.set_source_rgb(*ACCENT_DIM)
            cr.set_line_width(1)
            cr.stroke()
        else:
            cr.rectangle(0, 0, w, h)
            cr.fill()
            cr.set_source_rgb(*ACCENT_DIM)
            cr.rectangle(0, 0, 1, h)
            cr.rectangle(w - 1, 0, 1, h)
            cr.fill()
    PICTURES.append((f'combo_box\\{name}.png', w, 8, draw, False))


combo_field('combo_bg01', 92, True)
combo_field('combo_bg01_un', 92, False)
combo_field('combo_bg02', 122, True)
combo_field('combo_bg02_un', 122, False)
for state in ('n', 'd', 'o', 'un'):
    combo_button(state)
combo_list('combo_bg_down', 114, True)
combo_list('combo_bg_middle', 114, False)
combo_list('combo_02_down', 144, True)
combo_list('combo_02_middle', 144, False)


# --- Slider -------------------------------------------------------------------------------

@picture('slider\\slider_bg.png', 95, 14)
def slider_bg(cr):
    rounded(cr, 0.5, 4.5, 94, 5, 2.5)
    cr.set_source_rgb(*INK)
    cr.fill_preserve()
    cr.set_source_rgb(*EDGE)
    cr.set_line_width(1)
    cr.stroke()


def slider_light(name, w, part, lit):
    def draw(cr):
        h = 6
        colour_top, colour_bottom = (mix(ACCENT, (1, 1, 1), 0.25), ACCENT_DIM) if lit else (DISABLED_EDGE, DISABLED_FILL)
        cr.set_source(vertical(0, h, colour_top, colour_bottom))
        if part == 'left':
            cr.arc(3, 3, 3, math.pi / 2, 3 * math.pi / 2)
            cr.line_to(w, 0)
            cr.line_to(w, h)
            cr.close_path()
        elif part == 'right':
            cr.move_to(0, 0)
            cr.arc(0, 3, 3, -math.pi / 2, math.pi / 2)
            cr.close_path()
        else:
            cr.rectangle(0, 0, w, h)
        cr.fill()
    PICTURES.append((f'slider\\{name}.png', w, 6, draw, False))


for lit, prefix in ((True, 'light'), (False, 'slider_bg')):
    slider_light(f'{prefix}_left', 3, 'left', lit)
    slider_light(f'{prefix}_middle', 1, 'middle', lit)
    slider_light(f'{prefix}_right', 3, 'right', lit)


def slider_thumb(state):
    def draw(cr):
        rounded(cr, 0.5, 0.5, 10, 13, 3)
        hovered = state == 'o'
        cr.set_source(vertical(0, 14, mix(RAISED_TOP, (1, 1, 1), 0.35 if hovered else 0.15), RAISED))
        cr.fill_preserve()
        cr.set_source_rgb(*(ACCENT if hovered else EDGE))
        cr.set_line_width(1)
        cr.stroke()
        cr.rectangle(4.5, 4, 2, 6)
        cr.set_source_rgb(*(ACCENT if hovered else ACCENT_DIM))
        cr.fill()
    PICTURES.append((f'slider\\button_{state}.png', 11, 14, draw, False))


slider_thumb('n')
slider_thumb('o')


# --- Vertical scroll bar ------------------------------------------------------------------

def scroll_arrow(direction, state):
    def draw(cr):
        w = h = 19
        colour, shift = button_face(cr, w, h, state, radius=4)
        cr.translate(shift, shift)
        tip, back = (7.5, 11.5) if direction == 'up' else (11.5, 7.5)
        cr.move_to(5.5, back)
        cr.line_to(9.5, tip)
        cr.line_to(13.5, back)
        cr.set_source_rgb(*colour)
        cr.set_line_width(1.8)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.stroke()
    PICTURES.append((f'Scroll4-verticle\\Scroll4_{direction}_{state}.png', 19, 19, draw, False))


for direction in ('up', 'down'):
    for state in STATES:
        scroll_arrow(direction, state)


def scroll_piece(name, height, part, thumb):
    def draw(cr):
        w = 19
        x, width = (5.5, 8) if thumb else (7.5, 4)
        r = width / 2
        if part == 'top':
            cr.arc(x + r, r + 0.5, r, math.pi, 2 * math.pi)
            cr.line_to(x + width, height)
            cr.line_to(x, height)
            cr.close_path()
        elif part == 'bottom':
            cr.move_to(x, 0)
            cr.line_to(x + width, 0)
            cr.arc(x + r, height - r - 0.5, r, 0, math.pi)
            cr.close_path()
        else:
            cr.rectangle(x, 0, width, height)
        if thumb:
            g = cairo.LinearGradient(x, 0, x + width, 0)
            g.add_color_stop_rgb(0, *ACCENT_DIM)
            g.add_color_stop_rgb(0.5, *mix(ACCENT, ACCENT_DIM, 0.35))
            g.add_color_stop_rgb(1, *ACCENT_DIM)
            cr.set_source(g)
        else:
            cr.set_source_rgb(*RAISED)
        cr.fill()
    PICTURES.append((f'Scroll4-verticle\\{name}.png', 19, height, draw, False))


scroll_piece('Scroll4_bar_n-01', 6, 'top', False)
scroll_piece('Scroll4_bar_n-02', 1, 'middle', False)
scroll_piece('Scroll4_bar_n-03', 6, 'bottom', False)
scroll_piece('Scroll4_dynamic-01', 5, 'top', True)
scroll_piece('Scroll4_dynamic-02', 1, 'middle', True)
scroll_piece('Scroll4_dynamic-03', 5, 'bottom', True)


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
