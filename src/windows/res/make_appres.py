#!/usr/bin/env python3
"""Draws corlith4's icon, the toolbar bitmaps the icon set has no image for and the panel hosts'
caption buttons into the folder given (build output), and writes the resource script lines that
name every bitmap (appres.rc)."""
import os
import struct
import sys

# The 24-bit bitmap writer is the toolkit's (no bytecode left in the source tree).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'toolbox', 'res'))
sys.dont_write_bytecode = True
from make_res import bmp24  # noqa: E402

# The bitmaps of the toolbar bands, in band order. Most are made from the Tango icon theme at
# build time (cmake/toolbar-icons.cmake); the set has no image for window arrangements, outline
# switches and named layouts, which are drawn here.
TOOLBAR_BITMAPS = [
    'bmpGoBack', 'bmpGoFore',
    'bmpNew', 'bmpOpen', 'bmpSave', 'bmpSaveAs', 'bmpSaveAll', 'bmpPrint',
    'bmpCut', 'bmpCopy', 'bmpPaste', 'bmpUndo', 'bmpRedo',
    'bmpSearch', 'bmpFindPrev', 'bmpFindNext', 'bmpFindFile', 'bmpReplace', 'bmpSearchWeb',
    'bmpPrevLink', 'bmpNextLink', 'bmpGoto', 'bmpBookmark',
    'bmpJump', 'bmpSymInfo', 'bmpBrowse', 'bmpJumpToCaller', 'bmpRef',
    'bmpTileHorz', 'bmpTileOne', 'bmpTileTwo', 'bmpCascade',
    'bmpSdkHelp', 'bmpHelp',
    'bmpShowPW', 'bmpShowCNW', 'bmpShowRW', 'bmpViewTemplate', 'bmpShowCLW', 'bmpShowSR',
    'bmpShowWL', 'bmpFtpBrowse', 'bmpAerial', 'bmpDiffDir', 'bmpDiffFile',
    'bmpScsCheckOut', 'bmpScsCheckIn', 'bmpScsUndoCheckOut', 'bmpScsGetAll', 'bmpScsGetFile',
    'bmpBuildAll', 'bmpBuildClean', 'bmpCompileFile', 'bmpRunProject',
    'bmpOtlToggle', 'bmpOtlExpAll', 'bmpOtlCollAll', 'bmpOtlRemove',
    'bmpLayoutA', 'bmpLayoutB', 'bmpLayoutC', 'bmpLayoutD', 'bmpLoadLayout', 'bmpSaveLayout',
]

MASK = (255, 0, 255)   # the toolbar engine's transparent colour
FRAME = (64, 64, 64)
TITLE = (40, 90, 170)
BODY = (255, 255, 255)
TEXT = (110, 110, 110)
PLUS = (20, 20, 20)


def windows(rects):
    """Little windows (x0, y0, x1, y1), later ones in front: a frame, a blue title bar, a white body."""
    def colour(x, y):
        c = MASK
        for x0, y0, x1, y1 in rects:
            if x0 <= x <= x1 and y0 <= y <= y1:
                if x in (x0, x1) or y in (y0, y1):
                    c = FRAME
                elif y <= y0 + 2:
                    c = TITLE
                else:
                    c = BODY
        return c
    return colour


# 3 x 5 letters for the named layouts.
LETTERS = {
    'A': ['010', '101', '111', '101', '101'],
    'B': ['110', '101', '110', '101', '110'],
    'C': ['011', '100', '100', '100', '011'],
    'D': ['110', '101', '101', '101', '110'],
}


def layout(letter):
    frame = windows([(0, 0, 15, 15)])
    rows = LETTERS[letter]

    def colour(x, y):
        lx, ly = (x - 5) // 2, (y - 5) // 2
        if 5 <= x < 11 and 5 <= y < 15 and 0 <= lx < 3 and 0 <= ly < 5 and rows[ly][lx] == '1':
            return TITLE
        return frame(x, y)
    return colour


