// langc.cpp: the C-family language classes: LangC, the language all C-family languages inherit,
// and the languages that differ from it only in their settings and word tables.
#include "lang/langbase.h"
#include "lang/langc.h"
#include "display/swmatch.h"
#include "lang/tokline.h"
#include "display/format.h"
#include "doc/doc.h"
#include "doc/docfetch.h"
#include "doc/doclang.h"
#include "doc/typing.h"
#include "lang/cexpr.h"
#include "lang/cmtset.h"
#include "lang/cond.h"
#include "lang/ctoken.h"
#include "lang/dlex.h"
#include "lang/tokline.h"
#include "lang/tokmacro.h"
#include "project/project.h"
#include "shell/config.h"
#include "symbols/ttm.h"
#include "toolbox/stlmult.h"
#include "toolbox/util.h"
#include "toolbox/erc.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include "symbols/tgl.h"
#include "toolbox/strings.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The word tables. Reserved words feed the keyword search's word filter and the parser's
// reserved-word tests; keyword pairs give the syntax formatting (style sheet indexes).
const char* const rgszReservedC[] = {
    "__cdecl", "__except", "__try", "__asm", "asm", "auto", "break", "case", "cdecl", "char", "class",
    "coclass", "const", "continue", "cout", "default", "define", "delete", "do", "double", "elif",
    "else", "endif", "enum", "except", "extern", "far", "final", "float", "for", "fortran", "friend",
    "goto", "huge", "if", "ifdef", "ifndef", "include", "inline", "int", "int8_t", "int16_t", "int32_t",
    "int64_t", "interface", "long", "namespace", "near", "new", "operator", "pascal", "private",
    "protected", "public", "register", "return", "short", "signed", "sizeof", "static", "struct",
    "switch", "template", "this", "try", "typedef", "undef", "union", "unsigned", "virtual", "var",
    "void", "volatile", "while",
};
// The preprocessor words are spelled here with their "#" because ScanToken takes "#define" as one
// token when no blank follows the "#". The reserved table above lists the same words without it. A
// new directive therefore needs a different spelling in each table.
const KeywordPair rgkwC[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"__try", 7}, {"__except", 7}, {"__finally", 7}, {"auto", 7}, {"break", 7}, {"case", 7},
    {"catch", 7}, {"class", 7}, {"coclass", 7}, {"continue", 7}, {"default", 7}, {"delete", 7},
    {"do", 7}, {"else", 7}, {"enum", 7}, {"except", 7}, {"for", 7}, {"goto", 7}, {"if", 7},
    {"interface", 7}, {"namespace", 7}, {"new", 7}, {"return", 7}, {"struct", 7}, {"switch", 7},
    {"template", 7}, {"throw", 7}, {"try", 7}, {"typedef", 7}, {"union", 7}, {"while", 7},
    {"__cdecl", 6}, {"__asm", 6}, {"asm", 6}, {"bool", 6}, {"cdecl", 6}, {"char", 6}, {"const", 6},
    {"const_cast", 6}, {"cout", 6}, {"#define", 6}, {"decltype", 6}, {"double", 6}, {"dynamic_cast", 6},
    {"DWORD", 6}, {"exception", 6}, {"explicit", 6}, {"export", 6}, {"extern", 6}, {"FAR", 6},
    {"far", 6}, {"final", 6}, {"float", 6}, {"fortran", 6}, {"friend", 6}, {"HUGE", 6}, {"huge", 6},
    {"#include", 6}, {"inline", 6}, {"INT", 6}, {"int", 6}, {"int8_t", 6}, {"int16_t", 6},
    {"int32_t", 6}, {"int64_t", 6}, {"LONG", 6}, {"long", 6}, {"mutable", 6}, {"NEAR", 6}, {"near", 6},
    {"operator", 6}, {"PASCAL", 6}, {"pascal", 6}, {"#pragma", 6}, {"private", 6}, {"protected", 6},
    {"public", 6}, {"register", 6}, {"reinterpret_cast", 6}, {"REGISTER", 6}, {"SHORT", 6},
    {"short", 6}, {"signed", 6}, {"sizeof", 6}, {"static", 6}, {"static_cast", 6}, {"this", 6},
    {"typeid", 6}, {"typename", 6}, {"UINT", 6}, {"#undef", 6}, {"unsigned", 6}, {"using", 6},
    {"var", 6}, {"VOID", 6}, {"virtual", 6}, {"void", 6}, {"volatile", 6}, {"wchar_t", 6}, {"WORD", 6},
    {"assert", 10}, {"Assert", 10},
    {"#elif", 16}, {"#else", 16}, {"#endif", 16}, {"#if", 16}, {"#ifdef", 16}, {"#ifndef", 16},
    {"false", 9}, {"FALSE", 9}, {"true", 9}, {"TRUE", 9},
    {"NULL", 11},
};
const char* const rgszReservedCpp[] = {
    "__cdecl", "__except", "__try", "__asm", "__super", "alignas", "alignof", "asm", "async", "auto",
    "break", "case", "cdecl", "char", "class", "coclass", "const", "continue", "cout", "default",
    "define", "delete", "do", "double", "each", "elif", "else", "endif", "enum", "extern", "far",
    "final", "float", "for", "for_each", "fortran", "friend", "goto", "huge", "if", "ifdef", "ifndef",
    "include", "inline", "int", "int8_t", "int16_t", "int32_t", "int64_t", "interface", "long",
    "namespace", "near", "new", "noexcept", "override", "operator", "pascal", "private", "protected",
    "public", "register", "return", "short", "signed", "sizeof", "static", "struct", "switch",
    "template", "this", "typedef", "undef", "union", "unsigned", "virtual", "void", "volatile", "while",
};
// SetKeywords replaces the table pointer and merges nothing, so this table must be complete in
// itself. A word common to C and C++ is listed in both tables and may differ between them: "auto"
// has index 7 in rgkwC and 6 here.
const KeywordPair rgkwCpp[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"__try", 7}, {"__except", 7}, {"__finally", 7}, {"break", 7}, {"case", 7}, {"catch", 7},
    {"class", 7}, {"coclass", 7}, {"continue", 7}, {"default", 7}, {"delete", 7}, {"do", 7},
    {"each", 7}, {"else", 7}, {"enum", 7}, {"except", 7}, {"for", 7}, {"for_each", 7}, {"goto", 7},
    {"if", 7}, {"interface", 7}, {"namespace", 7}, {"new", 7}, {"return", 7}, {"struct", 7},
    {"switch", 7}, {"template", 7}, {"throw", 7}, {"try", 7}, {"typedef", 7}, {"union", 7},
    {"while", 7},
    {"__cdecl", 6}, {"__asm", 6}, {"__super", 6}, {"__gc", 6}, {"__abstract", 6}, {"__delegate", 6},
    {"__event", 6}, {"__property", 6}, {"abstract", 6}, {"alignas", 6}, {"alignof", 6}, {"asm", 6},
    {"async", 6}, {"auto", 6}, {"bool", 6}, {"cdecl", 6}, {"char", 6}, {"const", 6}, {"constexpr", 6},
    {"const_cast", 6}, {"cout", 6}, {"decltype", 6}, {"#define", 6}, {"double", 6}, {"dynamic_cast", 6},
    {"DWORD", 6}, {"exception", 6}, {"explicit", 6}, {"export", 6}, {"extern", 6}, {"FAR", 6},
    {"far", 6}, {"final", 6}, {"float", 6}, {"fortran", 6}, {"friend", 6}, {"HUGE", 6}, {"huge", 6},
    {"#include", 6}, {"inline", 6}, {"INT", 6}, {"int", 6}, {"int8_t", 6}, {"int16_t", 6},
    {"int32_t", 6}, {"int64_t", 6}, {"LONG", 6}, {"long", 6}, {"mutable", 6}, {"NEAR", 6}, {"near", 6},
    {"noexcept", 6}, {"operator", 6}, {"override", 6}, {"PASCAL", 6}, {"pascal", 6}, {"#pragma", 6},
    {"private", 6}, {"protected", 6}, {"public", 6}, {"ref", 6}, {"register", 6},
    {"reinterpret_cast", 6}, {"REGISTER", 6}, {"sealed", 6}, {"SHORT", 6}, {"short", 6}, {"signed", 6},
    {"sizeof", 6}, {"static", 6}, {"static_cast", 6}, {"this", 6}, {"thread_local", 6}, {"typeid", 6},
    {"typename", 6}, {"UINT", 6}, {"#undef", 6}, {"unsigned", 6}, {"using", 6}, {"VOID", 6},
    {"virtual", 6}, {"void", 6}, {"volatile", 6}, {"wchar_t", 6}, {"WORD", 6},
    {"assert", 10}, {"Assert", 10},
    {"#elif", 16}, {"#else", 16}, {"#endif", 16}, {"#if", 16}, {"#ifdef", 16}, {"#ifndef", 16},
    {"false", 9}, {"FALSE", 9}, {"true", 9}, {"TRUE", 9},
    {"NULL", 11}, {"nullptr", 11}, {"__nullptr", 11},
};
// This replaces the C list entirely for LangIDL, so C words such as "while" or "return" that are
// missing here are not reserved in that language, although its Init starts from LangC.
const char* const rgszReservedIdl[] = {
    "appobject", "aggregatable", "allocate", "arrays", "async", "async_uuid", "auto_handle", "bindable",
    "boolean", "broadcast", "byte", "byte_count", "call_as", "callback", "case", "char", "coclass",
    "code", "comm_status", "const", "context_handle", "context_handle_noserialize",
    "context_handle_serialize", "control", "cpp_quote", "custom", "decode", "default", "defaultbind",
    "defaultcollelem", "defaultvalue", "defaultvtable", "displaybind", "dllname", "double", "dual",
    "enable_allocate", "encode", "endpoint", "entry", "error_status_t", "exception", "explicit_handle",
    "fault_status", "first_is", "float", "handle", "handle_t", "heap", "helpcontext", "helpfile",
    "helpstring", "helpstringcontext", "helpstringdll", "hidden", "hyper", "id", "immediatebind",
    "implicit_handle", "import", "in", "include", "in_line", "int", "__int64", "last_is", "lcid",
    "length_is", "licensed", "local", "long", "max_is", "maybe", "message", "midl_pragma",
    "midl_user_allocate", "midl_user_free", "min_is", "ms_union", "ncacn_at_dsp", "ncacn_dnet_nsp",
    "ncacn_http", "ncacn_ip_tcp", "ncacn_nb_ipx", "ncacn_nb_nb", "ncacn_nb_tcp", "ncacn_np",
    "ncacn_spx", "ncacn_vns_spp", "ncacn_ip_udp", "ncacn_ipx", "ncacn_mq", "ncalrpc", "nocode",
    "nonbrowsable", "noncreatable", "nonextensible", "non", "indempotent", "notify", "object", "odl",
    "oleautomation", "optimize", "optional", "out", "out_of_line", "pipe", "pointer_default", "pragma",
    "propget", "propput", "propputref", "ptr", "public", "raises", "range", "readonly", "ref",
    "represent_as", "requestedit", "restricted", "retval", "shape", "short", "signed", "size_is",
    "small", "source", "strict_context_handle", "string", "switch", "switch_is", "switch_type",
    "transmit_as", "uidefault", "unique", "unsigned", "user_marshal", "usesgetlasterror", "uuid",
    "v1_enum", "vararg", "version", "void", "wchar_t", "wire_marshal", "coclass", "dispinterface",
    "enum", "importlib", "interface", "library", "module", "struct", "typedef", "union", "IUnknown",
};
// The same word can carry another style than in the C tables: "case" and "switch" have index 6
// here and 7 there. A change of style in rgkwC does not reach this table.
const KeywordPair rgkwIdl[] = {
    {"appobject", 6}, {"aggregatable", 6}, {"allocate", 6}, {"arrays", 6}, {"async", 6},
    {"async_uuid", 6}, {"auto_handle", 6}, {"bindable", 6}, {"boolean", 6}, {"broadcast", 6},
    {"byte", 6}, {"byte_count", 6}, {"call_as", 6}, {"callback", 6}, {"case", 6}, {"char", 6},
    {"code", 6}, {"comm_status", 6}, {"const", 6}, {"context_handle", 6},
    {"context_handle_noserialize", 6}, {"context_handle_serialize", 6}, {"control", 6},
    {"cpp_quote", 6}, {"custom", 6}, {"decode", 6}, {"default", 6}, {"defaultbind", 6},
    {"defaultcollelem", 6}, {"defaultvalue", 6}, {"defaultvtable", 6}, {"displaybind", 6},
    {"dllname", 6}, {"double", 6}, {"dual", 6}, {"enable_allocate", 6}, {"encode", 6}, {"endpoint", 6},
    {"entry", 6}, {"error_status_t", 6}, {"explicit_handle", 6}, {"fault_status", 6}, {"first_is", 6},
    {"float", 6}, {"handle", 6}, {"handle_t", 6}, {"heap", 6}, {"helpcontext", 6}, {"helpfile", 6},
    {"helpstring", 6}, {"helpstringcontext", 6}, {"helpstringdll", 6}, {"hidden", 6}, {"hyper", 6},
    {"id", 6}, {"immediatebind", 6}, {"implicit_handle", 6}, {"import", 6}, {"in", 6}, {"include", 6},
    {"in_line", 6}, {"int", 6}, {"__int64", 6}, {"last_is", 6}, {"lcid", 6}, {"length_is", 6},
    {"licensed", 6}, {"local", 6}, {"long", 6}, {"max_is", 6}, {"maybe", 6}, {"message", 6},
    {"midl_pragma", 6}, {"midl_user_allocate", 6}, {"midl_user_free", 6}, {"min_is", 6},
    {"ms_union", 6}, {"ncacn_at_dsp", 6}, {"ncacn_dnet_nsp", 6}, {"ncacn_http", 6}, {"ncacn_ip_tcp", 6},
    {"ncacn_nb_ipx", 6}, {"ncacn_nb_nb", 6}, {"ncacn_nb_tcp", 6}, {"ncacn_np", 6}, {"ncacn_spx", 6},
    {"ncacn_vns_spp", 6}, {"ncacn_ip_udp", 6}, {"ncacn_ipx", 6}, {"ncacn_mq", 6}, {"ncalrpc", 6},
    {"nocode", 6}, {"nonbrowsable", 6}, {"noncreatable", 6}, {"nonextensible", 6}, {"non", 6},
    {"indempotent", 6}, {"notify", 6}, {"object", 6}, {"odl", 6}, {"oleautomation", 6}, {"optimize", 6},
    {"optional", 6}, {"out", 6}, {"out_of_line", 6}, {"pipe", 6}, {"pointer_default", 6}, {"pragma", 6},
    {"propget", 6}, {"propput", 6}, {"propputref", 6}, {"ptr", 6}, {"public", 6}, {"raises", 6},
    {"range", 6}, {"readonly", 6}, {"ref", 6}, {"represent_as", 6}, {"requestedit", 6},
    {"restricted", 6}, {"retval", 6}, {"shape", 6}, {"short", 6}, {"signed", 6}, {"size_is", 6},
    {"small", 6}, {"source", 6}, {"strict_context_handle", 6}, {"string", 6}, {"switch", 6},
    {"switch_is", 6}, {"switch_type", 6}, {"transmit_as", 6}, {"uidefault", 6}, {"unique", 6},
    {"unsigned", 6}, {"user_marshal", 6}, {"usesgetlasterror", 6}, {"v1_enum", 6}, {"vararg", 6},
    {"version", 6}, {"void", 6}, {"wchar_t", 6}, {"wire_marshal", 6}, {"importlib", 6}, {"#define", 6},
    {"#include", 6}, {"INT", 6}, {"LONG", 6}, {"SHORT", 6}, {"UINT", 6}, {"#undef", 6}, {"VOID", 6},
    {"WORD", 6}, {"DWORD", 6},
    {"exception", 7}, {"uuid", 7}, {"coclass", 7}, {"dispinterface", 7}, {"enum", 7}, {"interface", 7},
    {"library", 7}, {"module", 7}, {"struct", 7}, {"typedef", 7}, {"union", 7},
    {"IUnknown", 71},
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"#elif", 16}, {"#else", 16}, {"#endif", 16}, {"#if", 16}, {"#ifdef", 16}, {"#ifndef", 16},
    {"false", 9}, {"FALSE", 9}, {"TRUE", 9},
    {"NULL", 11},
    {"HRESULT", 57},
};
const char* const rgszReservedJava[] = {
    "(", ")", "{", "}", "[", "]", ",", ";", "abstract", "boolean", "break", "byte", "case", "catch",
    "char", "class", "coclass", "const", "continue", "default", "do", "double", "else", "enum",
    "extends", "final", "finally", "false", "FALSE", "float", "for", "goto", "if", "implements",
    "import", "instanceof", "int", "interface", "java", "long", "native", "new", "null", "package",
    "private", "protected", "public", "return", "short", "static", "super", "switch", "synchronized",
    "throw", "throws", "TRUE", "true", "transient", "try", "void", "volatile", "while",
};
const KeywordPair rgkwJava[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"abstract", 6}, {"byte", 6}, {"char", 6}, {"const", 6}, {"double", 6}, {"extends", 6},
    {"final", 6}, {"float", 6}, {"implements", 6}, {"import", 6}, {"instanceof", 6}, {"int", 6},
    {"long", 6}, {"native", 6}, {"package", 6}, {"private", 6}, {"protected", 6}, {"public", 6},
    {"short", 6}, {"static", 6}, {"super", 6}, {"this", 6}, {"throws", 6}, {"transient", 6},
    {"void", 6}, {"volatile", 6},
    {"boolean", 9}, {"false", 9}, {"FALSE", 9}, {"TRUE", 9}, {"true", 9},
    {"break", 7}, {"case", 7}, {"catch", 7}, {"class", 7}, {"coclass", 7}, {"continue", 7},
    {"default", 7}, {"do", 7}, {"else", 7}, {"enum", 7}, {"finally", 7}, {"for", 7}, {"goto", 7},
    {"if", 7}, {"interface", 7}, {"new", 7}, {"return", 7}, {"switch", 7}, {"throw", 7}, {"try", 7},
    {"while", 7},
    {"null", 11},
    {"synchronized", 8},
    {"java", 29}, {"lang", 29}, {"awt", 29}, {"io", 29}, {"applet", 29}, {"net", 29}, {"util", 29},
};
const char* const rgszReservedJs[] = {
    "abstract", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
    "debugger", "default", "delete", "do", "double", "else", "enum", "escape", "eval", "export",
    "extends", "false", "final", "finally", "float", "for", "function", "goto", "if", "implements",
    "import", "in", "infinity", "instanceof", "int", "interface", "long", "nan", "native", "new",
    "null", "package", "private", "protected", "public", "return", "short", "static", "super", "switch",
    "synchronized", "this", "throw", "throws", "transient", "true", "try", "typeof", "undefined", "var",
    "void", "volatile", "while", "with",
};
const KeywordPair rgkwJs[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"abstract", 6}, {"boolean", 6}, {"break", 6}, {"byte", 6}, {"char", 6}, {"class", 6}, {"const", 6},
    {"debugger", 6}, {"delete", 6}, {"double", 6}, {"enum", 6}, {"export", 6}, {"extends", 6},
    {"false", 6}, {"final", 6}, {"finally", 6}, {"float", 6}, {"function", 6}, {"implements", 6},
    {"import", 6}, {"in", 6}, {"instanceof", 6}, {"int", 6}, {"interface", 6}, {"long", 6},
    {"multicast", 6}, {"native", 6}, {"new", 6}, {"null", 6}, {"package", 6}, {"private", 6},
    {"protected", 6}, {"public", 6}, {"short", 6}, {"static", 6}, {"super", 6}, {"synchronized", 6},
    {"this", 6}, {"throw", 6}, {"throws", 6}, {"transient", 6}, {"true", 6}, {"typeof", 6}, {"var", 6},
    {"void", 6}, {"volatile", 6}, {"with", 6},
    {"case", 7}, {"catch", 7}, {"continue", 7}, {"default", 7}, {"do", 7}, {"else", 7}, {"for", 7},
    {"goto", 7}, {"if", 7}, {"return", 7}, {"switch", 7}, {"try", 7}, {"while", 7},
    {"escape", 101}, {"eval", 101}, {"isFinite", 101}, {"isNaN", 101}, {"Number", 101},
    {"parseFloat", 101}, {"parseInt", 101}, {"unescape", 101},
    {"Infinity", 100}, {"Nan", 100}, {"undefined", 100},
    {"ActiveXObject", 102}, {"Array", 102}, {"Boolean", 102}, {"Date", 102}, {"Enumerator", 102},
    {"Function", 102}, {"Math", 102}, {"Object", 102}, {"Packages", 102}, {"RegExp", 102},
    {"String", 102}, {"VBArray", 102}, {"Anchor", 102}, {"Applet", 102}, {"Area", 102}, {"Button", 102},
    {"Checkbox", 102}, {"document", 102}, {"FileUpload", 102}, {"Form", 102}, {"Frame", 102},
    {"Hidden", 102}, {"History", 102}, {"Images", 102}, {"Link", 102}, {"Location", 102},
    {"Option", 102}, {"Password", 102}, {"Radio", 102}, {"Reset", 102}, {"screen", 102},
    {"Select", 102}, {"Submit", 102}, {"Text", 102}, {"Textarea", 102}, {"window", 102}, {"blob", 102},
    {"Connection", 102}, {"Cursor", 102}, {"database", 102}, {"DbPool", 102}, {"File", 102},
    {"Lock", 102}, {"project", 102}, {"request", 102}, {"Resultset", 102}, {"SendMail", 102},
    {"server", 102}, {"Stproc", 102},
};
const char* const rgszReservedObjC[] = {
    "__cdecl", "__except", "__try", "__asm", "asm", "auto", "break", "case", "cdecl", "char", "class",
    "coclass", "const", "continue", "cout", "default", "define", "delete", "do", "double", "elif",
    "else", "endif", "enum", "except", "extern", "far", "float", "for", "fortran", "friend", "goto",
    "huge", "if", "ifdef", "ifndef", "include", "inline", "int", "interface", "long", "namespace",
    "near", "new", "operator", "pascal", "private", "protected", "public", "register", "return", "self",
    "short", "signed", "sizeof", "static", "struct", "switch", "template", "this", "try", "typedef",
    "undef", "union", "unsigned", "virtual", "var", "void", "volatile", "while",
};
const KeywordPair rgkwObjC[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"__try", 7}, {"__except", 7}, {"__finally", 7}, {"@interface", 7}, {"@implementation", 7},
    {"@protocol", 7}, {"@end", 7}, {"auto", 7}, {"break", 7}, {"case", 7}, {"catch", 7}, {"class", 7},
    {"coclass", 7}, {"continue", 7}, {"default", 7}, {"delete", 7}, {"do", 7}, {"else", 7}, {"enum", 7},
    {"except", 7}, {"for", 7}, {"goto", 7}, {"if", 7}, {"interface", 7}, {"namespace", 7}, {"new", 7},
    {"return", 7}, {"struct", 7}, {"switch", 7}, {"template", 7}, {"throw", 7}, {"try", 7},
    {"typedef", 7}, {"union", 7}, {"while", 7},
    {"__cdecl", 6}, {"__asm", 6}, {"@encode", 6}, {"@synchronized", 6}, {"@selector", 6}, {"@class", 6},
    {"@defs", 6}, {"asm", 6}, {"bool", 6}, {"cdecl", 6}, {"char", 6}, {"const", 6}, {"const_cast", 6},
    {"cout", 6}, {"#define", 6}, {"decltype", 6}, {"double", 6}, {"dynamic_cast", 6}, {"DWORD", 6},
    {"exception", 6}, {"explicit", 6}, {"export", 6}, {"extern", 6}, {"FAR", 6}, {"far", 6},
    {"float", 6}, {"fortran", 6}, {"friend", 6}, {"HUGE", 6}, {"huge", 6}, {"#import", 6},
    {"#include", 6}, {"inline", 6}, {"INT", 6}, {"int", 6}, {"LONG", 6}, {"long", 6}, {"mutable", 6},
    {"NEAR", 6}, {"near", 6}, {"operator", 6}, {"PASCAL", 6}, {"pascal", 6}, {"#pragma", 6},
    {"private", 6}, {"protected", 6}, {"public", 6}, {"register", 6}, {"reinterpret_cast", 6},
    {"REGISTER", 6}, {"self", 6}, {"SHORT", 6}, {"short", 6}, {"signed", 6}, {"sizeof", 6},
    {"static", 6}, {"static_cast", 6}, {"this", 6}, {"typeid", 6}, {"typename", 6}, {"UINT", 6},
    {"#undef", 6}, {"unsigned", 6}, {"using", 6}, {"var", 6}, {"VOID", 6}, {"virtual", 6}, {"void", 6},
    {"volatile", 6}, {"wchar_t", 6}, {"WORD", 6},
    {"assert", 10}, {"Assert", 10},
    {"#elif", 16}, {"#else", 16}, {"#endif", 16}, {"#if", 16}, {"#ifdef", 16}, {"#ifndef", 16},
    {"false", 9}, {"FALSE", 9}, {"true", 9}, {"TRUE", 9},
    {"NULL", 11},
};
const char* const rgszReservedPhp[] = {
    "parent", "self", "extends", "abstract", "enum", "long", "stackalloc", "as", "event", "namespace",
    "static", "base", "explicit", "new", "string", "bool", "extern", "null", "struct", "break", "false",
    "object", "switch", "byte", "finally", "operator", "this", "case", "fixed", "out", "throw", "catch",
    "float", "override", "true", "char", "for", "params", "try", "checked", "foreach", "private",
    "typeof", "class", "goto", "protected", "uint", "const", "if", "public", "ulong", "continue",
    "implicit", "readonly", "unchecked", "decimal", "in", "ref", "unsafe", "default", "int", "return",
    "ushort", "delegate", "interface", "sbyte", "using", "do", "internal", "sealed", "virtual",
    "double", "is", "short", "void", "else", "lock", "sizeof", "while", "__halt_compiler", "clone",
    "die", "empty", "final", "endswitch", "global", "xor", "include_once", "list", "global", "callable",
    "enddeclare", "endwhile", "callable", "instanceof", "unset", "yield", "instanceof", "and", "echo",
    "endfor", "insteadof", "use", "Array", "declare", "endforeach", "exit", "foreach", "implements",
    "require", "var", "exit", "elseif", "endif", "isset", "print", "require_once", "trait", "function",
    "define", "defined",
};
// Names such as "$this" and "$_GET" can be table entries because LangC::IsIdentChar accepts "$",
// which lets ScanToken return the sign and the name as one token.
const KeywordPair rgkwPhp[] = {
    {"(", 3}, {")", 3}, {"{", 3}, {"}", 3}, {"[", 3}, {"]", 3}, {",", 3}, {";", 3},
    {"define", 16},
    {"defined", 101},
    {"$this", 6}, {"self", 6}, {"__halt_compiler", 6}, {"abstract", 6}, {"and", 6}, {"Array", 6},
    {"as", 6}, {"AttributeUsage", 6}, {"base", 6}, {"bool", 6}, {"byte", 6}, {"callable", 6},
    {"char", 6}, {"checked", 6}, {"class", 6}, {"clone", 6}, {"comimport", 6}, {"conditional", 6},
    {"const", 6}, {"decimal", 6}, {"declare", 6}, {"delegate", 6}, {"die", 6}, {"dispid", 6},
    {"dllimport", 6}, {"double", 6}, {"echo", 6}, {"empty", 6}, {"enum", 6}, {"event", 6}, {"exit", 6},
    {"explicit", 6}, {"extern", 6}, {"extends", 6}, {"final", 6}, {"finally", 6}, {"fixed", 6},
    {"float", 6}, {"function", 6}, {"global", 6}, {"guid", 6}, {"implements", 6}, {"implicit", 6},
    {"in", 6}, {"include_once", 6}, {"instanceof", 6}, {"insteadof", 6}, {"int", 6}, {"interface", 6},
    {"interfacetype", 6}, {"internal", 6}, {"is", 6}, {"isset", 6}, {"list", 6}, {"lock", 6},
    {"long", 6}, {"marshal", 6}, {"namespace", 6}, {"new", 6}, {"nonserialized", 6}, {"object", 6},
    {"obsolete", 6}, {"operator", 6}, {"out", 6}, {"out", 6}, {"override", 6}, {"parent", 6},
    {"params", 6}, {"print", 6}, {"private", 6}, {"protected", 6}, {"public", 6}, {"readonly", 6},
    {"ref", 6}, {"require", 6}, {"require_once", 6}, {"returnshresult", 6}, {"sbyte", 6}, {"sealed", 6},
    {"serializable", 6}, {"short", 6}, {"sizeof", 6}, {"stackalloc", 6}, {"static", 6}, {"string", 6},
    {"struct", 6}, {"structlayout", 6}, {"structoffset", 6}, {"this", 6}, {"trait", 6}, {"typeof", 6},
    {"uint", 6}, {"ulong", 6}, {"unchecked", 6}, {"unsafe", 6}, {"unset", 6}, {"use", 6}, {"ushort", 6},
    {"using", 6}, {"var", 6}, {"virtual", 6}, {"void", 6}, {"xor", 6}, {"yield", 6},
    {"break", 7}, {"case", 7}, {"catch", 7}, {"continue", 7}, {"default", 7}, {"do", 7}, {"else", 7},
    {"elseif", 7}, {"enddeclare", 7}, {"endfor", 7}, {"endforeach", 7}, {"endif", 7}, {"endswitch", 7},
    {"endwhile", 7}, {"for", 7}, {"foreach", 7}, {"goto", 7}, {"if", 7}, {"return", 7}, {"switch", 7},
    {"throw", 7}, {"try", 7}, {"while", 7},
    {"false", 9}, {"true", 9},
    {"null", 11},
    {"$GLOBALS", 12}, {"$_SERVER", 12}, {"$_POST", 12}, {"$_GET", 12}, {"$_REQUEST", 12},
    {"$_FILES", 12}, {"$_SESSION", 12}, {"$_ENV", 12}, {"$_COOKIE", 12}, {"$HTTP_RAW_POST_DATA", 12},
    {"$http_response_header", 12}, {"$php_errormsg", 12}, {"$argc", 12}, {"$argv", 12},
};

