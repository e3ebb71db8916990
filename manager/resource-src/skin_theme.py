"""The skin's theme: its colours, the picture catalogue and the drawing helpers every picture uses."""
import math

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