def outline_box(sign, lines):
    """An outline switch: a boxed plus or minus (both for the toggle), with tree lines beside it."""
    def colour(x, y):
        if lines and ((x == 3 and 2 <= y <= 14) or (y in (4, 9, 14) and 3 <= x <= 5)):
            return TEXT
        if lines and y in (4, 9, 14) and 7 <= x <= 14:
            return TITLE
        if not lines:
            for top, s in ((1, '+'), (9, '-')) if sign == '+-' else ((4, sign),):
                if 2 <= x <= 8 + 5 * (sign != '+-') and top <= y <= top + 6 + 5 * (sign != '+-'):
                    x0, x1, y0, y1 = 2, 8 + 5 * (sign != '+-'), top, top + 6 + 5 * (sign != '+-')
                    cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
                    if x in (x0, x1) or y in (y0, y1):
                        return FRAME
                    if (y == cy and x0 + 2 <= x <= x1 - 2) or (s == '+' and x == cx and y0 + 2 <= y <= y1 - 2):
                        return PLUS
                    return BODY
        return MASK
    return colour


HAND = {
    'bmpTileHorz': windows([(0, 0, 15, 7), (0, 8, 15, 15)]),
    'bmpTileOne': windows([(0, 0, 15, 15)]),
    'bmpTileTwo': windows([(0, 0, 7, 15), (8, 0, 15, 15)]),
    'bmpCascade': windows([(0, 0, 10, 9), (2, 3, 12, 12), (5, 6, 15, 15)]),
    'bmpOtlToggle': outline_box('+-', False),
    'bmpOtlRemove': outline_box('', True),
    'bmpLayoutA': layout('A'),
    'bmpLayoutB': layout('B'),
    'bmpLayoutC': layout('C'),
    'bmpLayoutD': layout('D'),
}


# The panels' toolbars and the window tabs' file images, 16 x 16, drawn here: tiling side by
# side, minimised windows, closing a file, properties, a code file, a search-results file, the
# project panels' open project, add files, project report and file types, and the Context
# window's lock.
PANEL_BITMAPS = ['bmpTileVert', 'bmpMinWind', 'bmpDelFile', 'bmpProps', 'bmpFileCode', 'bmpFileSearch',
                 'bmpOpenProj', 'bmpAddFile', 'bmpProjRep', 'bmpDocTypes', 'bmpLock']
RED = (200, 30, 30)
GREEN = (30, 140, 60)


def page(mark):
    """A page with a folded corner; mark draws over its body: 'code' braces, 'search' a lens,
    'del' a red cross, 'add' a green plus; any other mark leaves lines of text."""
    def colour(x, y):
        if not (2 <= x <= 13 and 0 <= y <= 15) or (x > 9 and y < x - 9):
            return MASK
        if mark == 'del' and 6 <= x <= 15 and 6 <= y <= 15 and abs((x - 6) - (y - 6)) <= 1 or \
                mark == 'del' and 6 <= x <= 15 and 6 <= y <= 15 and abs((x - 6) + (y - 6) - 9) <= 1:
            return RED
        if mark == 'add' and ((x in (9, 10) and 6 <= y <= 13) or (y in (9, 10) and 6 <= x <= 12)):
            return GREEN
        edge = x in (2, 13) or y in (0, 15) or (x > 9 and y == x - 9)
        if edge:
            return FRAME
        if mark == 'code' and ((x in (5, 10) and 4 <= y <= 11) or (y in (4, 11) and x in (6, 9)) or (y in (7, 8) and x in (4, 11))):
            return GREEN
        if mark == 'search':
            d = (x - 7) ** 2 + (y - 7) ** 2
            if 5 <= d <= 10:
                return TITLE
            if x - y == 0 and 9 <= x <= 12:
                return TITLE
        if y in (3, 6, 9, 12) and 4 <= x <= 11 and mark not in ('code', 'search'):
            return TEXT
        return BODY
    return colour