// The count comes from the array's own type, so adding a word to a table needs no other edit. Just
// the pointer is stored, which is why the tables must have static storage; a local array passed
// here would leave the language with a dangling pointer.
template <size_t N>
void SetReserved(Lang* plang, const char* const (&rgsz)[N])
{
    plang->rgszReservedSrc = rgsz;
    plang->cReserved = static_cast<int32_t>(N);
}

template <size_t N>
void SetKeywords(Lang* plang, const KeywordPair (&rgkw)[N])
{
    plang->rgKeywordPairs = rgkw;
    plang->cKeywordPairs = static_cast<int32_t>(N);
}

// The copy is given the size of the destination, which is a fixed buffer inside the language
// object. The name must not be null, since its length is taken with strlen.
void SetTokMacroFile(Lang* plang, const char* sz)
{
    CopyRangeToSz(plang->szTokMacroFile, sizeof(plang->szTokMacroFile), sz, sz + strlen(sz));
}

}  // namespace

// Sets up the full C configuration. The derived classes call this first and then overwrite what
// differs, so a setting added here is inherited by each of them unless its own Init changes it
// again. Calling it after the overrides would undo them.
bool LangC::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangInternal::Init(szDisplayName, ilangWant))
        return false;
    kind = langkBuiltin;
    fCaseSensitive = 1;
    fCPreprocessor = 1;
    fSmartIndent = 1;
    fContainsSource = 1;
    flags |= flangSyntax | flangDecorations | flangSmartTab | flangCommentStyles | flangCHex | flangNumbers |
             flangCInit;
    strcpy(szIdentExtra, "_$");
    szSelf = "this";
    szBase = "";
    SetTokMacroFile(this, "C.tom");
    SetReserved(this, rgszReservedC);
    SetKeywords(this, rgkwC);
    // The scanner keeps these four indexes in the lexer state: keep their order.
    ranges.fCaseSensitive = 1;
    // The order gives the line comment index 0, the block comment 1, the double quote 2 and the
    // single quote 3, which are the numbers ScanToken tests and stores. A range of a derived
    // language has to be added after these four. The chain stops at the first one that cannot be
    // added, and Init then reports failure.
    return FAddRangeFields(&ranges, rngLine, false, "//", "", -1, 0, 95, true) &&
           FAddRangeFields(&ranges, rngMulti, false, "/*", "*/", -1, 0, 96, true) &&
           FAddRangeFieldsEscaped(&ranges, rngMulti, false, "\"", "\"", "\\", -1, 0, 5, true) &&
           FAddRangeFieldsEscaped(&ranges, rngMulti, false, "'", "'", "\\", -1, 0, 5, true);
}

