"""The controls' pictures: push buttons, check boxes, tabs, combo boxes, slider, scroll bar."""
import math

import cairo

from skin_theme import *  # noqa: F401,F403 (colours, picture, rounded, vertical, mix)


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