def props():
    """A sheet with lines and a check mark beside each."""
    def colour(x, y):
        if not (1 <= x <= 14 and 1 <= y <= 14):
            return MASK
        if x in (1, 14) or y in (1, 14):
            return FRAME
        if y in (4, 8, 12) and 3 <= x <= 4:
            return GREEN
        if y in (4, 8, 12) and 6 <= x <= 12:
            return TEXT
        return BODY
    return colour


def padlock():
    """A padlock: a shackle over a body with a keyhole (the Context window's lock)."""
    def colour(x, y):
        if 3 <= x <= 12 and 7 <= y <= 14:
            if x in (3, 12) or y in (7, 14):
                return FRAME
            if x in (7, 8) and 9 <= y <= 11:
                return FRAME
            return (220, 180, 40)
        if 1 <= y <= 6 and (x in (5, 10) or (y == 1 and 6 <= x <= 9) or (y == 2 and x in (5, 10))):
            return FRAME
        return MASK
    return colour


PANEL = {
    'bmpTileVert': windows([(0, 0, 7, 15), (8, 0, 15, 15)]),
    'bmpMinWind': windows([(0, 11, 7, 15), (8, 11, 15, 15)]),
    'bmpDelFile': page('del'),
    'bmpProps': props(),
    'bmpFileCode': page('code'),
    'bmpFileSearch': page('search'),
    'bmpOpenProj': windows([(0, 2, 15, 13)]),
    'bmpAddFile': page('add'),
    'bmpProjRep': page('report'),
    'bmpDocTypes': windows([(0, 0, 7, 7), (8, 8, 15, 15)]),
    'bmpLock': padlock(),
}


# The panel hosts' caption buttons, 12 x 12 on the transparent colour: minimise (a bar at the
# bottom), close (a cross) and transparency (a window half see-through).
CAPTION_BITMAPS = ['bmpMinMax', 'bmpCloseSmall', 'bmpWndTrans']
GLYPH = (30, 30, 30)


def caption_button(kind):
    def colour(x, y):
        if kind == 'min':
            return GLYPH if 8 <= y <= 9 and 2 <= x <= 9 else MASK
        if kind == 'close':
            return GLYPH if 2 <= x <= 9 and 2 <= y <= 9 and (x - y in (0, 1, -1) or x + y in (10, 11, 12)) else MASK
        if x in (1, 10) or y in (1, 10):
            return GLYPH if 1 <= x <= 10 and 1 <= y <= 10 else MASK
        if 1 < x < 10 and 1 < y < 10:
            return TITLE if (x + y) % 2 == 0 or x < 5 else MASK
        return MASK
    return colour


CAPTION = {'bmpMinMax': caption_button('min'), 'bmpCloseSmall': caption_button('close'),
           'bmpWndTrans': caption_button('trans')}


def icon():
    """The program's icon, 32 x 32 with 32-bit colour: a blue page with a folded corner and lines."""
    w = h = 32
    rows = []
    for y in range(h):
        row = b''
        for x in range(w):
            a, rgb = 0, (0, 0, 0)
            if 5 <= x <= 26 and 2 <= y <= 29 and not (x > 19 and y < 2 + (x - 19)):
                a = 255
                edge = x in (5, 26) or y in (2, 29) or (x > 18 and y == 2 + (x - 19))
                rgb = (16, 48, 128) if edge else (240, 244, 255)
                if not edge and y in (9, 13, 17, 21, 25) and 9 <= x <= 22 - (y % 3) * 2:
                    rgb = (32, 96, 200)
            row += bytes((rgb[2], rgb[1], rgb[0], a))
        rows.append(row)
    xor = b''.join(reversed(rows))
    and_mask = b'\0' * (4 * h)
    header = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    entry = struct.pack('<BBBBHHII', w, h, 0, 0, 1, 32, len(image), 22)
    return struct.pack('<HHH', 0, 1, 1) + entry + image