// Returns 1 for a word that introduces an indented statement, 3 for an opening brace, 4 for a
// closing one and 0 for anything else. The comparison is exact and ignores the language's case
// setting: "else" gives 1, "Else" gives 0.
int LangC::IndentKindOfWord(const char* szWord)
{
    static const char* const rgszIndent[] = {"if", "else", "while", "for", "foreach", "do",
                                             "switch", "case", "try", "catch"};
    for (const char* sz : rgszIndent)
        if (strcmp(szWord, sz) == 0)
            return 1;
    if (strcmp(szWord, "{") == 0)
        return 3;
    if (strcmp(szWord, "}") == 0)
        return 4;
    return 0;
}

// "~" is accepted as well as letters, digits, "$" and "_", so a loop that wants a plain name must
// stop at "~" itself, as both loops in ScanToken do. Digits pass in first position too; ScanToken
// tells numbers from names by looking at the first character. Bytes above 127 are refused.
bool LangC::IsIdentChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '$' ||
           ch == '_' || ch == '~';
}

bool LangCpp::Init(const char* szDisplayName, int ilangWant)
{
    // LangC::Init must come first because it installs the C tables and an empty szBase, which the
    // lines below then replace. The other derived classes follow the same pattern.
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedCpp);
    SetKeywords(this, rgkwCpp);
    szBase = "__super";
    return true;
}

