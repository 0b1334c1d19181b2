#!/usr/bin/python3
"""Builds the console's three pixel fonts from the glyph tables in res/glyphs.

Each glyph becomes a TrueType outline of whole pixel squares (one font pixel = UNIT font units),
so the face scales cleanly. At the point sizes the UI opens (pixelated and pixelsix14 at 8, 15
and 24, lo-res09-nar at 9) the fonts also carry embedded 1-bit bitmaps at 1, 2 and 3 pixels per
font pixel: FreeType picks a bitmap strike whose size matches exactly, so those sizes render with
hard, unblurred pixels whatever the hinting settings.
"""

import argparse
import io
import os
import sys
from xml.sax.saxutils import quoteattr

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import glyphs  # noqa: E402

UNIT = 100  # font units per font pixel

# name, glyph table, row map (source row for each output row, capitals first, then the
# descender rows), capital rows, ascent and descent in font pixels, em in font pixels,
# {point size: pixels per font pixel}, capitals only.
FONTS = [
    dict(name='pixelated', table='pixelated.txt', rows=[0, 1, 2, 3, 4, 5, 6], caps=5,
         ascent=7, descent=2, em=8, strikes={8: 1, 15: 2, 24: 3}, caps_only=False),
    # The capitals face: taller capitals (the row under the middle stroke doubled), lower case
    # typed as capitals.
    dict(name='pixelsix14', table='pixelated.txt', rows=[0, 1, 2, 3, 3, 4, 5, 6], caps=6,
         ascent=7, descent=1, em=8, strikes={8: 1, 15: 2, 24: 3}, caps_only=True),
    # The narrow face: the same letters drawn taller than wide (the rows between strokes doubled).
    dict(name='lo-res09-nar', table='pixelated.txt', rows=[0, 1, 1, 2, 3, 3, 4, 5, 6], caps=7,
         ascent=8, descent=2, em=9, strikes={9: 1}, caps_only=False),
]

CHARS = [chr(c) for c in range(32, 127)]


def glyph_name(ch):
    return 'space' if ch == ' ' else f'uni{ord(ch):04X}'


def runs(row):
    """Horizontal ink runs of a row: [(x0, x1)]."""
    out, x = [], 0
    while x < len(row):
        if row[x] == '#':
            x0 = x
            while x < len(row) and row[x] == '#':
                x += 1
            out.append((x0, x))
        else:
            x += 1
    return out


def outline(g, caps):
    pen = TTGlyphPen(None)
    for r, row in enumerate(g.rows):
        top = (caps - r) * UNIT
        for x0, x1 in runs(row):
            # Clockwise, as TrueType wants for filled contours.
            pen.moveTo((x0 * UNIT, top - UNIT))
            pen.lineTo((x0 * UNIT, top))
            pen.lineTo((x1 * UNIT, top))
            pen.lineTo((x1 * UNIT, top - UNIT))
            pen.closePath()
    return pen.glyph()


def notdef(face):
    w = 4
    rows = ['#' * w] + ['#' + '.' * (w - 2) + '#'] * (face['caps'] - 2) + ['#' * w]
    return glyphs.Glyph('\0', w, rows)


def packed_bits(rows, width, scale):
    """Image of bitmap format 2: rows of `width` x `scale` bits, scaled up, packed most
    significant bit first with no padding between rows; as hex."""
    bits = ''
    for row in rows:
        line = ''.join(('1' if ch == '#' else '0') * scale for ch in row.ljust(width, '.'))
        bits += line * scale
    bits += '0' * (-len(bits) % 8)
    return ''.join(f'{int(bits[i:i + 8], 2):02x}' for i in range(0, len(bits), 8))