# The symbol window pane's toolbar, 16 x 16: sort by name (letters A over Z), by line (numbered
# lines), by type (three type marks) and the local file symbols (a page with a type mark).
SMW_BITMAPS = ['bmpSmwSortName', 'bmpSmwSortLine', 'bmpSmwSortType', 'bmpLocalSym']
MARK = (150, 40, 170)


def smw(kind):
    a = ['010', '101', '111', '101', '101']
    z = ['111', '001', '010', '100', '111']

    def colour(x, y):
        if kind == 'name':
            for top, rows in ((1, a), (9, z)):
                lx, ly = (x - 3) // 2, y - top
                if 3 <= x < 9 and 0 <= ly < 5 and rows[ly][lx] == '1':
                    return TITLE
            if x == 12 and 2 <= y <= 13 or (y == 13 - abs(x - 12) and 10 <= x <= 14 and y >= 11):
                return FRAME
            return MASK
        if kind == 'line':
            if y in (2, 6, 10, 14) and 1 <= x <= 3:
                return TITLE
            if y in (2, 6, 10, 14) and 6 <= x <= 14 - (y % 4):
                return TEXT
            return MASK
        if kind == 'type':
            for i, c in enumerate((TITLE, GREEN, MARK)):
                top = 1 + 5 * i
                if 1 <= x <= 4 and top <= y <= top + 3:
                    return c
                if top + 1 <= y <= top + 2 and 7 <= x <= 14:
                    return TEXT
            return MASK
        body = page('')(x, y)
        if 5 <= x <= 10 and 5 <= y <= 10 and body != MASK:
            return MARK
        return body
    return colour


SMW = {'bmpSmwSortName': smw('name'), 'bmpSmwSortLine': smw('line'), 'bmpSmwSortType': smw('type'),
       'bmpLocalSym': smw('local')}
# The Bookmark panel's New and Delete buttons, 16 x 16: a flag with a green plus or a red cross.
BOOKMARK_BITMAPS = ['bmpNewBookmark', 'bmpDelBookmark']
FLAG = (0, 160, 176)


def bookmark_button(kind):
    def colour(x, y):
        if 9 <= x <= 15 and 9 <= y <= 15:
            if kind == 'new' and (x == 12 or y == 12):
                return GREEN
            if kind == 'del' and (x - y == 0 or x + y == 24):
                return RED
        if x == 3 and 1 <= y <= 14:
            return FRAME
        if 4 <= x <= 11 and 2 <= y <= 7:
            return FLAG
        return MASK
    return colour


BOOKMARK = {'bmpNewBookmark': bookmark_button('new'), 'bmpDelBookmark': bookmark_button('del')}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ['"$iconApp" ICON "app.ico"']
    with open(os.path.join(out, 'app.ico'), 'wb') as f:
        f.write(icon())
    for name in TOOLBAR_BITMAPS:
        if name in HAND:
            with open(os.path.join(out, name + '.bmp'), 'wb') as f:
                f.write(bmp24(16, 16, HAND[name]))
        lines.append('%s BITMAP "%s.bmp"' % (name, name))
    for name in PANEL_BITMAPS:
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bmp24(16, 16, PANEL[name]))
        lines.append('%s BITMAP "%s.bmp"' % (name, name))
    for name in SMW_BITMAPS:
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bmp24(16, 16, SMW[name]))
        lines.append('%s BITMAP "%s.bmp"' % (name, name))
    for name in BOOKMARK_BITMAPS:
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bmp24(16, 16, BOOKMARK[name]))
        lines.append('%s BITMAP "%s.bmp"' % (name, name))
    for name in CAPTION_BITMAPS:
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bmp24(12, 12, CAPTION[name]))
        lines.append('%s BITMAP "%s.bmp"' % (name, name))
    with open(os.path.join(out, 'appres.rc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
