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

// ---- Statements in bodies, expressions, preprocessor lines, single-language constructs ----
// The statements these readers take: true when the statement was theirs (*pfOk its result);
// *pfEnd when it ended the block (PHP alternative syntax).
bool FParCStatement(PAR* ppar, unsigned char* st, const TokPos& posStmt, bool* pfOk, bool* pfEnd);
bool ParCControlBody(PAR* ppar, unsigned char* st, const char* szKeyword, const char* szName, int tt,
                     const TokPos& pos);
bool ParCNamedBlock(PAR* ppar, unsigned char* st, const char* szName, int tt, const TokPos& pos);
bool ParCCondBlock(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw);
bool ParCCondStatement(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw, int paramContext,
                       bool fRead, bool fDecl);
bool ParCForeach(PAR* ppar, unsigned char* st, const char* szKeyword, const TokPos& posKw);
bool ParCPhpForeach(PAR* ppar, unsigned char* st, const TokPos& posKw);
bool ParCCaseLabel(PAR* ppar, const TokPos& posKw);
bool ParCLabel(PAR* ppar, unsigned char* st, const TokPos& posStmt);
// Records what an expression holds (lambdas, anonymous functions, delegates) up to the stop
// character at depth 0, which is left unread.
bool ParCScanExpr(PAR* ppar, char chStop, const char* szType, char* szCapture, bool* pfConsumed,
                  const TokPos* pposEnd);
bool ParCExprStatement(PAR* ppar, unsigned char* st);
bool ParCOperandSkip(PAR* ppar);
bool ParCLambda(PAR* ppar, const TokPos& posParams);
bool ParCCppLambda(PAR* ppar, unsigned char* st);
bool ParCCaptures(PAR* ppar, char chTerminator);
bool ParCDelegate(PAR* ppar, const char* szFormat, bool fTyped);
bool ParCFunctionExpr(PAR* ppar, const char* szFormat);
bool ParCPreprocessor(PAR* ppar, unsigned char* st);
bool ParCObjCContainer(PAR* ppar, unsigned char* st, int tt);
bool ParCObjCMethod(PAR* ppar, unsigned char* st);
bool ParCJavaPackage(PAR* ppar, unsigned char* st);
bool ParCJavaImport(PAR* ppar, unsigned char* st);
bool ParCComInterface(PAR* ppar, unsigned char* st);
bool ParCStdMethod(PAR* ppar, unsigned char* st);
bool ParCPhpDefine(PAR* ppar);
bool ParCPhpGlobal(PAR* ppar);
bool ParCPhpVars(PAR* ppar);

// ---- Test seams ----
extern uint32_t (*pfnParCTicks)();          // the body search's clock
extern bool (*pfnParCTypingWaiting)();      // typed characters waiting
