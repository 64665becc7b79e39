#!/usr/bin/env python3
"""Draws corlith4's icon and its toolbar band bitmaps into the folder given (build output) and
writes the resource script lines that name them (appres.rc)."""
import os
import struct
import sys

# The 24-bit bitmap writer is the toolkit's (no bytecode left in the source tree).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'toolbox', 'res'))
sys.dont_write_bytecode = True
from make_res import bmp24  # noqa: E402

# The bitmaps of the toolbar bands, in band order; each band has one ink colour.
BANDS = [
    ((32, 96, 192), ['bmpGoBack', 'bmpGoFore']),
    ((48, 112, 48), ['bmpNew', 'bmpOpen', 'bmpSave', 'bmpSaveAs', 'bmpSaveAll', 'bmpPrint']),
    ((160, 64, 32), ['bmpCut', 'bmpCopy', 'bmpPaste', 'bmpUndo', 'bmpRedo']),
    ((128, 32, 128), ['bmpSearch', 'bmpFindPrev', 'bmpFindNext', 'bmpFindFile', 'bmpReplace', 'bmpSearchWeb']),
    ((0, 112, 128), ['bmpPrevLink', 'bmpNextLink', 'bmpGoto', 'bmpBookmark']),
    ((160, 112, 0), ['bmpJump', 'bmpSymInfo', 'bmpBrowse', 'bmpJumpToCaller', 'bmpRef']),
    ((64, 64, 160), ['bmpTileHorz', 'bmpTileOne', 'bmpTileTwo', 'bmpCascade']),
    ((0, 96, 64), ['bmpSdkHelp', 'bmpHelp']),
    ((96, 48, 0), ['bmpShowPW', 'bmpShowCNW', 'bmpShowRW', 'bmpViewTemplate', 'bmpShowCLW', 'bmpShowSR',
                   'bmpShowWL', 'bmpFtpBrowse', 'bmpAerial', 'bmpDiffDir', 'bmpDiffFile']),
    ((112, 0, 64), ['bmpScsCheckOut', 'bmpScsCheckIn', 'bmpScsUndoCheckOut', 'bmpScsGetAll', 'bmpScsGetFile']),
    ((64, 96, 0), ['bmpBuildAll', 'bmpBuildClean', 'bmpCompileFile', 'bmpRunProject']),
    ((32, 32, 32), ['bmpOtlToggle', 'bmpOtlExpAll', 'bmpOtlCollAll', 'bmpOtlRemove']),
    ((0, 64, 128), ['bmpLayoutA', 'bmpLayoutB', 'bmpLayoutC', 'bmpLayoutD', 'bmpLoadLayout', 'bmpSaveLayout']),
]

MASK = (255, 0, 255)   # the toolbar engine's transparent colour


# Shapes on a 16 x 16 cell, picked by the bitmap's place in its band: each button of a band
# looks different, each band has its colour.
def shape(k):
    def inside(x, y):
        cx, cy = x - 7.5, y - 7.5
        if k == 0:   # arrow left
            return abs(cy) <= (x - 2) * 0.6 and 2 <= x <= 13 or (abs(cy) <= 1.5 and 2 <= x <= 13)
        if k == 1:   # arrow right
            return abs(cy) <= (13 - x) * 0.6 and 2 <= x <= 13 or (abs(cy) <= 1.5 and 2 <= x <= 13)
        if k == 2:   # page
            return 3 <= x <= 12 and 1 <= y <= 14 and (x in (3, 12) or y in (1, 14) or y % 3 == 0)
        if k == 3:   # ring
            return 3.5 <= (cx * cx + cy * cy) ** 0.5 <= 6.5
        if k == 4:   # cross
            return abs(cx) <= 1.5 or abs(cy) <= 1.5
        if k == 5:   # diamond
            return abs(cx) + abs(cy) <= 6.5
        if k == 6:   # frame
            return 2 <= x <= 13 and 2 <= y <= 13 and (x in (2, 13) or y in (2, 13) or y == 5)
        if k == 7:   # bars
            return 2 <= y <= 13 and x in (3, 4, 7, 8, 11, 12) and y >= 2 + (x % 5) * 2
        if k == 8:   # triangle
            return y >= 3 and abs(cx) <= (y - 3) * 0.55 and y <= 13
        if k == 9:   # two boxes
            return (2 <= x <= 7 and 2 <= y <= 13) != (8 <= x <= 13 and 2 <= y <= 13) and (x in (2, 7, 8, 13) or y in (2, 13))
        return (x + y) % 4 < 2 and 2 <= x <= 13 and 2 <= y <= 13   # checks
    return inside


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


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ['"$iconApp" ICON "app.ico"']
    with open(os.path.join(out, 'app.ico'), 'wb') as f:
        f.write(icon())
    for ink, names in BANDS:
        for k, name in enumerate(names):
            inside = shape(k)
            with open(os.path.join(out, name + '.bmp'), 'wb') as f:
                f.write(bmp24(16, 16, lambda x, y: ink if inside(x, y) else MASK))
            lines.append('%s BITMAP "%s.bmp"' % (name, name))
    with open(os.path.join(out, 'appres.rc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
