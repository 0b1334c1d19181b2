"""Drawings of the atlas sprites that follow from rules rather than hand-drawn icons: fills,
patterns, dividers, highlight bars, meters, tags and lettered labels.

Pixels are grey levels 0-255 (the display shows greys), or None for transparent.
"""

import math

WHITE, LIGHT, MID, DARK, BLACK = 255, 0xAA, 0x88, 0x55, 0
ART_COLOURS = {'#': WHITE, '+': LIGHT, '-': DARK, '.': BLACK, '_': None}


class Canvas:
    def __init__(self, w, h, fill=BLACK):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, v):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def fill(self, x, y, w, h, v):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, v)

    def frame(self, x, y, w, h, v, dotted=False):
        for xx in range(x, x + w):
            if not dotted or (xx - x) % 2 == 0:
                self.set(xx, y, v)
                self.set(xx, y + h - 1, v)
        for yy in range(y, y + h):
            if not dotted or (yy - y) % 2 == 0:
                self.set(x, yy, v)
                self.set(x + w - 1, yy, v)

    def inverted(self):
        c = Canvas(self.w, self.h)
        c.px = [[None if v is None else 255 - v for v in row] for row in self.px]
        return c


def from_art(rows):
    c = Canvas(len(rows[0]), len(rows))
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            c.px[y][x] = ART_COLOURS[ch]
    return c


# ---- lettering -------------------------------------------------------------------------------

def draw_glyphs(canvas, glyph_list, x, y, v=WHITE, gaps=None, scale=1):
    """Lays glyphs left to right; gaps[i] blank columns follow glyph i (default 1)."""
    gaps = gaps or [1] * len(glyph_list)
    for g, gap in zip(glyph_list, gaps):
        for gy, row in enumerate(g.rows):
            for gx, ch in enumerate(row):
                if ch == '#':
                    canvas.fill(x + gx * scale, y + gy * scale, scale, scale, v)
        x += (g.width + gap) * scale
    return x