bool LangIDL::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedIdl);
    SetKeywords(this, rgkwIdl);
    return true;
}

bool LangJava::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedJava);
    SetKeywords(this, rgkwJava);
    szBase = "super";
    SetTokMacroFile(this, "Java.tom");
    // Turning this off changes several methods of LangC at once: PreScan just resets the lexer
    // state, GetBlockAtLine goes straight to the base class, and ParseFile adds no directive
    // symbols and makes no second pass.
    fCPreprocessor = 0;
    fClassFlag = 1;
    return true;
}

bool LangJavascript::Init(const char* szDisplayName, int ilangWant)
{
    // Apart from the two word tables, the C settings stay in force, including "this" as szSelf,
    // the "C.tom" macro file and case sensitivity.
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedJs);
    SetKeywords(this, rgkwJs);
    return true;
}

bool LangObjC::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedObjC);
    SetKeywords(this, rgkwObjC);
    szBase = "super";
    SetTokMacroFile(this, "objc.tom");
    fCPreprocessor = 0;
    fClassFlag = 1;
    return true;
}

bool LangPHP::Init(const char* szDisplayName, int ilangWant)
{
    if (!LangC::Init(szDisplayName, ilangWant))
        return false;
    SetReserved(this, rgszReservedPhp);
    SetKeywords(this, rgkwPhp);
    szSelf = "$this";
    szBase = "parent";
    SetTokMacroFile(this, "php.tom");
    // Case sensitivity is held twice, once for the language and once for its ranges, and
    // LangC::Init has set both to 1. Both must be cleared together, or words and range delimiters
    // would be compared by different rules.
    fCaseSensitive = 0;
    ranges.fCaseSensitive = 0;
    fSmartIndent = 1;
    flags |= flangPhp;
    // Added after the four ranges of LangC::Init, so it gets index 4 and leaves the numbers 0 to 3
    // that ScanToken relies on untouched.
    return FAddRangeFields(&ranges, rngLine, false, "#", "", -1, 0, 95, true);
}

// ---- Reading a C document as preprocessor lines ----

namespace {

bool FBlankCh(char ch) { return ch == ' ' || ch == '\t'; }

// Blanks after the backslash are ignored, so a line ending in a backslash and two spaces still
// continues. An empty or blank line gives false. FLineEndsInBackslash applies the same rule to a
// terminated string; the two must agree, or the scanner and the line reader would join different
// lines.
bool FEndsInBackslash(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && FBlankCh(s[n - 1]))
        --n;
    return n > 0 && s[n - 1] == '\\';
}

// Limits the text kept for one joined line. Lines beyond the limit are still consumed and counted,
// so the line numbers stay right even when the text is cut.
constexpr size_t cchLogicalMax = 32768;

// Logical lines: a line ending in "\" is joined with the next, comments become blanks (a block
// comment may span lines), string literals stay, blank lines are passed over.
class CLines {
public:
    explicit CLines(Doc* pdocIn) : pdoc(pdocIn) {}
    // The next non-blank logical line: its first line, its line count and its text. Only a
    // directive's text is wanted: the text of a line of its own that, comments blanked, does
    // not begin with "#" comes back empty (most lines: they are scanned, not copied).
    bool FNext(int32_t* plnFirst, int32_t* pcln, std::string* ps)
    {
        while (ln < pdoc->cln) {
            *plnFirst = ln;
            ps->clear();
            // A line that stands alone is judged through a view, without a copy. A line that
            // continues onto the next takes the slower path below, because its comments and
            // literals can be judged only on the joined text. A backslash on the document's last
            // line has nothing to join, so that line counts as standing alone.
            std::string_view v = DocLineView(pdoc, ln);
            if (!(FEndsInBackslash(v) && ln + 1 < pdoc->cln)) {
                // ChFirstKept moves the comment state to the end of the line. If the line proves
                // to be a directive, BlankComments will go over the same text again and must start
                // from the state before it, so that state is saved here.
                bool fInBlockBefore = fInBlock;
                char chFirst = ChFirstKept(v);
                if (chFirst != '#') {
                    ++ln;
                    // Zero means the line holds nothing but blanks and comments. It is skipped and
                    // the loop goes on, with the comment state already moved past it.
                    if (!chFirst)
                        continue;
                    *pcln = 1;
                    return true;
                }
                fInBlock = fInBlockBefore;   // a directive is read as every joined line is
            }
            for (;;) {
                DocLineText(pdoc, ln++, &raw);
                bool fMore = FEndsInBackslash(raw) && ln < pdoc->cln;
                if (fMore) {
                    size_t n = raw.size();
                    // This needs no lower bound because fMore guarantees a backslash ahead of the
                    // trailing blanks. The resize then drops the backslash along with them.
                    while (FBlankCh(raw[n - 1]))
                        --n;
                    raw.resize(n - 1);
                }
                if (ps->size() < cchLogicalMax)
                    ps->append(raw, 0, std::min(raw.size(), cchLogicalMax - ps->size()));
                if (!fMore)
                    break;
            }
            *pcln = ln - *plnFirst;
            // Comments are blanked after joining, so that a comment mark or a literal split by a
            // continuation is seen whole. If nothing but blanks is left, the outer loop goes on to
            // the next logical line.
            BlankComments(ps);
            size_t i = ps->find_first_not_of(" \t");
            if (i != std::string::npos)
                return true;
        }
        return false;
    }
    // The next physical line to read. After FNext returns true it stands just past the logical
    // line handed out.
    int32_t ln = 0;

private:
    Doc* pdoc;
    bool fInBlock = false;
    std::string raw;   // one physical line, its room kept from line to line

