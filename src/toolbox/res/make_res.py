#!/usr/bin/env python3
"""Draws the toolkit's cursors, the language images, the list and tab glyphs, the file lists' folder, the file selection icons, the symbol types' icons and the test bitmaps into the folder given
(build output)."""
import os
import struct
import sys


def cursor(rows, hot):
    """A 32 x 32 monochrome cursor: 'X' black, '.' white, anything else transparent."""
    xor_rows, and_rows = [], []
    for y in range(32):
        line = rows[y] if y < len(rows) else ''
        xb, ab = 0, 0
        for x in range(32):
            ch = line[x] if x < len(line) else ' '
            xb <<= 1
            ab <<= 1
            if ch == 'X':
                pass
            elif ch == '.':
                xb |= 1
            else:
                ab |= 1
        xor_rows.append(struct.pack('>I', xb))
        and_rows.append(struct.pack('>I', ab))
    # Stored bottom-up.
    bits = b''.join(reversed(xor_rows)) + b''.join(reversed(and_rows))
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, len(bits), 0, 0, 2, 0)
    table = struct.pack('<II', 0x000000, 0xFFFFFF)
    image = header + table + bits
    entry = struct.pack('<BBBBHHII', 32, 32, 0, 0, hot[0], hot[1], len(image), 22)
    return struct.pack('<HHH', 0, 2, 1) + entry + image


def arrow(extra):
    rows = []
    for y in range(17):
        rows.append('X' + '.' * max(0, y - 1) + ('X' if y else ''))
    return rows + extra


def bmp24(w, h, pixel):
    row_bytes = (w * 3 + 3) & ~3
    data = b''
    for y in range(h - 1, -1, -1):
        row = b''.join(bytes((b, g, r)) for (r, g, b) in (pixel(x, y) for x in range(w)))
        data += row + b'\0' * (row_bytes - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data


def bmp8(w, h, colors, index):
    row_bytes = (w + 3) & ~3
    data = b''
    for y in range(h - 1, -1, -1):
        row = bytes(index(x, y) for x in range(w))
        data += row + b'\0' * (row_bytes - len(row))
    table = b''.join(bytes((b, g, r, 0)) for (r, g, b) in colors)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(data), 2835, 2835, len(colors), 0)
    off = 14 + len(info) + len(table)
    return struct.pack('<2sIHHI', b'BM', off + len(data), 0, 0, off) + info + table + data


# The symbol types' icons, 16 x 16 on white (the image list's transparent colour): a shape and
# colour by kind (circles for routines, squares for types and containers, diamonds for values),
# hollow for declarations, with a letter or two of a 5-pixel font. (name, shape, colour, text, hollow)
SYMBOL_TYPE_ICONS = [
    ('Function', 'circle', (128, 0, 160), 'f', False),
    ('Macro', 'square', (160, 32, 32), 'M', False),
    ('Struct', 'square', (0, 96, 176), 'S', False),
    ('Union', 'square', (0, 128, 160), 'U', False),
    ('Typedef', 'square', (0, 128, 128), 'T', False),
    ('Global', 'diamond', (0, 140, 60), 'V', False),
    ('Const', 'diamond', (200, 110, 0), 'C', False),
    ('Enum', 'square', (140, 120, 0), 'E', False),
    ('Custom', 'circle', (110, 110, 110), '?', False),
    ('Class', 'square', (30, 60, 150), 'C', False),
    ('Method', 'circle', (180, 40, 140), 'm', False),
    ('EnumConst', 'diamond', (140, 120, 0), 'e', False),
    ('Proto', 'circle', (128, 0, 160), 'p', True),
    ('PreProc', 'square', (96, 96, 96), '#', False),
    ('Search', 'circle', (190, 150, 0), 's', False),
    ('Label', 'flag', (180, 90, 0), 'L', False),
    ('Member', 'diamond', (0, 130, 170), 'm', False),
    ('Interface', 'square', (110, 50, 170), 'I', False),
    ('Resource', 'square', (130, 80, 30), 'R', False),
    ('File', 'page', (96, 96, 96), 'F', True),
    ('BaseClass', 'square', (30, 60, 150), 'B', True),
    ('FileDir', 'folder', (150, 110, 0), '', False),
    ('FuncTemplate', 'circle', (128, 0, 160), 'ft', False),
    ('ClassTemplate', 'square', (30, 60, 150), 'CT', False),
    ('Package', 'square', (130, 80, 30), 'P', False),
    ('Namespace', 'square', (70, 100, 130), 'N', False),
    ('Curly', 'square', (96, 96, 96), '{}', True),
    ('ParseError', 'circle', (200, 0, 0), '!', False),
    ('HTMLTag', 'square', (200, 80, 0), '<>', False),
    ('HTMLTit', 'square', (200, 80, 0), 'H', False),
    ('MethodProto', 'circle', (180, 40, 140), 'mp', True),
    ('IDLModule', 'square', (90, 90, 150), 'IM', False),
    ('IDLLibrary', 'square', (90, 90, 150), 'IL', False),
    ('Import', 'square', (130, 80, 30), 'i', True),
    ('Selector', 'square', (0, 110, 110), 'cs', False),
    ('CsProp', 'diamond', (0, 120, 60), 'P', False),
    ('CsIndexer', 'diamond', (0, 120, 60), '[]', False),
    ('CsEvent', 'circle', (220, 130, 0), 'ev', False),
    ('VHDLEntity', 'square', (60, 110, 60), 'VE', False),
    ('VHDLArchit', 'square', (60, 110, 60), 'VA', False),
    ('VHDLComponent', 'square', (60, 110, 60), 'VC', False),
    ('VHDLConfig', 'square', (60, 110, 60), 'Vc', True),
    ('Extern', 'diamond', (0, 140, 60), 'x', True),
    ('Alias', 'circle', (100, 100, 160), 'a', False),
    ('AliasTarget', 'circle', (100, 100, 160), 'a', True),
    ('TemplateType', 'square', (150, 60, 60), 'tt', False),
]

