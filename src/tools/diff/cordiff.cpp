// cordiff.cpp: the console entry of the line-difference tool.
// UTF-16 arguments, so that files with any name open; standard output is binary so that every byte of the
// lines (and the "\n" of the commands) goes out unchanged.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tools/diff/difftool.h"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    static char rgbOut[1 << 16];
    setvbuf(stdout, rgbOut, _IOFBF, sizeof rgbOut);
    return DiffToolMain(argc, argv, stdout, stderr);
}