    // The first byte of the line that BlankComments would keep other than a blank, 0 when it
    // keeps none; the comment state moves as it would.
    char ChFirstKept(std::string_view s)
    {
        char chFirst = 0, chQuote = 0;
        const char* p = s.data();
        const size_t n = s.size();
        // Runs of bytes that change nothing are passed over in tight loops: in a block comment
        // all but "*", in a literal all but "\\" and its quote, past the first kept byte all but
        // quotes and "/".
        for (size_t i = 0; i < n; ++i) {
            if (fInBlock) {
                while (i < n && p[i] != '*')
                    ++i;
                if (i >= n)
                    break;
                if (i + 1 < n && p[i + 1] == '/') {
                    // Steps onto the slash, and the loop's own increment then passes it. Without
                    // this the slash could be read again as the start of another comment.
                    ++i;
                    fInBlock = false;
                }
                continue;
            }
            if (chQuote) {
                while (i < n && p[i] != '\\' && p[i] != chQuote)
                    ++i;
                if (i >= n)
                    break;
                // An escape skips the character after it, so an escaped quote does not close the
                // literal.
                if (p[i] == '\\')
                    ++i;
                else
                    chQuote = 0;
                continue;   // the quote that opened it came first
            }
            if (chFirst) {
                while (i < n && p[i] != '"' && p[i] != '\'' && p[i] != '/')
                    ++i;
                if (i >= n)
                    break;
            }
            if (s[i] == '"' || s[i] == '\'') {
                chQuote = s[i];
            } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
                break;
            } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                ++i;
                fInBlock = true;
                continue;
            }
            if (!chFirst && !FBlankCh(s[i]))
                chFirst = s[i];
        }
        return chFirst;
    }

    // Comment characters are overwritten with blanks rather than removed, so the positions of the
    // remaining text do not move and words on either side of a comment stay apart. A "//" cuts the
    // string instead, as nothing after it is wanted. The rules must stay the same as in
    // ChFirstKept, which decides whether this is run.
    void BlankComments(std::string* ps)
    {
        std::string& s = *ps;
        char chQuote = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (fInBlock) {
                if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
                    s[i] = s[i + 1] = ' ';
                    ++i;
                    fInBlock = false;
                } else {
                    s[i] = ' ';
                }
            } else if (chQuote) {
                // The escaped character is passed over here and left in place, since literals are
                // kept as written.
                if (s[i] == '\\')
                    ++i;
                else if (s[i] == chQuote)
                    chQuote = 0;
            } else if (s[i] == '"' || s[i] == '\'') {
                chQuote = s[i];
            } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
                s.resize(i);
            } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                s[i] = s[i + 1] = ' ';
                ++i;
                fInBlock = true;
            }
        }
    }
};

// The directive of a line whose first token is "#": the position of its text after the "#" and
// its blanks, and its word; false for any other line.
bool FDirectiveOf(const std::string& s, size_t* pichText, std::string* pword)
{
    // For "  #  if X" the text position is 5 and the word is "if". A line with a lone "#" also
    // counts as a directive, with an empty word and the position at the end of the string. Both
    // outputs are left alone when the result is false.
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos || s[i] != '#')
        return false;
    i = s.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos)
        i = s.size();
    *pichText = i;
    size_t j = i;
    while (j < s.size() && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
        ++j;
    pword->assign(s, i, j - i);
    return true;
}

const Stl* StlConditions() { return cCondActive > 0 ? condActive.stl : condGlobal.stl; }

// The conditional nesting of the pre-scan: 48 tracked levels above the base; deeper ones are
// only counted, so that their "#endif" lines do not close a tracked level.
struct CondStack {
    // Index 0 is the base, outside any conditional, and starts active; the other entries are false
    // until Apply fills them on the way in. The 49 entries are the base plus 48 tracked levels.
    bool rgfActive[49] = {true};
    // Set once a branch of the conditional at that level is known to be true, which switches off
    // its later "#elif" and "#else" branches.
    bool rgfTaken[49] = {};
    int level = 0;
    int cUntracked = 0;

    bool FActive() const { return rgfActive[level]; }
    // Whether the branch that encloses a directive of this word is switched off.
    bool FEnclosingOff(const std::string& word) const
    {
        // Must be asked before Apply handles the same directive. An "#if" is enclosed by the
        // current level, while "#else", "#elif" and "#endif" belong to the conditional that is
        // open, so the level below encloses them. While untracked levels are open, the deepest
        // tracked level encloses any of these words.
        if (word == "if" || word == "ifdef" || word == "ifndef" || cUntracked > 0)
            return !rgfActive[level];
        return level > 0 ? !rgfActive[level - 1] : false;
    }
    void Apply(const std::string& word, const char* szText, const Stl* stl)
    {
        if (word == "if" || word == "ifdef" || word == "ifndef") {
            if (level >= 48) {
                ++cUntracked;
                return;
            }
            bool fEnclosing = rgfActive[level];
            // The condition is not evaluated inside a branch that is off. The text passed starts
            // at the directive's own word, not after it, because the position comes from
            // FDirectiveOf.
            int r = fEnclosing ? EvalPreprocCondition(szText, stl) : condFalse;
            ++level;
            // The evaluation has more than two results: anything other than condFalse leaves the
            // branch active, but only condTrue marks it as taken. When the condition is undecided,
            // both the "#if" and its "#else" branch stay active, so no code is hidden on a guess.
            rgfActive[level] = fEnclosing && r != condFalse;
            rgfTaken[level] = fEnclosing && r == condTrue;
        } else if (word == "else" || word == "elif") {
            // With untracked levels open, this word belongs to one of them and must not change the
            // tracked level. At level 0 there is no open conditional for it to belong to.
            if (cUntracked > 0 || level == 0)
                return;
            bool fEnclosing = rgfActive[level - 1];
            rgfActive[level] = fEnclosing && !rgfTaken[level];
            // The condition of an "#elif" is evaluated only when no earlier branch was taken. If
            // the results are condFalse for "#if" and condTrue for "#elif", the first branch is
            // off, the second on and taken, and a following "#else" is off.
            if (word == "elif" && rgfActive[level]) {
                int r = EvalPreprocCondition(szText, stl);
                rgfActive[level] = r != condFalse;
                rgfTaken[level] = r == condTrue;
            } else if (word == "else" && rgfActive[level]) {
                rgfTaken[level] = true;
            }
        } else if (word == "endif") {
            // Untracked levels are the innermost ones, so they close first. An "#endif" at level 0
            // is ignored, which keeps the level from going negative.
            if (cUntracked > 0)
                --cUntracked;
            else if (level > 0)
                --level;
        }
    }
};

bool FConditionalWord(const std::string& w)
{
    // Whole words are compared here, whereas FOutlineDirective accepts whatever begins with "if".
    // PreScan needs the strict form, because Apply changes the nesting only for these six words.
    return w == "if" || w == "ifdef" || w == "ifndef" || w == "else" || w == "elif" || w == "endif";
}

}  // namespace

// Gives each line of the document its activity flags by walking the logical lines with a
// conditional stack. The new table is attached to the document only after the whole walk, so a
// failure or an interruption leaves without having replaced what the document had.
bool LangC::PreScan(Doc* pdoc, int32_t, int, int32_t, int, bool fInterrupt)
{
    const int ilangDoc = pdoc->ilang;
    if (FLoadTokenMacros(pdoc->iproj, ilangDoc) && (ilangDoc == 1 || ilangDoc == 3))
        if (Stl* stl = StlLangTokMacros(ilangDoc))
            AddTokenMacro(stl, "alignas", true);
    if (!fCPreprocessor) {
        // Without a preprocessor there are no switched-off lines to mark, so resetting the state
        // is the whole job and counts as success.
        DocResetLexState(pdoc);
        return true;
    }
    Dlex* pdlex = PdlexNewForDoc(pdoc);
    if (!pdlex)
        return false;
    const Stl* stl = StlConditions();
    CondStack cs;
    CLines lines(pdoc);
    int32_t lnFirst = 0, cln = 0, lnDone = 0, lnCheck = 200;
    std::string s, word;
    // Flags the lines from lnDone up to, but not including, lnTo, and moves lnDone along. Since
    // lnDone never goes back, a line is flagged once and no gap can be left, provided the callers
    // pass growing line numbers.
    auto mark = [&](int32_t lnTo, uint16_t f) {
        for (; lnDone < lnTo; ++lnDone)
            DlexSetLineFlags(pdlex, lnDone, f);
    };
    while (lines.FNext(&lnFirst, &cln, &s)) {
        if (fInterrupt && lnFirst >= lnCheck) {
            // Interruption is tested about once in 200 lines to keep the walk cheap. The
            // unfinished table has to be freed here, since the document does not have it yet.
            lnCheck = lnFirst + 200;
            if (FCheckInterrupt()) {
                FreeDlex(pdlex);
                return false;
            }
        }
        // Lines passed over keep the current marks.
        mark(lnFirst, cs.FActive() ? 0 : dlfOpen | dlfInactive);
        size_t ich;
        uint16_t f;
        if (FDirectiveOf(s, &ich, &word) && FConditionalWord(word)) {
            f = dlfInactive | (cs.FEnclosingOff(word) ? dlfOpen : 0);
            cs.Apply(word, s.c_str() + ich, stl);
        } else {
            f = cs.FActive() ? 0 : dlfOpen | dlfInactive;
        }
        mark(lnFirst + cln, f);
    }
    // Covers blank and comment lines after the last logical line, and the whole of a document that
    // has no other kind. An "#if" left open keeps its state to the end.
    mark(pdoc->cln, cs.FActive() ? 0 : dlfOpen | dlfInactive);
    DocSetDlex(pdoc, pdlex, true);
    return true;
}

// ---- Directive symbols ----