GLYPHS = {
    'A': ['.X.', 'X.X', 'XXX', 'X.X', 'X.X'], 'B': ['XX.', 'X.X', 'XX.', 'X.X', 'XX.'],
    'C': ['.XX', 'X..', 'X..', 'X..', '.XX'], 'E': ['XXX', 'X..', 'XX.', 'X..', 'XXX'],
    'F': ['XXX', 'X..', 'XX.', 'X..', 'X..'], 'H': ['X.X', 'X.X', 'XXX', 'X.X', 'X.X'],
    'I': ['XXX', '.X.', '.X.', '.X.', 'XXX'], 'L': ['X..', 'X..', 'X..', 'X..', 'XXX'],
    'M': ['X...X', 'XX.XX', 'X.X.X', 'X...X', 'X...X'], 'N': ['X..X', 'XX.X', 'X.XX', 'X..X', 'X..X'],
    'P': ['XX.', 'X.X', 'XX.', 'X..', 'X..'], 'R': ['XX.', 'X.X', 'XX.', 'X.X', 'X.X'],
    'S': ['.XX', 'X..', '.X.', '..X', 'XX.'], 'T': ['XXX', '.X.', '.X.', '.X.', '.X.'],
    'U': ['X.X', 'X.X', 'X.X', 'X.X', 'XXX'], 'V': ['X.X', 'X.X', 'X.X', 'X.X', '.X.'],
    'a': ['...', '.XX', 'X.X', 'X.X', '.XX'], 'c': ['...', '.XX', 'X..', 'X..', '.XX'],
    'e': ['...', '.X.', 'XXX', 'X..', '.XX'], 'f': ['.XX', 'X..', 'XXX', 'X..', 'X..'],
    'i': ['X', '.', 'X', 'X', 'X'], 'm': ['.....', 'XX.X.', 'X.X.X', 'X.X.X', 'X.X.X'],
    'p': ['...', 'XX.', 'X.X', 'XX.', 'X..'], 's': ['...', '.XX', '.X.', '..X', 'XX.'],
    't': ['.X.', 'XXX', '.X.', '.X.', '..X'], 'v': ['...', 'X.X', 'X.X', 'X.X', '.X.'],
    'x': ['...', 'X.X', '.X.', 'X.X', 'X.X'], '?': ['XX.', '..X', '.X.', '...', '.X.'],
    '#': ['.X.X.', 'XXXXX', '.X.X.', 'XXXXX', '.X.X.'], '{': ['.XX', '.X.', 'X..', '.X.', '.XX'],
    '}': ['XX.', '.X.', '..X', '.X.', 'XX.'], '!': ['X', 'X', 'X', '.', 'X'],
    '<': ['..X', '.X.', 'X..', '.X.', '..X'], '>': ['X..', '.X.', '..X', '.X.', 'X..'],
    '[': ['XX', 'X.', 'X.', 'X.', 'XX'], ']': ['XX', '.X', '.X', '.X', 'XX'],
}


