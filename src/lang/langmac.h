// langmac.h: the macro language's statement reader, for the C-family container reader that
// hands it a macro class's body.
#pragma once

class PAR;

// Reads the statements of a body whose "{" has just been read, up to its "}", with the
// tokenizer options the macro language reads with. False when the parse is to fail (the
// context's message says why, when there is one).
bool ParMacroBody(PAR* ppar, unsigned char* st);