namespace {

// Makes a symbol name from a directive: runs of blanks become one space, with none at either end,
// so "if   A " gives "if A". It stops once 79 characters are reached; a space and a character
// added in the same step can make that 80.
std::string CollapseBlanks(const std::string& s, size_t ich)
{
    std::string out;
    bool fBlank = false;
    for (size_t i = ich; i < s.size(); ++i) {
        if (FBlankCh(s[i])) {
            fBlank = true;
            continue;
        }
        if (fBlank && !out.empty())
            out += ' ';
        fBlank = false;
        out += s[i];
        if (out.size() >= 79)
            break;
    }
    return out;
}

// The region keywords count over their own length, as the outline's matcher compares them:
// "#regionX" opens a region there, so it is a directive here too.
bool FOutlineDirective(const std::string& w)
{
    return w.compare(0, 2, "if") == 0 || w == "else" || w == "elif" || w == "endif" ||
           w.compare(0, 6, "region") == 0 || w.compare(0, 9, "endregion") == 0;
}

}  // namespace

bool FCDirectiveSymbolWord(const char* szWord)
{
    // The word is turned into a string, so it must not be null. It is expected without the "#", as
    // FDirectiveOf returns it.
    return FOutlineDirective(szWord);
}

// The conditional and region lines as "#-Directive" symbols, each in the innermost function's
// list whose extent holds it.
bool FAddCDirectiveSymbols(Tgl* ptgl, Doc* pdoc, int32_t lnFirstRange, int32_t lnLastRange, bool fInterrupt)
{
    // A function's line extent together with the symbol list below it, into which its directives
    // go. Functions without such a list are not collected.
    struct FnExtent {
        int32_t lnFirst, lnLast, ichLast;
        Tgl* ptgl;
    };
    std::vector<FnExtent> rgfn;
    // The function-like entries by first line, without a table of every line of the document.
    // Its room is kept between parses (and taken out meanwhile, for a parse made inside this one).
    static std::vector<TglPos> rgposKept;
    std::vector<TglPos> rgpos;
    // The swap leaves the static vector empty while this call uses the storage. A nested call
    // therefore works on its own vector and cannot overwrite these entries.
    rgpos.swap(rgposKept);
    bool fFound = FTglFirstLineEntries(ptgl, &ttmFunctionLike, &rgpos, fInterrupt);
    if (fFound) {
        for (const TglPos& pos : rgpos) {
            const Tgle* pe = PtgleAt(const_cast<Tgl*>(pos.ptgl), pos.i);
            if (pe && FTglChild(pe->child))
                rgfn.push_back({pe->lnFirst, pe->lnLast, pe->ichLast, pe->child});
        }
    }
    // The room is given back before the return below, so that an interrupted call does not lose
    // it.
    rgpos.swap(rgposKept);
    // A failed search ends the work only if an interruption is confirmed. Otherwise it goes on
    // with no functions, and the directives go into the outer list.
    if (!fFound && fInterrupt && FCheckInterrupt()) {
        return false;
    }
    CLines lines(pdoc);
    int32_t lnFirst = 0, cln = 0, lnCheck = 100;
    std::string s, word;
    while (lines.FNext(&lnFirst, &cln, &s)) {
        if (fInterrupt && lnFirst >= lnCheck) {
            lnCheck = lnFirst + 100;
            if (FCheckInterrupt())
                return false;
        }
        // Lines ahead of the range are read and dropped rather than jumped over, because CLines
        // must know whether a block comment is still open when the range begins.
        if (lnFirst < lnFirstRange)
            continue;
        if (lnFirst > lnLastRange)
            break;
        size_t ich;
        if (!FDirectiveOf(s, &ich, &word) || !FOutlineDirective(word))
            continue;
        Tgl* ptglTarget = ptgl;
        int32_t lnBest = -1;
        for (const FnExtent& fn : rgfn) {
            bool fInside = lnFirst >= fn.lnFirst && (lnFirst < fn.lnLast || (lnFirst == fn.lnLast && fn.ichLast > 0));
            if (fInside && fn.lnFirst >= lnBest) {
                lnBest = fn.lnFirst;
                ptglTarget = fn.ptgl;
            }
        }
        std::string name = CollapseBlanks(s, ich);
        TglAddSymbol(ptglTarget, 14, name.c_str(), 0, lnFirst, 0, lnFirst + cln, 0, lnFirst,
                     static_cast<int32_t>(std::min<size_t>(ich, 4095)), true);
    }
    return true;
}

// ---- Outline blocks and the comment test ----

bool LangC::GetBlockAtLine(Doc* pdoc, int32_t ln, int32_t* plnFirst, int32_t* pcln)
{
    // A directive line is settled entirely here, whether or not a partner is found; lines of other
    // kinds go to the base class. Just the physical line is read, so a "#" inside a multi-line
    // comment is not told apart at this point.
    if (fCPreprocessor && ln >= 0 && ln < pdoc->cln) {
        std::string s, word;
        DocLineText(pdoc, ln, &s);
        size_t ich;
        if (FDirectiveOf(s, &ich, &word)) {
            // The conditional words are compared in lower case, but the region words below use the
            // original spelling, so "#IF" is recognised and "#REGION" is not.
            std::string lower = word;
            for (char& ch : lower)
                ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            int32_t lnOther = ln;
            bool fFound = false;
            bool fForward = true;
            if (lower.compare(0, 2, "if") == 0 || lower == "else") {
                fFound = FindConditionalMatch(pdoc, &lnOther, +1);
            } else if (lower == "endif") {
                fForward = false;
                fFound = FindConditionalMatch(pdoc, &lnOther, -1);
            } else if (word.compare(0, 6, "region") == 0 || word.compare(0, 9, "endregion") == 0) {
                // Over the keyword's length, as the matcher compares: "#regionX" opens a region.
                fForward = word.compare(0, 6, "region") == 0;
                fFound = FindRegionMatch(pdoc, &lnOther, fForward ? +1 : -1);
            } else if (FTwoWordsAt(s.c_str() + ich, "pragma", "region") ||
                       FTwoWordsAt(s.c_str() + ich, "pragma", "endregion")) {
                fForward = FTwoWordsAt(s.c_str() + ich, "pragma", "region");
                fFound = FindPragmaRegionMatch(pdoc, &lnOther, fForward ? +1 : -1);
            }
            // A directive that has no partner, such as "#define", ends up here too. The outputs
            // are left unset in that case.
            if (!fFound)
                return false;
            *plnFirst = fForward ? ln : lnOther;
            *pcln = fForward ? lnOther - ln : ln - lnOther;
            return true;
        }
    }
    return Lang::GetBlockAtLine(pdoc, ln, plnFirst, pcln);
}

bool LangC::IsInComment(Doc* pdoc, int32_t ln, int ich)
{
    bool fIn = FormatLineStartsInComment(pdoc, ln);
    std::string s;
    DocLineText(pdoc, ln, &s);
    // Opening or closing a comment takes a slash, so on a line without one the starting state
    // holds for any column.
    if (s.find('/') == std::string::npos)
        return fIn;
    char chQuote = 0;
    // A negative column is treated as 0 and one past the end as the end of the line, so the loop
    // stays within the string. The look-ahead below may still read the character at the column
    // itself, to see a two-character mark whole.
    size_t ichEnd = std::min(static_cast<size_t>(std::max(ich, 0)), s.size());
    for (size_t i = 0; i < ichEnd; ++i) {
        if (fIn) {
            if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
                fIn = false;
                ++i;
            }
        } else if (chQuote) {
            if (s[i] == '\\')
                ++i;
            else if (s[i] == chQuote)
                chQuote = 0;
        } else if (s[i] == '"' || s[i] == '\'') {
            chQuote = s[i];
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            return true;
        } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            fIn = true;
            ++i;
        }
    }
    return fIn;
}

// ---- The syntax scanner ----

namespace {

bool FOnlyBlanksBefore(const char* pchLine, const char* p)
{
    for (const char* q = pchLine; q < p; ++q)
        if (!FBlankCh(*q))
            return false;
    return true;
}

bool FOnlyBlanksFrom(const char* p)
{
    for (; *p; ++p)
        if (!FBlankCh(*p))
            return false;
    return true;
}

bool FLineEndsInBackslash(const char* p)
{
    const char* pEnd = p + strlen(p);
    while (pEnd > p && FBlankCh(pEnd[-1]))
        --pEnd;
    return pEnd > p && pEnd[-1] == '\\';
}

// Just past the closing quote (backslash escapes skipped), or null when the line ends first.
const char* PchAfterQuote(const char* p, char chQuote)
{
    for (; *p; ++p) {
        if (*p == '\\') {
            if (!p[1])
                return nullptr;
            ++p;
        } else if (*p == chQuote) {
            return p + 1;
        }
    }
    return nullptr;
}

// True only if nothing but blanks stands between the "include" word and p. A "<" after
// "#include_next" fails the last test, since q stops at the underscore. Running off a short line
// is not possible, as the terminator ends each loop and comparison.
bool FIncludeLineBefore(const char* pchLine, const char* p)
{
    const char* q = pchLine;
    while (FBlankCh(*q))
        ++q;
    if (*q++ != '#')
        return false;
    while (FBlankCh(*q))
        ++q;
    if (strncmp(q, "include", 7) != 0)
        return false;
    q += 7;
    while (FBlankCh(*q))
        ++q;
    return q == p;
}

// Walks backward from p over blanks, the parenthesis, more blanks and the word itself, without
// going ahead of the line start. The character before the word is checked last, so "uuid(" matches
// and "myuuid(" does not; q[-5] is read only when the line has that character.
bool FAfterUuidParen(const char* pchLine, const char* p)
{
    const char* q = p;
    while (q > pchLine && FBlankCh(q[-1]))
        --q;
    if (q == pchLine || q[-1] != '(')
        return false;
    --q;
    while (q > pchLine && FBlankCh(q[-1]))
        --q;
    if (q - pchLine < 4 || strncmp(q - 4, "uuid", 4) != 0)
        return false;
    return q - pchLine == 4 || !(isalnum(static_cast<unsigned char>(q[-5])) || q[-5] == '_');
}

// The depth stops at 7. One index is stored for all levels, so going deeper overwrites the index
// of the outer range.
uint16_t DepthUp(uint16_t s, int i) { return WithRange(s, std::min(RangeDepthOf(s) + 1, 7), i); }
// On the way back to depth 0 the index is cleared as well, so that a line outside any range has
// one single state value. At greater depths the current index is kept.
uint16_t DepthDown(uint16_t s)
{
    int d = RangeDepthOf(s) - 1;
    return d <= 0 ? WithRange(s, 0, 0) : WithRange(s, d, RangeIndexOf(s));
}

}  // namespace