def symbol_icon(shape, color, text, hollow):
    """The pixel function of one symbol-type icon."""
    white = (255, 255, 255)
    pale = (255, 255, 254)   # white that does not read as the mask
    edge = tuple(c * 3 // 5 for c in color)

    def inside(x, y):
        cx, cy = x - 7.5, y - 7.5
        if shape == 'circle':
            return cx * cx + cy * cy <= 7.2 * 7.2
        if shape == 'diamond':
            return abs(cx) + abs(cy) <= 8.0
        if shape == 'square':
            return 1 <= x <= 14 and 1 <= y <= 14 and not (x in (1, 14) and y in (1, 14))
        if shape == 'page':
            return 2 <= x <= 13 and 0 <= y <= 15 and x + (15 - y) <= 24
        if shape == 'folder':
            return 1 <= x <= 14 and 4 <= y <= 13 or 1 <= x <= 6 and 2 <= y <= 3
        if shape == 'flag':
            return 2 <= x <= 3 and 0 <= y <= 15 or 4 <= x <= 14 and 1 <= y <= 10
        return False

    def border(x, y):
        return inside(x, y) and not all(inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))

    glyphs = [GLYPHS[ch] for ch in text]
    width = sum(len(g[0]) for g in glyphs) + max(0, len(glyphs) - 1)
    scale = 2 if width * 2 <= 10 and shape != 'diamond' else 1
    x0 = (16 - width * scale) // 2 + (1 if shape == 'flag' else 0)
    y0 = (16 - 5 * scale) // 2 - (2 if shape == 'flag' else 0)
    ink = set()
    x = x0
    for g in glyphs:
        for gy, row in enumerate(g):
            for gx, ch in enumerate(row):
                if ch == 'X':
                    for sy in range(scale):
                        for sx in range(scale):
                            ink.add((x + gx * scale + sx, y0 + gy * scale + sy))
        x += (len(g[0]) + 1) * scale

    def pixel(x, y):
        if not inside(x, y):
            return white
        if border(x, y):
            return edge if not hollow else color
        if (x, y) in ink:
            return color if hollow else pale
        return pale if hollow else color
    return pixel


# The docking desk's drag cursors: black ink with a white rim. The pointer ones point
# from their top-left corner; the splitters' hot spot is their centre.
def pointer(x, y):
    return y < 14 and x <= y * 3 // 5


def box_with_band(side):
    def ink(x, y):
        if pointer(x, y):
            return True
        if not (12 <= x <= 29 and 14 <= y <= 29):
            return False
        if x in (12, 29) or y in (14, 29):
            return True
        return {'top': y <= 18, 'bottom': y >= 25, 'left': x <= 16, 'right': x >= 25,
                'dock': 19 <= x <= 22}[side]
    return ink


def splitter(vertical_bars, four=False):
    def ink(x, y):
        c = 15
        dx, dy = abs(x - c), abs(y - c)
        bars = (dx in (2, 3) and dy <= 9) if vertical_bars else (dy in (2, 3) and dx <= 9)
        if four:
            return (dx <= 1 and dy <= 13) or (dy <= 1 and dx <= 13) or (dx + dy <= 4) or \
                (dy <= 13 - dx and (dy >= 11 or dx >= 11) and (dx <= 3 or dy <= 3))
        if vertical_bars:
            arrow = dy <= 1 and 4 <= dx <= 13 or (dx >= 9 and dy <= 13 - dx)
        else:
            arrow = dx <= 1 and 4 <= dy <= 13 or (dy >= 9 and dx <= 13 - dy)
        return bars or arrow
    return ink


DESK_CURSORS = {'floattop.cur': (box_with_band('top'), (0, 0)), 'floatbottom.cur': (box_with_band('bottom'), (0, 0)),
                'floatleft.cur': (box_with_band('left'), (0, 0)), 'floatright.cur': (box_with_band('right'), (0, 0)),
                'horzsplit.cur': (splitter(False), (15, 15)), 'vertsplit.cur': (splitter(True), (15, 15)),
                'fourway.cur': (splitter(False, True), (15, 15)), 'dockvert.cur': (box_with_band('dock'), (0, 0))}


def cursor_rows(ink):
    """The rows of cursor(): 'X' black ink, '.' its white rim, blank see-through."""
    def rim(x, y):
        return any(0 <= x + i < 32 and 0 <= y + j < 32 and ink(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))
    return [''.join('X' if ink(x, y) else '.' if rim(x, y) else ' ' for x in range(32)) for y in range(32)]



