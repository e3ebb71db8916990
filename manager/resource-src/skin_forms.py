"""Single pictures: backgrounds, page overlays, message box, splash, pie and icons."""
import math

import cairo

from skin_theme import *  # noqa: F401,F403
from skin_controls import *  # noqa: F401,F403 (shared faces and glyphs)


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