// Scans one token at pchTok and reports its end, its style and the state before and after it. The
// state carries an open comment or literal from token to token and line to line. Except at the end
// of the line, the token is at least one character long; a caller looping over a line depends on
// that to finish.
void LangC::ScanToken(ScanRec* psr)
{
    const char* p = psr->pchTok;
    const char* pchLine = psr->pchLine;
    const uint16_t in = psr->stateIn;
    const int ilangDoc = psr->ilang;
    const bool fCmt = (flags & flangCommentStyles) != 0;
    psr->stateOut = in;
    psr->style = 0;
    // The line end is wanted by few tokens: found only for them.
    auto pEol = [p] { return p + strlen(p); };
    int tokKind = 0;
    if (!*p) {
        psr->pchEnd = p;
        return;
    }
    if (RangeDepthOf(in) > 0) {
        int ir = RangeIndexOf(in);
        // Ranges added after the four of LangC::Init are not closed here: ordinary tokens are
        // returned and the state is left as it was.
        if (ir >= 4) {
            psr->pchEnd = PchCTokenEnd(1, p, &tokKind, false);
        } else if (ir == 0) {
            psr->style = 95;
            psr->pchEnd = pEol();
            // The whole line is tested, not only the part from p. A line comment goes on for as
            // long as each line ends in a backslash; the first that does not lets the depth fall
            // again.
            if (!FLineEndsInBackslash(pchLine))
                psr->stateOut = DepthDown(in);
        } else if (ir == 1) {
            psr->style = 96;
            const char* pClose = strstr(p, "*/");
            if (pClose) {
                psr->pchEnd = pClose + 2;
                psr->stateOut = DepthDown(in);
            } else {
                psr->pchEnd = pEol();
            }
        } else {
            psr->style = 5;
            // Index 2 is the double quote and 3 the single one, matching the order in LangC::Init.
            // A literal with no closing quote takes the rest of the line and leaves the range open
            // for the next.
            const char* pAfter = PchAfterQuote(p, ir == 2 ? '"' : '\'');
            if (pAfter) {
                psr->pchEnd = pAfter;
                psr->stateOut = DepthDown(in);
            } else {
                psr->pchEnd = pEol();
            }
        }
        if (psr->pchEnd <= p)
            psr->pchEnd = p + 1;
        return;
    }
    const char ch = *p;
    if (FBlankCh(ch)) {
        const char* q = p;
        while (FBlankCh(*q))
            ++q;
        psr->pchEnd = q;
        psr->style = 0x8000;
        return;
    }
    if (ch == '#') {
        if (ilangDoc == 14 && (strncmp(p, "#region", 7) == 0 || strncmp(p, "#endregion", 10) == 0)) {
            psr->pchEnd = pEol();
            psr->style = 95;
        } else if (ilangDoc == 20) {
            // For ilang 20 the "#" starts a comment, so the rest of the line is one token. It is
            // styled like "//": 78 when code precedes it and comment styles are on, otherwise 95.
            psr->pchEnd = pEol();
            psr->style = fCmt && !FOnlyBlanksBefore(pchLine, p) ? 78 : 95;
        } else {
            // "#define" comes back as one token, which is how the keyword tables spell it. In "#
            // define" the sign is a token of its own and the word follows later.
            psr->pchEnd = p[1] && !FBlankCh(p[1]) ? PchCTokenEnd(ilangDoc, p + 1, &tokKind, false) : p + 1;
        }
        return;
    }
    if (ch == '(' || ch == ')') {
        psr->pchEnd = p + 1;
        psr->style = 97;
        return;
    }
    if (ch == '/' && p[1] == '*') {
        psr->style = 96;
        // The token that opens the comment already counts as inside it, so stateIn is raised too
        // and not just stateOut.
        uint16_t inRange = DepthUp(in, 1);
        const char* pClose = strstr(p + 2, "*/");
        psr->stateIn = inRange;
        if (FOnlyBlanksBefore(pchLine, p) || !pClose) {
            psr->pchEnd = p + 2;
            psr->stateOut = inRange;
        } else {
            psr->pchEnd = pClose + 2;
            psr->stateOut = in;
            if (fCmt && FOnlyBlanksFrom(psr->pchEnd))
                psr->style = 78;
        }
        return;
    }
    if (ch == '/' && p[1] == '/') {
        // The tests run from the most specific to the most general, and the first that fits sets
        // the style, so their order matters.
        if (!fCmt) {
            psr->style = 95;
        } else if (p[2] >= '1' && p[2] <= '4' && FBlankCh(p[3])) {
            // "//1 " to "//4 " give styles 74 to 77; "//3 ", for instance, gives 74 + 2 = 76. The
            // blank after the digit is required, so "//10" is an ordinary comment.
            psr->style = 74 + (p[2] - '1');
        } else if (int ir = IRangeStartingAt(&ranges, pchLine, p, static_cast<int>(p - pchLine), rngLine, true);
                   ir >= 0) {
            psr->style = PrangeAt(&ranges, ir)->style;
        } else if (p[2] && (strncmp(p + 3, "TODO:", 5) == 0 || strncmp(p + 3, "BUGBUG:", 7) == 0)) {
            psr->style = 90;
        } else if (!FOnlyBlanksBefore(pchLine, p)) {
            psr->style = 78;
        } else {
            psr->style = 95;
        }
        psr->stateIn = DepthUp(in, 0);
        psr->pchEnd = pEol();
        // The state stays raised for the next line only when this one ends in a backslash.
        // Otherwise stateOut keeps the value it had before the comment.
        if (FLineEndsInBackslash(pchLine))
            psr->stateOut = DepthUp(in, 0);
        return;
    }
    if (ch == '/' && ilangDoc == 13) {
        const char* q = p;
        while (q > pchLine && FBlankCh(q[-1]))
            --q;
        unsigned char chPrev = q > pchLine ? static_cast<unsigned char>(q[-1]) : 0;
        // A slash can open a pattern literal only at the start of the line or after punctuation:
        // in "x = /ab/g" it follows "=", while in "a / b" it follows a name and is an operator.
        // The limit of 128 keeps other bytes from ispunct.
        if (q == pchLine || (chPrev < 128 && ispunct(chPrev))) {
            const char* r = p + 1;
            while (*r && *r != '/') {
                if (*r == '\\' && r[1])
                    ++r;
                ++r;
            }
            // The literal must close on the same line, and at most one letter after it is taken
            // in. Without a closing slash nothing has been stored yet, so the scan falls through
            // and treats the slash as an operator.
            if (*r == '/') {
                ++r;
                if (isalpha(static_cast<unsigned char>(*r)))
                    ++r;
                psr->pchEnd = r;
                psr->style = 5;
                return;
            }
        }
    }
    // An angle-bracketed file name is styled like a string, but only directly after "#include";
    // elsewhere "<" is an operator. Without a ">" the rest of the line is taken.
    if (ch == '<' && FIncludeLineBefore(pchLine, p)) {
        const char* q = strchr(p, '>');
        psr->pchEnd = q ? q + 1 : pEol();
        psr->style = 5;
        return;
    }
    if (ch == '?' && p[1] == '>' && ilangDoc == 20) {
        psr->pchEnd = p + 2;
        psr->style = 3;
        return;
    }
    if (ch == '@' && (ilangDoc == 14 || ilangDoc == 21) && p[1] == '"') {
        // In this form a doubled quote stands for a quote and the backslash is not an escape, so
        // PchAfterQuote would find the wrong end. The result may be the terminator, which must not
        // be stepped over.
        const char* q = PchSkipDoubledQuote(p + 1);
        psr->pchEnd = *q ? q + 1 : q;
        psr->style = 5;
        return;
    }
    {
        const char* pQuote = nullptr;
        if (ch == '"' || ch == '\'')
            pQuote = p;
        else if ((ch == 'L' || ch == 'U' || ch == 'u') && (p[1] == '"' || p[1] == '\''))
            pQuote = p + 1;
        else if (ch == 'u' && p[1] == '8' && (p[2] == '"' || p[2] == '\''))
            pQuote = p + 2;
        if (pQuote) {
            if (pQuote == p + 2)
                psr->pchTok = pQuote;   // the u8 prefix belongs to no token
            psr->style = 5;
            const char* pAfter = PchAfterQuote(pQuote + 1, *pQuote);
            if (pAfter) {
                psr->pchEnd = pAfter;
            } else {
                psr->pchEnd = pEol();
                // The literal is still open at the end of the line, so the range is recorded for
                // the next one, with the index that the range branch uses to choose the closing
                // quote.
                psr->stateIn = psr->stateOut = DepthUp(in, *pQuote == '"' ? 2 : 3);
            }
            return;
        }
    }
    if (ch == '{' || ch == '}') {
        psr->pchEnd = p + 1;
        psr->style = 3;
        return;
    }
    // Followed by a name and a parenthesis, the "~" is part of a destructor's name: "~Foo()" gives
    // the token "~Foo". In "~mask & x" it is an operator by itself.
    if (ch == '~') {
        const char* q = p + 1;
        while (*q && *q != '~' && IsIdentChar(*q))
            ++q;
        const char* r = q;
        while (FBlankCh(*r))
            ++r;
        if (q > p + 1 && *r == '(') {
            psr->pchEnd = q;
        } else {
            psr->pchEnd = p + 1;
            psr->style = 2;
        }
        return;
    }
    if (IsIdentChar(ch)) {
        // For ilang 12 the text in "uuid(...)" is one token styled as a number. Otherwise its
        // hyphens and mixed digits and letters would break it into many pieces. The closing
        // parenthesis is left for the next call.
        if (ilangDoc == 12 && FAfterUuidParen(pchLine, p)) {
            const char* q = strchr(p, ')');
            psr->pchEnd = q ? q : pEol();
            psr->style = 1;
            return;
        }
        const bool fNumber = ch >= '0' && ch <= '9';
        const char* q = p;
        for (;;) {
            if (*q && *q != '~' && IsIdentChar(*q)) {
                ++q;
            } else if (*q == '\'' && fNumber && ilangDoc == 3 && q > p && isalnum(static_cast<unsigned char>(q[1]))) {
                ++q;
            } else {
                break;
            }
        }
        psr->pchEnd = q;
        psr->style = fNumber ? 1 : 0;
        return;
    }
    psr->style = 2;
    psr->pchEnd = PchCTokenEnd(ilangDoc, p, &tokKind, false);
    // Guarantees progress if PchCTokenEnd finds no token at this character.
    if (psr->pchEnd <= p)
        psr->pchEnd = p + 1;
}

