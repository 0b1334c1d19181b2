#!/usr/bin/python3
"""Draws the sprite atlas oxel_atlas-32bit.bmp.

The layout (ids, positions, sizes) comes from the SDK header odj_ui_assets.h, so the image and the
code cannot disagree. Every sprite is drawn from res/sprites/*.txt (hand-drawn icons) or by a rule
below; a NAME_HI sprite without a drawing of its own is the inverse of NAME. A sprite that nothing
draws, or a drawing of the wrong size, stops the build.

Sprites that views show larger than their own size have a reserved extent in the header; the atlas
continues their pattern over it (see `extend`).
"""

import argparse
import os
import re
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmp  # noqa: E402
import glyphs  # noqa: E402
import sprites as S  # noqa: E402

PREFIX = 'ODJ_UI_ASSET_'


def read_layout(header):
    """[(short name, x, y, w, h)] in id order, and the atlas size."""
    text = open(header, encoding='utf-8').read()
    ids = re.findall(r'^\s*(ODJ_UI_A\w+) = (\d+),', text, re.M)
    rects = re.findall(r'^\s*\{(\d+), (\d+), (\d+), (\d+)\},\s*// (\w+)', text, re.M)
    width = int(re.search(r'ODJ_UI_ATLAS_WIDTH = (\d+)', text)[1])
    height = int(re.search(r'ODJ_UI_ATLAS_HEIGHT = (\d+)', text)[1])
    ids = [(n, int(v)) for n, v in ids if n != PREFIX + 'COUNT']
    if [v for _, v in ids] != list(range(len(ids))) or len(ids) != len(rects):
        raise SystemExit(f'{header}: ids and rectangles do not line up')
    layout = []
    for (name, _), (x, y, w, h, comment) in zip(ids, rects):
        if comment != name:
            raise SystemExit(f'{header}: rectangle of {comment} stands at the id of {name}')
        short = name[len(PREFIX):] if name.startswith(PREFIX) else name
        layout.append((short, int(x), int(y), int(w), int(h)))
    return layout, width, height


def read_reserves(header):
    """{short name: (w, h)}: the extents the header reserves right of and below some sprites."""
    text = open(header, encoding='utf-8').read()
    block = re.search(r'odj_ui_asset_reserves\[\] = \{(.*?)\n\};', text, re.S)
    if not block:
        raise SystemExit(f'{header}: no odj_ui_asset_reserves table')
    body = '\n'.join(line.split('//')[0] for line in block[1].splitlines())
    reserves = {}
    for name, w, h in re.findall(r'\{(ODJ_UI_A\w+), (\d+), (\d+)\}', body):
        short = name[len(PREFIX):] if name.startswith(PREFIX) else name
        if short in reserves:
            raise SystemExit(f'{header}: {short} reserved twice')
        reserves[short] = (int(w), int(h))
    return reserves


def read_art(folder):
    art = {}
    for fn in sorted(os.listdir(folder)):
        if not fn.endswith('.txt'):
            continue
        name, rows = None, []
        for line in open(os.path.join(folder, fn), encoding='utf-8'):
            line = line.rstrip('\n')
            if line.startswith('# '):
                continue
            if line.startswith('== '):
                if name:
                    art[name] = rows
                name, rows = line[3:].strip(), []
            elif line.strip():
                rows.append(line.strip())
        if name:
            art[name] = rows
    return art


