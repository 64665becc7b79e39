#!/usr/bin/env python3
"""Draws the toolkit's cursors, the language images, the list and tab glyphs, the file lists' folder, the file selection icons and the test bitmaps into the folder given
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
    with open(os.path.join(out, 'lineins.bmp'), 'wb') as f:
        f.write(bmp24(16, 3, lambda x, y: (0, 0, 0)))
    colors = [(i * 16, 255 - i * 16, 128) for i in range(16)]
    with open(os.path.join(out, 'dibtest8.bmp'), 'wb') as f:
        f.write(bmp8(8, 4, colors, lambda x, y: (x + 4 * y) % 16))


if __name__ == '__main__':
    main()