// ---- Word tables ----

namespace {

const char* const rgszCBaseTypes[] = {
    "__int64", "_TCHAR", "BYTE", "char", "CHAR", "double", "DWORD", "DWORDLONG", "huge", "int", "INT",
    "int16", "INT16", "INT32", "INT64", "INT8", "LONG", "long", "LONG64", "LONGLONG", "short", "SHORT",
    "signed", "size_t", "TCHAR", "time_t", "UCHAR", "UINT", "uint", "uint16", "UINT16", "UINT32", "UINT64",
    "UINT8", "ULONG", "unsigned", "USHORT", "void", "WCHAR", "WORD",
};
const char* const rgszCsharpAliases[][2] = {
    {"bool", "System.Boolean"}, {"byte", "System.Byte"}, {"sbyte", "System.SByte"}, {"char", "System.Char"},
    {"decimal", "System.Decimal"}, {"double", "System.Double"}, {"float", "System.Single"},
    {"int", "System.Int32"}, {"uint", "System.UInt32"}, {"long", "System.Int64"}, {"ulong", "System.UInt64"},
    {"object", "System.Object"}, {"short", "System.Int16"}, {"ushort", "System.UInt16"},
    {"string", "System.String"},
};

}  // namespace

bool FIsCBaseTypeName(const char* szWord)
{
    // Built on the first call and kept, so the table above may be in any order. The lookup
    // respects case, which is why spellings such as "CHAR" and "char" are both listed. A null word
    // gives false.
    static const std::unordered_set<std::string> set(std::begin(rgszCBaseTypes), std::end(rgszCBaseTypes));
    return szWord && set.count(szWord) != 0;
}

bool FGetCsharpTypeAlias(const char* szWord, char* szOut, int cbOut)
{
    static const std::unordered_map<std::string, const char*> map = [] {
        std::unordered_map<std::string, const char*> m;
        for (const auto& pair : rgszCsharpAliases)
            m.emplace(pair[0], pair[1]);
        return m;
    }();
    if (!szWord)
        return false;
    auto it = map.find(szWord);
    if (it == map.end())
        return false;
    // The output is optional, so a caller may ask only whether the word is an alias. A short
    // buffer gets a cut but terminated name: with room for 8, "string" gives "System.". The result
    // is true even then.
    if (szOut && cbOut > 0)
        snprintf(szOut, static_cast<size_t>(cbOut), "%s", it->second);
    return true;
}

// ---- Parsing ----

namespace {

// "//$cor$", one more character, blanks and "virtual" at the start of the first line.
bool FVirtualMagicComment(Doc* pdoc)
{
    if (!pdoc || pdoc->cln <= 0)
        return false;
    std::string s;
    DocLineText(pdoc, 0, &s);
    const char* p = s.c_str();
    while (FBlankCh(*p))
        ++p;
    // The comparison ignores case, and there must be one more character after the mark, since the
    // next step skips it without looking. "//$cor$: virtual" qualifies.
    if (_strnicmp(p, "//$cor$", 7) != 0 || !p[7])
        return false;
    p += 8;
    while (FBlankCh(*p))
        ++p;
    return _strnicmp(p, "virtual", 7) == 0 && CharClassTok(static_cast<unsigned char>(p[7])) != 1;
}

// A Java document's package named by its folder under the project's source root, or "".
std::string JavaFolderPackage(Doc* pdoc)
{
    if (!pdoc || pdoc->iproj < 0 || !FProjFolderPackages(pdoc->iproj))
        return {};
    char szPath[256], szRoot[256];
    GetDocPath(pdoc, szPath);
    GetProjSourceDir(pdoc->iproj, szRoot);
    char* pSlash = strrchr(szPath, '\\');
    // The file name is cut off at the last backslash so that the folder alone is compared. Without
    // a backslash or a source root no package can be derived.
    if (!pSlash || !szRoot[0])
        return {};
    *pSlash = 0;
    if (!FPathUnderProjRoot(pdoc->iproj, szPath))
        return {};
    // Trailing backslashes are dropped from the root, so "C:\src\" and "C:\src" behave alike.
    size_t cchRoot = strlen(szRoot);
    while (cchRoot > 0 && szRoot[cchRoot - 1] == '\\')
        --cchRoot;
    // The character after the root must be a backslash, or "C:\src2" would pass as a folder under
    // "C:\src". A file directly in the root has no package. For root "C:\src" and folder
    // "C:\src\com\demo" the result is "com.demo".
    if (strlen(szPath) <= cchRoot + 1 || _strnicmp(szPath, szRoot, cchRoot) != 0 || szPath[cchRoot] != '\\')
        return {};
    std::string pkg = szPath + cchRoot + 1;
    for (char& ch : pkg)
        if (ch == '\\')
            ch = '.';
    return pkg;
}

}  // namespace

// Parses the given extent into the symbol table, retries once if the text is too complex, then
// adds the directive symbols. On failure or interruption the table is left empty rather than half
// filled.
bool LangC::ParseFile(Tgl* ptgl, Doc* pdoc, int32_t lnFirst, int ichFirst, int32_t lnLast, int ichLast,
                      bool fInterrupt)
{
    TglBulk bulk;   // sorted once the context is gone
    PAR* ppar = PparNew(pdoc, ptgl, lnFirst, ichFirst, lnLast, ichLast, 0, fInterrupt);
    if (!ppar)
        return false;
    ppar->fDirectiveSymbols = fCPreprocessor != 0;
    const bool fIdl = ppar->ilang == 12;
    const bool fVirtual = FVirtualMagicComment(pdoc);
    if (fVirtual) {
        DocSetVirtualFile(pdoc, true);
        TglEnterVirtual();
    }
    if (fIdl)
        ppar->BeginSkipAttributes();
    // Undoes the setup on each way out, the early returns included. The parse context is freed
    // last because ending the attribute skipping still needs it. The object is declared after bulk
    // and so destroyed before it, which gives the order that bulk requires.
    struct Done {
        PAR* ppar;
        bool fIdl, fVirtual;
        ~Done()
        {
            if (fIdl)
                ppar->EndSkipAttributes();
            if (fVirtual)
                TglLeaveVirtual();
            FreePar(ppar);
        }
    } done{ppar, fIdl, fVirtual};
    bool fPackage = false;
    if (ppar->ilang == 7) {
        std::string pkg = JavaFolderPackage(pdoc);
        // The folder's package is opened as a scope ahead of the parse, so that the file's symbols
        // are entered inside it. The flag remembers that it has to be closed again.
        if (!pkg.empty())
            fPackage = ParPushNewScope(ppar, pkg.c_str(), 28, 0, 0, pdoc);
    }
    unsigned char st[257];
    bool fOk = ParCBlock(ppar, st);
    // The error is recognised by its address, not its text, so the parser must report this very
    // constant for the second pass to happen.
    if (!fOk && ppar->szError == szParseTooComplex) {
        ErcSet(szParseTooComplex);   // the message is the code the wrapper tests
        // The second pass is made only if the inactive preprocessor lines could be marked, since
        // otherwise the parser would meet the same text again. There is no loop: a second failure
        // is final.
        if (fCPreprocessor && FFlushTyping(false) && MarkInactivePreproc(pdoc, fInterrupt)) {
            // Everything the first pass left behind must be reset before parsing again: the
            // context, the position, the counters, the symbols already entered and the error. A
            // symbol left in the table would appear twice.
            ParInit(ppar, pdoc, ptgl);
            ppar->SetPos({lnFirst, ichFirst, pdoc, 0});
            for (intptr_t& w : ppar->rgWork)
                w = 0;   // the first pass's totals and counters
            TglEmpty(ptgl);
            ppar->szError = nullptr;
            // The second pass does not open the package scope again, so it must not be closed at
            // the end either.
            fPackage = false;
            fOk = ParCBlock(ppar, st);
        }
    }
    // Runs after the parse because it looks up the functions just entered to decide where each
    // directive belongs. A negative last line means the end of the document.
    if (fOk && fCPreprocessor)
        fOk = FAddCDirectiveSymbols(ptgl, pdoc, lnFirst, lnLast < 0 ? pdoc->cln - 1 : lnLast, fInterrupt);
    if (!fOk) {
        TglEmpty(ptgl);
        return false;
    }
    if (fPackage)
        ParPopScope(ppar);
    return true;
}

// The type of the symbol in the given row decides how its inside is read: as function locals, as
// the body of a container, or not at all. A null table, a row that yields no entry, or any other
// type gives false with nothing added.
bool LangC::ParseLocals(Tgl* ptgl, int irow, int flag)
{
    Tgle* pe = ptgl ? PtgleAt(ptgl, irow) : nullptr;
    if (!pe)
        return false;
    TglBulk bulk;
    switch (pe->tt) {
    case 0: case 11:
        return ParCFunctionLocals(ptgl->doc, ptgl, irow, flag != 0);
    case 2: case 3: case 10: case 18: case 26: case 39:
        return ParCContainerBody(ptgl->doc, ptgl, irow, flag != 0, nullptr);
    default:
        return false;
    }
}