def fit_text(canvas, glyph_list, area=None, v=WHITE, scale=1):
    """Centres glyphs in `area` (x, y, w, h; default the canvas). When they do not fit, the gaps
    close one at a time from the right, so the start of a label stays easiest to read."""
    ax, ay, aw, ah = area or (0, 0, canvas.w, canvas.h)
    gaps = [1] * (len(glyph_list) - 1) + [0]

    def width():
        return (sum(g.width for g in glyph_list) + sum(gaps)) * scale

    i = len(gaps) - 2
    while width() > aw and i >= 0:
        gaps[i] = 0
        i -= 1
    th = max(len(g.rows) for g in glyph_list) * scale
    draw_glyphs(canvas, glyph_list, ax + (aw - width()) // 2, ay + (ah - th + 1) // 2, v, gaps, scale)


# Row maps that stretch 5-row capitals to 7 rows (the lettered key labels): the rows between the
# strokes are doubled, so the strokes stay one pixel thick.
CAPS_TO_7 = [0, 1, 1, 2, 3, 3, 4]


# ---- procedural sprites ----------------------------------------------------------------------

def dotted_fill(w, h, step, v):
    c = Canvas(w, h)
    for y in range(0, h, step):
        for x in range(0, w, step):
            c.set(x, y, v)
    return c


def checker(w, h, v):
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            if (x + y) % 2 == 0:
                c.set(x, y, v)
    return c


def stripes(w, h, period, v=WHITE, slope=1):
    """Diagonal hazard stripes, half of each period inked; a texture that crawls seamlessly when
    shifted by the period."""
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            if (x + slope * y) % period < period // 2:
                c.set(x, y, v)
    return c


def hatch(w, h, period, v):
    c = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            if (x + y) % period == 0:
                c.set(x, y, v)
    return c


def highlight_bar(w, h):
    # Uniform across, so a bar stretched to any item width keeps its look.
    return Canvas(w, h, WHITE)


def highlight_cap(w, h):
    # The bar's rounded right end.
    c = Canvas(w, h, WHITE)
    c.set(w - 1, 0, None)
    c.set(w - 1, h - 1, None)
    return c


def arrow_end(w, h):
    """Right end of the big action button: a white point."""
    c = Canvas(w, h, None)
    mid = (h - 1) / 2
    for y in range(h):
        reach = (w - 1) * (1 - abs(y - mid) / (mid + 1)) + 0.5
        for x in range(w):
            if x <= reach:
                c.set(x, y, WHITE)
    return c


def bracket(w, h, left):
    """Text input cursor: a box drawn as a left part (sides, top, bottom) and a 2-pixel right cap;
    its inside stays transparent so the character shows through."""
    c = Canvas(w, h, None)
    for x in range(w):
        c.set(x, 0, WHITE)
        c.set(x, h - 1, WHITE)
    edge = [0, 1] if left else [w - 1]
    for x in edge:
        for y in range(h):
            c.set(x, y, WHITE)
    return c


def tag_body(w, h, body_rows, pole_rows, v=WHITE):
    """Cue point tag: a body of `body_rows` rows and a 1-pixel pole at its left edge."""
    c = Canvas(w, h, None)
    for y in body_rows:
        for x in range(w):
            c.set(x, y, v)
    for y in pole_rows:
        c.set(0, y, v)
    return c


def tag_end(w, h, body_rows, v=WHITE):
    """Rounded right end of a tag body."""
    c = Canvas(w, h, None)
    top, bottom = body_rows[0], body_rows[-1]
    for x in range(w):
        inset = x if x < w - 1 else x + 1
        for y in range(top + inset, bottom - inset + 1):
            c.set(x, y, v)
    return c


def beat_mark(w, h, line_x, head, line_v, dotted=False):
    """Beat-grid mark: a vertical line at `line_x` under a small head; transparent around it."""
    c = Canvas(w, h, None)
    for y in range(h):
        if not dotted or y % 2 == 0:
            c.set(line_x, y, line_v)
    for y, row in enumerate(head):
        for x, ch in enumerate(row):
            if ch == '#':
                c.set(x, y, WHITE)
    return c


def meter_body(w, h, bars):
    """Segmented level meter: `bars` are (x, width) columns; top segments white (overload),
    others light grey; the covers the view draws over it hide the unlit part."""
    c = Canvas(w, h)
    for y in range(1, h - 3):
        if y % 2 == 0:
            continue
        v = WHITE if y < 9 else LIGHT
        for bx, bw in bars:
            c.fill(bx, y, bw, 1, v)
    c.fill(0, h - 2, w, 1, DARK)
    return c


def horizontal_meter(w, h, rows_list):
    """Recording meter: two segmented bars (one per channel) with a tick scale between them."""
    c = Canvas(w, h)
    for top, rows in rows_list:
        for x in range(0, w, 2):
            v = WHITE if x >= w * 85 // 100 else LIGHT
            c.fill(x, top, 1, rows, v)
    for x in range(0, w, 10):
        c.set(x, 6, DARK)
    for x in range(w * 85 // 100, w):
        c.set(x, 6, DARK)
    return c


def switch(w, h, pos):
    """Large slide switch: a rounded track with the knob at the left, right, or parked (off)."""
    c = Canvas(w, h)
    c.frame(1, 0, w - 2, h, WHITE)
    c.fill(0, 1, 1, h - 2, WHITE)
    c.fill(w - 1, 1, 1, h - 2, WHITE)
    for x in (1, w - 2):
        c.set(x, 0, BLACK)
        c.set(x, h - 1, BLACK)
    kw = (w - 6) // 2
    if pos == 'off':
        for y in range(2, h - 2):
            for x in range(3, w - 3):
                if (x + y) % 2 == 0:
                    c.set(x, y, DARK)
        return c
    kx = 3 if pos == 'left' else w - 3 - kw
    c.fill(kx, 2, kw, h - 4, WHITE)
    for y in range(4, h - 4, 2):
        c.fill(kx + 2, y, kw - 4, 1, BLACK)
    return c


def battery(w, h):
    c = Canvas(w, h)
    c.frame(2, 0, w - 2, h, WHITE)
    c.fill(0, h // 2 - 1, 2, 3 if h > 6 else 2, WHITE)
    return c


def filter_shape(w, h):
    """Bipolar filter response: rising low cut on the left, flat middle, falling high cut right."""
    c = Canvas(w, h)
    mid = w // 2
    for x in range(w):
        d = abs(x - mid) / mid
        y = 0 if d < 0.55 else min(h - 1, int((d - 0.55) / 0.45 * (h - 1) + 0.5))
        c.set(x, y, WHITE)
    c.fill(mid, 1, 1, h - 1, DARK)
    return c


def ramp(w, h, rising):
    """Filter knob value: a block whose near edge slopes over its first columns."""
    c = Canvas(w, h, WHITE)
    for i in range(min(4, w)):
        x = i if rising else w - 1 - i
        for y in range(h - 1 - i):
            c.set(x, y, BLACK)
    return c


def count_dots(n):
    c = Canvas(7, 7)
    cells = [(0, 0), (4, 0), (0, 4), (4, 4)]
    for i, (x, y) in enumerate(cells):
        if i < n:
            c.fill(x, y, 3, 3, WHITE)
        else:
            c.frame(x, y, 3, 3, DARK)
    return c


def deck_badge(w, h, digit_glyph):
    """A deck number: a black figure twice the glyph size on a white tile with clipped corners."""
    c = Canvas(w, h, WHITE)
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        c.set(x, y, BLACK)
    fit_text(c, [digit_glyph], (0, 0, w, h), BLACK, scale=2)
    return c


def gear(c, cx, cy, r_out, r_in):
    for y in range(c.h):
        for x in range(c.w):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            tooth = math.cos(a * 8) > 0.3
            if r <= (r_out if tooth else r_out - 1.5) and r >= r_in:
                c.set(x, y, WHITE)


def empty_deck(w, h, font, number):
    c = dotted_fill(w, h, 4, DARK)
    c.frame(0, 0, w, h, WHITE, dotted=True)
    words = [[font[ch] for ch in f"DECK {number}"], [font[ch] for ch in "EMPTY"]]
    fit_text(c, words[0], (0, h // 2 - 7, w, 6), WHITE)
    fit_text(c, words[1], (0, h // 2 + 2, w, 6), WHITE)
    return c