def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cursors = {
        'backarrow.cur': (['X' * (y + 1) for y in range(0)] + [' ' * (16 - y) + 'X' + '.' * y for y in range(8)]
                          + [' ' * (8 + y) + 'X' + '.' * (8 - y) for y in range(8)], (16, 0)),
        'drag.cur': (arrow(['', ' XXXXXXXXX', ' X.......X', ' X.......X', ' XXXXXXXXX']), (0, 0)),
        'dragadd.cur': (arrow(['', ' XXXXXXXXX', ' X...X...X', ' X.XXXXX.X', ' X...X...X', ' XXXXXXXXX']), (0, 0)),
        'noaccess.cur': ([' ' * 4 + 'X' * 8] + [' ' * (3 - min(y, 3)) + 'X' + '.' * (6 + 2 * min(y, 3)) + 'X'
                                               for y in range(10)] + [' ' * 4 + 'X' * 8], (8, 6)),
        'lineins.cur': (['X' * 24, 'X' + '.' * 22 + 'X', 'X' * 24], (12, 1)),
    }
    for name, (ink, hot) in DESK_CURSORS.items():
        cursors[name] = (cursor_rows(ink), hot)
    for name, (rows, hot) in cursors.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(cursor(rows, hot))
    # 16 x 16: magenta border (the transparent colour), red top half, blue bottom half.
    def test_pixel(x, y):
        if x == 0 or y == 0 or x == 15 or y == 15:
            return (255, 0, 255)
        return (255, 0, 0) if y < 8 else (0, 0, 255)
    with open(os.path.join(out, 'bmptest.bmp'), 'wb') as f:
        f.write(bmp24(16, 16, test_pixel))
    # The language images, 16 x 16 on white (the mask colour): a page with lines of text, blue
    # for the built-in languages, green with a plus for the user's own.
    def lang_pixel(ink, plus):
        def pixel(x, y):
            if plus and ((x == 12 and 9 <= y <= 15) or (y == 12 and 9 <= x <= 15)):
                return (192, 0, 0)
            if 2 <= x <= 11 and 1 <= y <= 14:
                if x in (2, 11) or y in (1, 14):
                    return ink
                if y in (4, 7, 10) and 4 <= x <= 9 - (y == 10) * 2:
                    return ink
                return (255, 255, 254)   # the page itself must not read as the mask
            return (255, 255, 255)
        return pixel
    with open(os.path.join(out, 'lang.bmp'), 'wb') as f:
        f.write(bmp24(16, 16, lang_pixel((0, 64, 160), False)))
    with open(os.path.join(out, 'languser.bmp'), 'wb') as f:
        f.write(bmp24(16, 16, lang_pixel((0, 128, 64), True)))
    # The list's outline glyphs, 9 x 9: a grey box (darker than the tree lines) with a minus,
    # and a plus.
    def glyph_pixel(plus):
        def pixel(x, y):
            if x in (0, 8) or y in (0, 8):
                return (112, 112, 112)
            if y == 4 and 2 <= x <= 6 or plus and x == 4 and 2 <= y <= 6:
                return (0, 0, 0)
            return (255, 255, 255)
        return pixel
    with open(os.path.join(out, 'otlplus.bmp'), 'wb') as f:
        f.write(bmp24(9, 9, glyph_pixel(True)))
    with open(os.path.join(out, 'otlminus.bmp'), 'wb') as f:
        f.write(bmp24(9, 9, glyph_pixel(False)))
    # The menu button of the tab strip and the edit box, 16 x 16: a black triangle pointing down under a bar.
    def menu_pixel(x, y):
        if y == 4 and 4 <= x <= 11:
            return (0, 0, 0)
        if 7 <= y <= 10 and abs(x - 7.5) <= 4 - (y - 7):
            return (0, 0, 0)
        return (255, 0, 255)
    with open(os.path.join(out, 'menubutton.bmp'), 'wb') as f:
        f.write(bmp24(16, 16, menu_pixel))
    # The close buttons of tabs, 12 x 12: a cross, grey when normal, on red when hot, on dark
    # red when pushed.
    def close_pixel(ink, back):
        def pixel(x, y):
            if 2 <= x <= 9 and (x == y or x == 11 - y or x == y + 1 or x == 10 - y):
                return ink
            if back and 0 < x < 11 and 0 < y < 11:
                return back
            return (255, 0, 255)
        return pixel
    for name, ink, back in (('closenormal.bmp', (96, 96, 96), None), ('closehot.bmp', (255, 255, 255), (200, 48, 48)),
                            ('closepushed.bmp', (255, 255, 255), (128, 16, 16))):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp24(12, 12, close_pixel(ink, back)))
    # The folder of file lists' directory rows, 16 x 16 on magenta (the transparent colour): a
    # yellow folder with a darker tab and outline.
    def folder_pixel(x, y):
        if 2 <= y <= 3 and 1 <= x <= 6:
            return (128, 96, 0) if y == 2 or x in (1, 6) else (224, 176, 48)
        if 4 <= y <= 13 and 1 <= x <= 14:
            return (128, 96, 0) if y in (4, 13) or x in (1, 14) else (248, 208, 80)
        return (255, 0, 255)
    with open(os.path.join(out, 'folder.bmp'), 'wb') as f:
        f.write(bmp24(16, 16, folder_pixel))
    # The file selection lists' own icons beside it, 16 x 16 on magenta: a page with a folded
    # corner, the folder, and the folder with an arrow pointing up (the parent entry).
    def file_pixel(x, y):
        if 2 <= x <= 13 and 1 <= y <= 14:
            if x + (13 - y) > 22 - 1 and y <= 5:
                return (255, 0, 255) if x + (13 - y) > 22 else (96, 96, 96)
            return (96, 96, 96) if x in (2, 13) or y in (1, 14) else (255, 255, 255)
        return (255, 0, 255)
    def updir_pixel(x, y):
        if 5 <= y <= 11 and x == 8 or y >= 5 and abs(x - 8) == y - 5 and y <= 8 and 6 <= x <= 10:
            return (0, 0, 0)
        return folder_pixel(x, y)
    for name, fn in (('fselfile.bmp', file_pixel), ('fseldir.bmp', folder_pixel), ('fselupdir.bmp', updir_pixel)):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp24(16, 16, fn))
    # The source windows' margin glyphs: outline plus and minus, 9 x 9, plain and hot (blue
    # box); the source-link mark, 9 x 9, a blue arrow; the bookmark, 9 x 9, a cyan flag; hot
    # forms on a pale ground; the line-insert caret, 16 x 3, black.
    def otl_pixel(plus, hot):
        def pixel(x, y):
            if x in (0, 8) or y in (0, 8):
                return (0, 64, 192) if hot else (112, 112, 112)
            if y == 4 and 2 <= x <= 6 or plus and x == 4 and 2 <= y <= 6:
                return (0, 0, 0)
            return (224, 236, 255) if hot else (255, 255, 255)
        return pixel
    for name, plus, hot in (('swotlplus.bmp', True, False), ('swotlminus.bmp', False, False),
                            ('swotlplushot.bmp', True, True), ('swotlminushot.bmp', False, True)):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp24(9, 9, otl_pixel(plus, hot)))
    def link_pixel(hot):
        def pixel(x, y):
            if y == 4 and 1 <= x <= 7 or abs(y - 4) <= 7 - x - 1 and 4 <= x <= 7 and abs(y - 4) >= 7 - x - 2:
                return (0, 64, 200)
            return (224, 236, 255) if hot else (255, 255, 255)
        return pixel
    def bookmark_pixel(hot):
        def pixel(x, y):
            if x == 1 and 0 <= y <= 8 or 2 <= x <= 7 and 1 <= y <= 4:
                return (0, 160, 176)
            return (224, 236, 255) if hot else (255, 255, 255)
        return pixel
    for name, fn in (('filelink.bmp', link_pixel(False)), ('filelinkhot.bmp', link_pixel(True)),
                     ('bookmark.bmp', bookmark_pixel(False)), ('bookmarkhot.bmp', bookmark_pixel(True))):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bmp24(9, 9, fn))
    # The symbol types' icons and the resource lines naming them (symtypes.rc).
    lines = []
    for name, shape, color, text, hollow in SYMBOL_TYPE_ICONS:
        file_name = 'sym%s.bmp' % name.lower()
        with open(os.path.join(out, file_name), 'wb') as f:
            f.write(bmp24(16, 16, symbol_icon(shape, color, text, hollow)))
        lines.append('%s BITMAP "%s"' % (name, file_name))
    with open(os.path.join(out, 'symtypes.rc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(out, 'lineins.bmp'), 'wb') as f:
        f.write(bmp24(16, 3, lambda x, y: (0, 0, 0)))
    colors = [(i * 16, 255 - i * 16, 128) for i in range(16)]
    with open(os.path.join(out, 'dibtest8.bmp'), 'wb') as f:
        f.write(bmp8(8, 4, colors, lambda x, y: (x + 4 * y) % 16))


if __name__ == '__main__':
    main()