def bitmap_tables_xml(face, order, shapes):
    """EBLC and EBDT in the XML form fontTools reads: one strike per point size."""
    eblc = io.StringIO()
    ebdt = io.StringIO()
    eblc.write('<ttFont><EBLC><header version="2.0"/>\n')
    ebdt.write('<ttFont><EBDT><header version="2.0"/>\n')
    first, last = 1, len(order) - 1  # every glyph after .notdef, consecutive ids
    for index, (size, s) in enumerate(sorted(face['strikes'].items())):
        asc, desc = face['ascent'] * s, face['descent'] * s
        widest = max(g.width for g in shapes.values()) * s + s
        line = (f'<ascender value="{asc}"/><descender value="{-desc}"/>'
                f'<widthMax value="{widest}"/><caretSlopeNumerator value="1"/>'
                f'<caretSlopeDenominator value="0"/><caretOffset value="0"/>'
                f'<minOriginSB value="0"/><minAdvanceSB value="0"/>'
                f'<maxBeforeBL value="{asc}"/><minAfterBL value="{-desc}"/>'
                f'<pad1 value="0"/><pad2 value="0"/>')
        eblc.write(f'<strike index="{index}"><bitmapSizeTable>'
                   f'<sbitLineMetrics direction="hori">{line}</sbitLineMetrics>'
                   f'<sbitLineMetrics direction="vert">{line}</sbitLineMetrics>'
                   f'<colorRef value="0"/><startGlyphIndex value="{first}"/>'
                   f'<endGlyphIndex value="{last}"/><ppemX value="{size}"/>'
                   f'<ppemY value="{size}"/><bitDepth value="1"/><flags value="1"/>'
                   f'</bitmapSizeTable>\n'
                   f'<eblc_index_sub_table_1 imageFormat="2" firstGlyphIndex="{first}" '
                   f'lastGlyphIndex="{last}">\n')
        ebdt.write(f'<strikedata index="{index}">\n')
        for name in order[1:]:
            g = shapes[name]
            eblc.write(f'<glyphLoc name={quoteattr(name)}/>\n')
            rows = g.rows or ['.']  # a blank glyph still needs one pixel of image
            width = max(g.width, 1) * s
            height = len(rows) * s
            ebdt.write(f'<ebdt_bitmap_format_2 name={quoteattr(name)}><SmallGlyphMetrics>'
                       f'<height value="{height}"/><width value="{width}"/>'
                       f'<BearingX value="0"/><BearingY value="{face["caps"] * s}"/>'
                       f'<Advance value="{(g.width + 1) * s}"/></SmallGlyphMetrics>'
                       f'<rawimagedata>{packed_bits(rows, max(g.width, 1), s)}</rawimagedata>'
                       f'</ebdt_bitmap_format_2>\n')
        eblc.write('</eblc_index_sub_table_1></strike>\n')
        ebdt.write('</strikedata>\n')
    eblc.write('</EBLC></ttFont>\n')
    ebdt.write('</EBDT></ttFont>\n')
    return eblc.getvalue(), ebdt.getvalue()


def build(face, table, out_dir):
    shapes = {'.notdef': notdef(face)}
    cmap = {}
    for ch in CHARS:
        src = ch.upper() if face['caps_only'] and ch.islower() else ch
        name = glyph_name(src)
        if name not in shapes:
            shapes[name] = table[src].stretched(face['rows'])
            if src == ' ':
                shapes[name] = glyphs.Glyph(' ', table[' '].width, [])
        cmap[ord(ch)] = name
    order = ['.notdef'] + [glyph_name(ch) for ch in CHARS
                           if not (face['caps_only'] and ch.islower())]
    upem = face['em'] * UNIT
    asc, desc = face['ascent'] * UNIT, face['descent'] * UNIT

    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({n: outline(shapes[n], face['caps']) for n in order})
    fb.setupHorizontalMetrics({n: ((shapes[n].width + 1) * UNIT, 0) for n in order})
    fb.setupHorizontalHeader(ascent=asc, descent=-desc)
    family = face['name']
    fb.setupNameTable({
        'familyName': family,
        'styleName': 'Regular',
        'copyright': 'Drawn for the oxel DJ console software from its own glyph tables',
        'licenseDescription': 'Free to use, copy, modify and distribute, with or without changes.',
        'uniqueFontIdentifier': f'{family}-regular',
        'fullName': f'{family} Regular',
        'psName': family.replace('-', '') + '-Regular',
        'version': 'Version 1.000',
    })
    fb.setupOS2(sTypoAscender=asc, sTypoDescender=-desc, sTypoLineGap=0,
                usWinAscent=asc, usWinDescent=desc, sxHeight=4 * UNIT,
                sCapHeight=face['caps'] * UNIT, fsType=0)
    fb.setupPost()
    font = fb.font

    eblc, ebdt = bitmap_tables_xml(face, order, shapes)
    for xml in (eblc, ebdt):
        path = os.path.join(out_dir, f'.{family}.tmp.ttx')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(xml)
        font.importXML(path)
        os.remove(path)

    out = os.path.join(out_dir, f'{family}.ttf')
    tmp = out + '.tmp'
    # A fixed date keeps the build reproducible: the same glyphs give the same bytes.
    font['head'].created = font['head'].modified = 0xE57B6980  # 2026-01-01, seconds since 1904
    font.recalcTimestamp = False
    font.save(tmp)
    os.replace(tmp, out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--glyphs', required=True)
    ap.add_argument('--out', required=True)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    tables = {}
    for face in FONTS:
        if face['table'] not in tables:
            tables[face['table']] = glyphs.load(os.path.join(a.glyphs, face['table']))
        build(face, tables[face['table']], a.out)


if __name__ == '__main__':
    main()
