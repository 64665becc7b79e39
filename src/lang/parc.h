// parc.h: the C-family parser's spine: the statement loop that every reader re-enters for nested
// bodies, statement and body skipping with their line windows, and the entry points. One
// heuristic parser serves C, C/C++, Java, IDL, JavaScript, C#, PHP and Objective-C: it knows
// declarations by their shape, skips what it does not need and recovers on the next line.
// UI thread only.
#pragma once
#include "lang/parse.h"
#include <cstdint>

struct Doc;
struct Tgl;

// Declaration flags.
constexpr uint32_t fParCExtern = 0x1;
constexpr uint32_t fParCStatic = 0x2;

constexpr int cParCDepthMax = 36;          // ParCBlock refuses to start at this scope depth
constexpr int cParCSameLineMax = 1000;     // statements in a row on one line
constexpr uint32_t msParCBodySearch = 15000;
constexpr int cParCBodyAttempts = 20;

// ---- The C-family fields of the parser context (its working slots) ----
inline intptr_t& ParCDeclFlags(PAR* ppar) { return ppar->rgWork[0]; }
inline intptr_t& ParCLinesSkipped(PAR* ppar) { return ppar->rgWork[1]; }
inline intptr_t& ParCExternBraces(PAR* ppar) { return ppar->rgWork[2]; }   // open extern "C" {
inline intptr_t& ParCPhpAltKind(PAR* ppar) { return ppar->rgWork[3]; }
inline intptr_t& ParCParamContext(PAR* ppar) { return ppar->rgWork[5]; }
// The optional position at which ParCBlock stops; the setter owns the position.
inline const TokPos* ParCEndPos(PAR* ppar) { return reinterpret_cast<const TokPos*>(ppar->rgWork[4]); }
inline void ParCSetEndPos(PAR* ppar, const TokPos* ppos) { ppar->rgWork[4] = reinterpret_cast<intptr_t>(ppos); }
// The branch counter (low 10 bits) and the goto counter (bits 10-15) of the first metrics count.
void ParCRaiseBranches(PAR* ppar, int n);
void ParCRaiseGotos(PAR* ppar);

// Orders two token positions: line, then character, then the sub-position.
int ComparePos(const TokPos& a, const TokPos& b);

// ---- The loop ----
// Reads statements until the block open at entry closes, the end position is reached or the
// input ends. False on a stop: the message stays in the context and becomes the document's
// parse failure reason.
bool ParCBlock(PAR* ppar, unsigned char* st);
// Adds an entry, makes it the scope, runs ParCBlock and closes the scope.
bool ParCBlockScope(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos);
// Skips one statement, or with start count 1 and the position before a "{" one brace block.
bool ParCSkipStatement(PAR* ppar, unsigned char* st, int cStart);
// On a "{" just read: finds the end of the body, moving on to the next "{" after a failed match.
bool ParCFindBodyEnd(PAR* ppar, bool fKeepPos);
bool ParCSkipBody(PAR* ppar);
bool ParCCheckBody(PAR* ppar);

// ---- Entry points ----
bool ParCContainerBody(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt, const char** pszMsg);
bool ParCFunctionLocals(Doc* pdoc, Tgl* ptgl, int irow, bool fInterrupt);

// ---- Test seams ----
extern uint32_t (*pfnParCTicks)();          // the body search's clock
extern bool (*pfnParCTypingWaiting)();      // typed characters waiting
