"""Glyph tables in the text format of res/glyphs/*.txt, shared by the atlas and the font builders.

A glyph is a list of rows from the top of the capitals; the first CAP_ROWS rows stand on the
baseline, the rows after them hang below it. '#' is ink, '.' blank.
"""

CAP_ROWS = 5  # rows above the baseline in every table
DESCENT_ROWS = 2  # rows a glyph may hang below the baseline


class Glyph:
    def __init__(self, char, width, rows):
        self.char = char
        self.width = width
        self.rows = rows  # strings of '#'/'.', each `width` long, top row first

    def ink(self, x, y):
        """True when the pixel (x, y) counted from the top of the capitals is inked."""
        return 0 <= y < len(self.rows) and 0 <= x < self.width and self.rows[y][x] == '#'

    def stretched(self, row_map):
        """The glyph with output row i taken from source row row_map[i] (None: blank)."""
        rows = []
        for src in row_map:
            rows.append(self.rows[src] if src is not None and src < len(self.rows) else '.' * self.width)
        while rows and '#' not in rows[-1]:
            rows.pop()
        return Glyph(self.char, self.width, rows)


def load(path):
    """Reads one table: a dict from character to Glyph."""
    glyphs = {}
    char = None
    width = 0
    rows = []

    def flush():
        if char is None:
            return
        w = max([len(r) for r in rows] + [width])
        for r in rows:
            if len(r) != w or set(r) - {'#', '.'}:
                raise ValueError(f"{path}: glyph {char!r}: ragged or unknown row {r!r}")
        if len(rows) > CAP_ROWS + DESCENT_ROWS:
            raise ValueError(f"{path}: glyph {char!r}: more than {CAP_ROWS + DESCENT_ROWS} rows")
        if char in glyphs:
            raise ValueError(f"{path}: glyph {char!r} defined twice")
        glyphs[char] = Glyph(char, w, list(rows))

    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('# ') or line == '#' and char is None:
                continue
            if line.startswith('== '):
                flush()
                words = line[3:].split()
                if words[0] == 'space':
                    char, width = ' ', int(words[1])
                else:
                    char, width = words[0], 0
                    if len(char) != 1:
                        raise ValueError(f"{path}: bad glyph name {words[0]!r}")
                rows = []
            elif line.strip():
                rows.append(line.strip())
    flush()
    return glyphs