class Drawer:
    def __init__(self, font, tiny):
        self.font, self.tiny = font, tiny

    def t(self, text):
        return [self.tiny[ch] for ch in text]

    def label(self, w, h, text, underline=None, boxed=False, filled=False, v=S.WHITE):
        """Lettered label in the tiny face, centred; optionally framed, on a white fill (black
        letters), or over a marker line (solid or dotted) on the bottom row."""
        c = S.Canvas(w, h, S.WHITE if filled else S.BLACK)
        area = (0, 0, w, h)
        if boxed:
            c.frame(0, 0, w, h, S.WHITE)
            area = (1, 1, w - 2, h - 2)
        elif underline:
            area = (0, 0, w, h - 2)
        S.fit_text(c, self.t(text), area, S.BLACK if filled else v)
        if underline:
            for x in range(w):
                if underline == 'solid' or x % 2 == 0:
                    c.set(x, h - 1, S.WHITE)
        return c

    def key(self, w, h, text):
        """Musical key label: note letters and the minor 'm' from the main face stretched to 7
        rows; flat, sharp and the key-relation marks from the lettering face."""
        gl = []
        for ch in text:
            if ch in 'ABCDEFGm':
                gl.append(self.font[ch].stretched(S.CAPS_TO_7))
            elif ch == 'b':
                gl.append(self.tiny[ch].stretched(S.CAPS_TO_7))
            elif ch == '#':
                # The sharp's bars stay thin; its stems grow.
                gl.append(self.tiny[ch].stretched([0, 0, 1, 2, 3, 4, 4]))
            else:
                gl.append(self.tiny[ch])
        c = S.Canvas(w, h)
        S.fit_text(c, gl)
        return c

    def app_icon(self, w, h, text):
        c = S.Canvas(w, h)
        c.frame(0, 0, w, h, S.WHITE)
        c.set(0, 0, S.BLACK)
        c.set(w - 1, 0, S.BLACK)
        c.set(0, h - 1, S.BLACK)
        c.set(w - 1, h - 1, S.BLACK)
        S.gear(c, 9, h // 2, 6.5, 2.0)
        S.fit_text(c, self.t(text), (17, 2, w - 19, h - 4), S.WHITE, scale=2)
        return c

    def delta(self, w, h):
        c = S.Canvas(w, h)
        rows = ['..#..', '..#..', '.#.#.', '.#.#.', '#####']
        S.fit_text(c, [glyphs.Glyph('d', 5, rows)])
        return c


def procedural(d, name, w, h):
    """The sprites drawn by rule; None when the name is not one of them."""
    fixed = {
        'ERROR_TEX': lambda: S.checker(w, h, S.WHITE),
        'DOT_BG': lambda: S.dotted_fill(w, h, 4, S.DARK),
        'WHITE': lambda: S.Canvas(w, h, S.WHITE),
        'BLACK': lambda: S.Canvas(w, h, S.BLACK),
        'MENU_BG': lambda: S.checker(w, h, 0x33),
        # Dividers are drawn squeezed to any length: plain lines stay even where a dotted pattern
        # would break up; the three weights differ by grey.
        'NAR_H_DIV': lambda: S.Canvas(w, h, S.LIGHT),
        'MID_H_DIV': lambda: S.Canvas(w, h, S.MID),
        'WIDE_H_DIV': lambda: S.Canvas(w, h, S.DARK),
        'NAR_V_DIV': lambda: S.beat_mark(w, h, 1, [], S.WHITE, dotted=True),
        'NAR_V_LINE': lambda: S.Canvas(w, h, S.LIGHT),
        'MIXER_DIV': lambda: S.Canvas(w, h, S.LIGHT),
        'MIXER_DECKS_DIV': lambda: bracket_div(w, h),
        'MIXER_OUT_DIV': lambda: bracket_div(w, h),
        'MIXER_BUS_DIV': lambda: bracket_div(w, h),
        'ALERT_STRIP': lambda: S.stripes(w, h, 8),
        'ALERT_TEX': lambda: S.stripes(w, h, 8),
        'SM_HATCH_TEX': lambda: S.hatch(w, h, 3, S.DARK),
        'UNDERLINE': lambda: S.Canvas(w, h, S.WHITE),
        'BIG_ACTION_L': lambda: S.highlight_bar(w, h),
        'BIG_ACTION_R': lambda: S.arrow_end(w, h),
        'TEXT_INPUT_CURSOR': lambda: S.bracket(w, h, True),
        'TEXT_INPUT_CURSOR_R': lambda: S.bracket(w, h, False),
        'BOX_1': lambda: boxed(w, h, False),
        'DOTTED_BOX_1': lambda: boxed(w, h, True),
        'CUEPOINT_L': lambda: S.tag_body(w, h, range(0, 9), [9]),
        'CUEPOINT_R': lambda: S.tag_end(w, h, list(range(0, 9))),
        'DJ_CUEPOINT_L_TOP': lambda: S.tag_body(w, h, range(0, 10), [10, 11]),
        'DJ_CUEPOINT_R_TOP': lambda: S.tag_end(w, h, list(range(0, 10))),
        'DJ_CUEPOINT_L_BOTTOM': lambda: S.tag_body(w, h, range(2, 12), [0, 1]),
        'DJ_CUEPOINT_R_BOTTOM': lambda: S.tag_end(w, h, list(range(2, 12))),
        'BG_FLAG_C': lambda: flag_middle(w, h),
        'BG_MARK_ORIGIN': lambda: S.beat_mark(w, h, 1, ['####', '_##_', '_#__'], S.WHITE),
        'BG_MARK_ARROW': lambda: S.beat_mark(w, h, 2, ['#####', '_###_', '__#__'], S.LIGHT, dotted=True),
        'BG_MARK_BAR': lambda: S.beat_mark(w, h, 2, ['#####', '#####', '_###_', '__#__'], S.WHITE),
        'LIB_DECK_1_EMPTY': lambda: S.empty_deck(w, h, d.font, 1),
        'LIB_DECK_2_EMPTY': lambda: S.empty_deck(w, h, d.font, 2),
        'BATT_LG': lambda: S.battery(w, h),
        'HEADER_ARROWS': lambda: header_arrows(w, h),
        'SW_LG_L': lambda: S.switch(w, h, 'left'),
        'SW_LG_R': lambda: S.switch(w, h, 'right'),
        'SW_LG_OFF': lambda: S.switch(w, h, 'off'),
        'ODJ_UI_ADDET_APP_CFG': lambda: d.app_icon(w, h, 'CFG'),
        'ODJ_UI_ADDET_APP_LIB': lambda: d.app_icon(w, h, 'LIB'),
        'DJ_DECK_1_LG': lambda: S.deck_badge(w, h, d.font['1']),
        'DJ_DECK_2_LG': lambda: S.deck_badge(w, h, d.font['2']),
        'LIB_DECK_1': lambda: S.deck_badge(w, h, d.font['1']),
        'LIB_DECK_2': lambda: S.deck_badge(w, h, d.font['2']),
        'MIXER_MONO_METER': lambda: S.meter_body(w, h, [(1, 9)]),
        'MIXER_STEREO_METER': lambda: S.meter_body(w, h, [(1, 5), (7, 5)]),
        'MIXER_MUTE_STEREO': lambda: muted(w, h),
        'MIXER_MUTE_MONO': lambda: muted(w, h),
        'MIXER_DISCON_STEREO': lambda: disconnected(w, h),
        'MIXER_DISCON_MONO': lambda: disconnected(w, h),
        'MIXER_CV_BASELINE': lambda: S.from_art(['#' + '.' * (w - 2) + '#', '#' * w, '#' + '.' * (w - 2) + '#']),
        'MIXER_CV_VALUE': lambda: cv_value(w, h),
        'MIXER_FADER_EDGE': lambda: S.Canvas(w, h, S.WHITE),
        'MIXER_FADER_INDEX': lambda: S.Canvas(w, h, S.WHITE),
        'DJ_HEAD_TOP': lambda: S.Canvas(w, h, S.WHITE),
        'DJ_HEAD_BOTTOM': lambda: S.Canvas(w, h, S.WHITE),
        'DJ_METER_ALERT_HORIZ': lambda: S.stripes(w, h, 4),
        'DJ_KNOB_DETENT': lambda: S.Canvas(w, h, S.MID),
        'DJ_KNOB_BG': lambda: S.Canvas(w, h, S.DARK),
        'DJ_KNOB_VAL': lambda: S.Canvas(w, h, S.WHITE),
        'DJ_KNOB_FILT_HP_VAL': lambda: S.ramp(w, h, True),
        'DJ_KNOB_FILT_LP_VAL': lambda: S.ramp(w, h, False),
        'DJ_FILTER_SHAPE': lambda: S.filter_shape(w, h),
        'RECORD_METER': lambda: S.horizontal_meter(w, h, [(0, 5), (8, 5)]),
        'LIB_KEY_DELTA': lambda: d.delta(w, h),
        # Lettered labels.
        'INSERT_KEY': lambda: d.label(w, h, 'INS'),
        'MIXER_ANA_IN_12': lambda: d.label(w, h, '12', underline='dotted'),
        'MIXER_ANA_IN_34': lambda: d.label(w, h, '34', underline='dotted'),
        'MIXER_ANA_OUT_12': lambda: d.label(w, h, '12', underline='solid'),
        'MIXER_ANA_OUT_34': lambda: d.label(w, h, '34', underline='solid'),
        'MIXER_USB_IO_IN': lambda: d.label(w, h, 'USB', underline='dotted'),
        'MIXER_USB_IO_OUT': lambda: d.label(w, h, 'USB', underline='solid'),
        'MIXER_USB_IN_L': lambda: d.label(w, h, 'UI L'),
        'MIXER_USB_IN_R': lambda: d.label(w, h, 'UI R'),
        'MIXER_USB_OUT_L': lambda: d.label(w, h, 'UO L'),
        'MIXER_USB_OUT_R': lambda: d.label(w, h, 'UOR'),
        'MIXER_AUX_12': lambda: d.label(w, h, 'X12'),
        'MIXER_AUX_34': lambda: d.label(w, h, 'X34'),
        'MIXER_DECK_EXT': lambda: d.label(w, h, 'EX'),
        'MIXER_DECK_1': lambda: d.label(w, h, 'D1'),
        'MIXER_DECK_2': lambda: d.label(w, h, 'D2'),
        'MIXER_LR_BUS': lambda: d.label(w, h, 'L/R'),
        'MIXER_CUE_BUS': lambda: d.label(w, h, 'CUE'),
        'MIXER_ANNOT_BUS': lambda: d.label(w, h, 'AN'),
        'MIXER_RECORD_BUS': lambda: d.label(w, h, 'REC'),
        'MIXER_CLOCK_BUS': lambda: d.label(w, h, 'CK'),
        'MIXER_ADD_BUS': lambda: d.label(w, h, '+BUS'),
        'MIXER_ADD_CLK': lambda: d.label(w, h, '+CLK'),
        'MIXER_ADD_CV': lambda: d.label(w, h, '+CV'),
        'MIXER_ADD_MIDI': lambda: d.label(w, h, '+MIDI'),
        'MIXER_ADD_BUS_BTN': lambda: d.label(w, h, '+BUS', underline='solid'),
        'MIXER_ADD_LOAD_BTN': lambda: d.label(w, h, 'LOAD'),
        'MIXER_ADD_SAVE_BTN': lambda: d.label(w, h, 'SAVE'),
        'DJ_SYNC': lambda: d.label(w, h, 'SYNC', filled=True),
        'DJ_NOSYNC': lambda: d.label(w, h, 'SYNC', v=S.DARK),
        'DJ_EQ': lambda: d.label(w, h, 'EQ', boxed=True),
        'DJ_SYNC_HALF': lambda: d.label(w, h, '1/2'),
        'DJ_SYNC_NORM': lambda: d.label(w, h, 'X1'),
        'DJ_SYNC_DOUBLE': lambda: d.label(w, h, 'X2'),
        'MENU_OKAY': lambda: d.label(w, h, 'OK'),
        'MENU_EDIT': lambda: d.label(w, h, 'EDIT'),
        'MENU_DONE': lambda: d.label(w, h, 'DONE'),
        'MENU_MOVE': lambda: d.label(w, h, 'MOVE'),
    }
    if name in fixed:
        return fixed[name]()
    m = re.fullmatch(r'HILITE_(\d+)_([LR])', name)
    if m:
        return S.highlight_bar(w, h) if m[2] == 'L' else S.highlight_cap(w, h)
    m = re.fullmatch(r'MIXER_ANA_IN_(\d)', name)
    if m:
        return d.label(w, h, 'IN' + m[1])
    m = re.fullmatch(r'MIXER_ANA_OUT_(\d)', name)
    if m:
        return d.label(w, h, 'AO' + m[1])
    m = re.fullmatch(r'MIXER_AUX_(\d)', name)
    if m:
        return d.label(w, h, 'X' + m[1])
    m = re.fullmatch(r'MIXER_CLOCK_(\d)', name)
    if m:
        return numbered_mark(d, w, h, m[1], pulses=True)
    m = re.fullmatch(r'MIXER_CV_(\d)', name)
    if m:
        return numbered_mark(d, w, h, m[1], pulses=False)
    m = re.fullmatch(r'MIXER_MIDI_(\d)', name)
    if m:
        return d.label(w, h, 'M' + m[1])
    m = re.fullmatch(r'MIXER_CLOCK_COUNT_(\d)', name)
    if m:
        return S.count_dots(int(m[1]))
    m = re.fullmatch(r'LIB_KEY_([A-G])(S|B)?(M)?', name)
    if m:
        return d.key(w, h, m[1] + {'S': '#', 'B': 'b', None: ''}[m[2]] + ('m' if m[3] else ''))
    signs = {'LIB_KEY_PLUS': '+', 'LIB_KEY_MINUS': '-', 'LIB_KEY_EQUAL': '=', 'LIB_KEY_TILDA': '~'}
    if name in signs:
        return d.key(w, h, signs[name])
    return None


def bracket_div(w, h):
    """Mixer group divider: a dotted vertical line with short ticks at both ends."""
    c = S.Canvas(w, h)
    for y in range(h):
        if y % 2 == 0:
            c.set(1, y, S.LIGHT)
    c.fill(1, 0, w - 1, 1, S.LIGHT)
    c.fill(1, h - 1, w - 1, 1, S.LIGHT)
    return c


def boxed(w, h, dotted):
    c = S.Canvas(w, h)
    c.frame(0, 0, w, h, S.WHITE, dotted=dotted)
    return c


def flag_middle(w, h):
    # Bar-number flag: dark body, white edges above and below, the white label shows on it.
    c = S.Canvas(w, h, S.DARK)
    c.fill(0, 0, w, 1, S.WHITE)
    c.fill(0, h - 1, w, 1, S.WHITE)
    return c


def header_arrows(w, h):
    """Back glyph on the white header bar: chevrons drawn two pixels thick so they survive being
    squeezed to about half width."""
    c = S.Canvas(w, h, S.WHITE)
    for k in range(3):
        x0 = 3 + k * 8
        for y in range(h):
            c.fill(x0 + abs(y - h // 2), y, 2, 1, S.BLACK)
    return c


def muted(w, h):
    c = S.hatch(w, h, 4, S.DARK)
    c.frame(0, 0, w, h, S.LIGHT)
    return c


def disconnected(w, h):
    c = S.Canvas(w, h)
    c.frame(0, 0, w, h, S.DARK, dotted=True)
    for i in range(min(w, h)):
        c.set(i, h // 2 - w // 2 + i, S.LIGHT)
    return c


def cv_value(w, h):
    c = S.Canvas(w, h, S.LIGHT)
    c.frame(0, 0, w, h, S.WHITE)
    return c


def numbered_mark(d, w, h, digit, pulses):
    """Clock and CV labels: the number, and a left edge that shows pulses (clock) or a steady
    level (CV)."""
    c = S.Canvas(w, h)
    for y in range(h):
        if not pulses or y % 2 == 0:
            c.set(0, y, S.LIGHT)
    S.fit_text(c, d.t(digit), (2, 0, w - 2, h))
    return c


# How the atlas continues a sprite over its reserved extent. By default the sprite's own rule draws
# it at the larger size (fills, bars, tags and stripes continue their pattern; the sprite's own
# rectangle must come out unchanged). The others are padded: 'black' for labels that sit on a black
# box, 'clear' for marks drawn over the waveform.
PADDING = {
    'DJ_HEAD_TOP': 'clear',
    **{f'LIB_KEY_{k}': 'black' for k in
       'A AM AB ABM B BM BB BBM C CM D DM DB DBM E EM EB EBM F FM FS FSM G GM'.split()},
}


def crop(c, w, h):
    out = S.Canvas(w, h)
    out.px = [row[:w] for row in c.px[:h]]
    return out


def extend(d, name, c, w, h, drawn_large):
    """The sprite `c` continued to w x h."""
    mode = PADDING.get(name)
    if mode is None:
        if name.endswith('_HI') and name[:-3] in drawn_large and name[:-3] not in PADDING:
            big = drawn_large[name[:-3]].inverted()
        else:
            big = procedural(d, name, w, h)
        if big is None or (big.w, big.h) != (w, h):
            raise SystemExit(f'sprite {name}: no rule continues it to {w}x{h}; give it a padding')
        if crop(big, c.w, c.h).px != c.px:
            raise SystemExit(f'sprite {name}: drawn at {w}x{h} its own {c.w}x{c.h} pixels change')
        return big
    big = S.Canvas(w, h, {'black': S.BLACK, 'clear': None}[mode])
    for y in range(c.h):
        big.px[y][:c.w] = c.px[y]
    return big


def draw_all(layout, art, d):
    drawn = {}
    names = [n for n, *_ in layout]
    sizes = {n: (w, h) for n, _, _, w, h in layout}
    missing = []
    # Plain sprites first, then the highlighted ones that invert them.
    for name in sorted(names, key=lambda n: n.endswith('_HI')):
        w, h = sizes[name]
        if name in art:
            c = S.from_art(art[name])
        else:
            c = procedural(d, name, w, h)
            if c is None and name.endswith('_HI') and name[:-3] in drawn:
                c = drawn[name[:-3]].inverted()
        if c is None:
            missing.append(name)
            continue
        if (c.w, c.h) != (w, h) or any(len(r) != c.w for r in c.px):
            raise SystemExit(f'sprite {name}: drawn {c.w}x{c.h}, the layout says {w}x{h}')
        drawn[name] = c
    if missing:
        raise SystemExit('sprites nobody draws: ' + ', '.join(missing))
    unknown = sorted(set(art) - set(names))
    if unknown:
        raise SystemExit('drawings of unknown sprites: ' + ', '.join(unknown))
    return drawn


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--header', required=True)
    ap.add_argument('--sprites', required=True)
    ap.add_argument('--glyphs', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--png', help='also write a copy scaled up 4 times, for looking at')
    a = ap.parse_args()

    layout, aw, ah = read_layout(a.header)
    art = read_art(a.sprites)
    for name, rows in art.items():
        if len({len(r) for r in rows}) != 1:
            raise SystemExit(f'drawing {name}: ragged rows')
    d = Drawer(glyphs.load(os.path.join(a.glyphs, 'pixelated.txt')),
               glyphs.load(os.path.join(a.glyphs, 'tiny.txt')))
    drawn = draw_all(layout, art, d)
    reserves = read_reserves(a.header)
    sizes = {n: (w, h) for n, _, _, w, h in layout}
    unknown = sorted(set(reserves) - set(sizes))
    if unknown:
        raise SystemExit('reserves of unknown sprites: ' + ', '.join(unknown))
    large = {}
    # Plain sprites first: a highlighted one continues the inverse of its plain one.
    for name in sorted(reserves, key=lambda n: n.endswith('_HI')):
        large[name] = extend(d, name, drawn[name], *reserves[name], large)
    drawn.update(large)

    img = Image.new('RGBA', (aw, ah), (0, 0, 0, 0))
    px = img.load()
    for name, x, y, _, _ in layout:
        c = drawn[name]
        if x + c.w > aw or y + c.h > ah:
            raise SystemExit(f'sprite {name}: {c.w}x{c.h} at {x},{y} leaves the {aw}x{ah} atlas')
        for yy in range(c.h):
            for xx in range(c.w):
                v = c.px[yy][xx]
                px[x + xx, y + yy] = (0, 0, 0, 0) if v is None else (v, v, v, 255)
    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    tmp = a.out + '.tmp'
    bmp.write_bmp32(img, tmp)
    os.replace(tmp, a.out)
    if a.png:
        bg = Image.new('RGBA', img.size, (40, 0, 60, 255))  # shows transparency as purple
        bg.alpha_composite(img)
        bg.resize((aw * 4, ah * 4), Image.NEAREST).save(a.png)


if __name__ == '__main__':
    main()
