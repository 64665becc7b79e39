// The C-family declaration and container readers: small sources against their symbol dumps,
// then the limits and failure paths that a dump cannot show.
#include <gtest/gtest.h>
#include "langfixture.h"
#include "lang/parc.h"
#include "lang/parse.h"
#include <memory>
#include "projfixture.h"
#include "project/project.h"
#include "testutil.h"
#include "shell/config.h"
#include "symbols/tgl.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "testutil.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One entry: "type name", the qualifier "q=", the extent "l.c-l.c", "s" synthetic, "l" local,
// the parameter count "p=" of functions, then the children in braces.
std::string Dump(const Tgl* ptgl, bool fExtents = true)
{
    // An argument that FTglChild rejects gives an empty string, because the guard sits in the loop
    // condition. Callers can therefore pass an entry's child without testing it first.
    std::string s;
    for (int i = 0; FTglChild(ptgl) && i < CTgle(ptgl); ++i) {
        const Tgle* pe = PtgleAt(ptgl, i);
        if (i)
            s += "; ";
        // The name is taken by its length cchName rather than up to a terminator. Character 2
        // separates the parts of a qualified name and is shown as a dot, so std::filesystem
        // appears as "std.filesystem".
        std::string name(pe->rgchName, pe->cchName);
        for (char& ch : name)
            if (ch == 2)
                ch = '.';
        s += std::to_string(pe->tt) + " " + name;
        // An istr of 0xFFFF means the entry has no qualifier. Any other value is looked up in the
        // string table of the list that holds the entry, so ptgl->stl must exist too. Text and
        // value are joined by a colon, as in "q=A:21".
        if (pe->istr != 0xFFFF && ptgl->stl) {
            char sz[256];
            int32_t val;
            GetStlSzAndValue(ptgl->stl, pe->istr, sz, &val);
            s += " q=" + std::string(sz) + ":" + std::to_string(val);
        }
        // Lines and columns count from 0 and the end column is exclusive. The 35 characters of
        // "int A::f(int x) const { return x; }" give 0.0-0.35, and its x, at column 13, gives
        // 13-14.
        if (fExtents)
            s += " " + std::to_string(pe->lnFirst) + "." + std::to_string(pe->ichFirst) + "-" +
                 std::to_string(pe->lnLast) + "." + std::to_string(pe->ichLast);
        if (pe->flags & fTgleHidden)
            s += " s";
        if (pe->flags & fTgleLocal)
            s += " l";
        // For these types parserA holds the parameter count. A list ending in "..." is stored as
        // 255, which is why "void k(int, ...)" dumps as p=255 and not p=1.
        if (pe->tt == 0 || pe->tt == 11 || pe->tt == 13 || pe->tt == 25 || pe->tt == 36)
            s += " p=" + std::to_string(pe->parserA);
        // An empty child list prints nothing, just like a missing one. A test that cares about the
        // difference has to ask FTglChild itself.
        if (FTglChild(pe->child) && CTgle(pe->child))
            s += " {" + Dump(pe->child, fExtents) + "}";
    }
    return s;
}

// Fixture for tests that mostly parse a whole small source and then look at ptgl. The document,
// list and context stay open after Parse, so a test can inspect entries, error text and depth
// before the next Open or Close.
class ParCDecl : public ParCContextTest {
protected:
    // Returns what the statement loop returns: true for a normal end, even when single
    // declarations were given up on the way, and false when the parse stopped. A context that
    // could not be made also counts as false instead of being dereferenced.
    bool Parse(const std::vector<std::string>& lines, int ilang)
    {
        Open(lines, ilang);
        return ppar && ParCBlock(ppar, st);
    }
    void TearDown() override
    {
        // The options outlive a single test. Without this reset, fIgnoreNamespaces set by one test
        // would change how every later test reads its namespaces.
        ParseOpts() = ParsingOptions();
        ParCContextTest::TearDown();
    }
};

// One source and the complete dump expected from it. Entries come in name order, ignoring case,
// not in source order: "enum Color { Red, Green = 2 }" lists Green before Red. A new szDump has to
// be written in that order at each level.
struct Case {
    const char* szWhat;
    int ilang;
    std::vector<std::string> lines;
    const char* szDump;
};

// Sources in C (1), C/C++ (3), Java (7), JavaScript (13) and C# (14) with their whole lists.
const Case rgCases[] = {
    {"member defined outside its class", 3, {"int A::f(int x) const { return x; }"},
     "11 f q=A:21 0.0-0.35 p=1 {52 int 0.0-0.35 s; 32 x 0.13-0.14 l {52 int 0.13-0.14 s l}}"},
    {"pure, defaulted and deleted members", 3,
     {"class C {", "  virtual void g() = 0;", "  C() = default;", "  C(const C&) = delete;", "};"},
     "10 C 0.6-4.1 {36 C 2.2-2.16 p=0; 36 C 3.2-3.23 p=0; 36 g 1.2-1.23 p=0 {52 void 1.2-1.23 s}}"},
    {"function pointer", 3, {"int (*pf)(int);"},
     "5 pf 0.6-0.14"},
    {"local object constructed with arguments", 3, {"void m() {", "  Foo f(1, 2);", "}"},
     "0 m 0.0-2.1 p=0 {5 f 1.6-1.14 l {52 Foo 1.6-1.14 s l}; 52 void 0.0-2.1 s}"},
    {"void and varargs parameter lists", 1, {"void h(void);", "void k(int, ...);"},
     "13 h 0.0-0.13 p=0 {52 void 0.0-0.13 s}; 13 k 1.0-1.17 p=255 {52 void 1.0-1.17 s}"},
    {"function template with a body", 3, {"template <class T> T max(T a, T b) { return a; }"},
     "25 max 0.0-0.48 p=2 {32 a 0.27-0.28 l {52 T 0.27-0.28 s l}; 32 b 0.32-0.33 l {52 T 0.32-0.33 s l}; "
     "52 T 0.0-0.48 s; 41 T 0.16-0.17 l}"},
    {"function template without a body", 3, {"template <class T> T max(T a, T b);"},
     "13 max 0.0-0.35 p=2 {32 a 0.27-0.28 l {52 T 0.27-0.28 s l}; 32 b 0.32-0.33 l {52 T 0.32-0.33 s l}; "
     "52 T 0.0-0.35 s; 41 T 0.16-0.17 l}"},
    {"auto with its initializer", 3, {"auto x = make();"},
     "5 x 0.5-0.15 {52 {auto} 0.5-0.15 s {8 make 0.5-0.15 s}}"},
    {"call at file level in JavaScript", 13, {"foo();", "function g(a) { return a; }"},
     "0 g 1.0-1.27 p=1 {32 a 1.11-1.12 l}"},
    {"structure with declarators", 1, {"struct S { int a; } s1, s2;"},
     "2 S 0.7-0.19 {17 a 0.15-0.16}; 5 s1 0.20-0.22 {22 S 0.7-0.19 s}; 5 s2 0.24-0.26 {22 S 0.7-0.19 s}"},
    {"typedef of an anonymous structure", 1, {"typedef struct { int x; } T;"},
     "4 T 0.0-0.27 {22 {anonT} 0.8-0.25 s}; 2 {anonT} 0.8-0.25 s {17 x 0.21-0.22}"},
    {"C++ enumeration in both lists", 3, {"enum Color { Red, Green = 2 };"},
     "7 Color 0.5-0.29 {12 Green 0.18-0.23 s; 12 Red 0.13-0.16 s}; 12 Green 0.18-0.23; 12 Red 0.13-0.16"},
    {"qualified class with a template base", 3, {"class A::B : public Base<int> { };"},
     "10 B q=A:21 0.6-0.33 {23 Base 0.20-0.24 {41 int 0.24-0.29 s}}"},
    {"namespace alias", 3, {"namespace fs = std::filesystem;"},
     "54 fs 0.10-0.12 {55 std.filesystem 0.15-0.30}"},
    {"C# generic class with where", 14, {"class Foo<T> where T : IBar { }"},
     "26 Foo 0.6-0.31 {41 T 0.10-0.11 l}"},
    {"using declarations", 3, {"using namespace std;", "using V = vector<int>;", "using std::swap;"},
     "42 std 0.16-0.19; 54 swap 2.11-2.15 {55 std.swap 2.6-2.15}; 4 V 1.6-1.9 {52 vector<int> 1.6-1.9 s}"},
    {"nested C structure moves to the file level", 1, {"struct O { struct I { int y; } i; int z; };"},
     "2 I 0.18-0.30 {17 y 0.26-0.27}; 2 O 0.7-0.42 {17 i 0.31-0.32 {22 I 0.18-0.30 s}; 17 z 0.38-0.39}"},
    {"destructor and operators", 3,
     {"class D {", "  ~D();", "  bool operator==(const D& o) const;", "  operator int() const;", "};", "D::~D() { }"},
     "10 D 0.6-4.1 {36 operator== 2.2-2.36 p=1 {52 bool 2.2-2.36 s; "
     "32 o 2.27-2.28 l {52 D 2.27-2.28 s l}}; 36 operator_int 3.2-3.23 p=0; 36 ~D 1.2-1.7 p=0}; "
     "11 ~D q=D:21 5.0-5.11 p=0"},
    {"class template with a default argument", 3, {"template <typename T, int N = 5> struct Arr { T a[N]; };"},
     "26 Arr 0.0-0.55 {17 a 0.48-0.52; 41 N 0.26-0.31 l; 41 T 0.19-0.20 l}"},
    {"Java class with bases and members", 7,
     {"public class Foo extends Bar implements Baz {", "  private int n;", "  public void bar(int x) { int y; }", "}"},
     "10 Foo 0.13-3.1 {23 Bar 0.25-0.29; 11 bar 2.9-2.35 p=1 {52 void 2.9-2.35 s; "
     "32 x 2.22-2.23 l {52 int 2.22-2.23 s l}; 5 y 2.31-2.32 l}; 23 Baz 0.40-0.44; 17 n 1.14-1.15}"},
    {"C# property then a method", 14, {"class P {", "  public int X { get; set; }", "  public void M() { }", "}"},
     "10 P 0.6-3.1 {11 M 2.9-2.21 p=0 {52 void 2.9-2.21 s}; 44 X 1.13-1.16 {5 value 1.15-1.15 {52 int 1.15-1.15 s}}}"},
    {"typedef of a function pointer and an external", 1,
     {"typedef int (*cmp)(const void*, const void*);", "extern int g;"}, "4 cmp 0.0-0.44; 53 g 1.11-1.12"},
    {"C# enumeration and using alias", 14, {"using IO = System.IO;", "enum Color : byte { Red, Green = 2 }"},
     "7 Color 1.5-1.36 {12 Green 1.25-1.30; 12 Red 1.20-1.23}; 54 IO 0.6-0.10 {55 System.IO 0.11-0.20}"},
    {"Java enumeration with constants and members", 7, {"enum Op { ADD(1), SUB(2); int code; }"},
     "7 Op 0.5-0.37 {12 ADD 0.10-0.13; 17 code 0.30-0.34; 12 SUB 0.18-0.21}"},
    {"function-try-block", 3, {"void t() try { int a; } catch (...) { int b; }"},
     "0 t 0.0-0.46 p=0 {5 a 0.19-0.20 l; 5 b 0.42-0.43 l; 52 void 0.0-0.46 s}"},
    {"Java anonymous class in an argument", 7,
     {"class M {", "  void f() { run(new Runnable() { public void go() { } }); }", "}"},
     "10 M 0.6-2.1 {11 f 1.2-1.60 p=0 {52 void 1.2-1.60 s; "
     "10 {anon_class_1} 1.17-1.56 s l {11 go 1.41-1.54 l p=0 {52 void 1.41-1.54 s l}}}}"},
    {"inline namespace keeps its contents", 3, {"inline namespace v1 { void inner(); }", "int after;"},
     "5 after 1.4-1.9; 29 v1 0.17-0.37 {13 inner 0.22-0.35 p=0 {52 void 0.22-0.35 s}}"},
    {"PHP closure with a return type inside a method", 20,
     {"class K {", "  function a() { $f = function () use ($x): int { return $x; }; }", "  function b() { }", "}"},
     "10 K 0.6-3.1 {11 a 1.11-1.65 p=0 {5 $f 1.17-1.20; 58 {anon_function_2} 1.31-1.62 s {59 $x 1.39-1.41}}; "
     "11 b 2.11-2.18 p=0}"},
    {"C# method after a nested class", 14, {"class O {", "  class N { }", "  void M() { }", "}"},
     "10 O 0.6-3.1 {11 M 2.2-2.14 p=0 {52 void 2.2-2.14 s}; 10 N 1.8-1.13}"},
    {"members and variables followed by attribute macros", 3,
     {"class DB {", " private:", "  int n_ GUARDED_BY(mu_);", "  VersionSet* const versions_ GUARDED_BY(mutex_);",
      "  MemTable* imm_ GUARDED_BY(mutex_);  // compacted", "  void f() EXCLUSIVE_LOCKS_REQUIRED(mu_);",
      "  std::atomic<bool> has_imm_;", "  int a_ GUARDED_BY(m), b_;", "  static Status DUMP(int x);", "};",
      "int g ATTR(x) = 2;"},
     "10 DB 0.6-9.1 {17 a_ 7.6-7.22; 17 b_ 7.24-7.26; 36 DUMP 8.9-8.28 p=1 {52 Status 8.9-8.28 s; "
     "32 x 8.25-8.26 l {52 int 8.25-8.26 s l}}; 36 f 5.2-5.41 p=0 {52 void 5.2-5.41 s}; 17 has_imm_ 6.20-6.28; "
     "17 imm_ 4.12-4.35; 17 n_ 2.6-2.24; 17 versions_ 3.20-3.48}; 5 g 10.4-10.17"},
    {"C structure member followed by an attribute macro", 1, {"struct S { int n ALIGNED(8); char c; };"},
     "2 S 0.7-0.38 {17 c 0.34-0.35; 17 n 0.15-0.27}"},
    {"Java method with a throws clause", 7, {"class T {", "  void r() throws IOException, Bad { }", "}"},
     "10 T 0.6-2.1 {11 r 1.2-1.38 p=0 {52 void 1.2-1.38 s}}"},
};

TEST_F(ParCDecl, SourcesGiveTheirSymbolDumps)
{
    // Setting PARCDUMP in the environment prints the actual dump of each case, which is the
    // quickest way to get the text for a new case or to compare a changed one.
    const bool fPrint = getenv("PARCDUMP") != nullptr;
    for (const Case& c : rgCases) {
        SCOPED_TRACE(c.szWhat);
        // An EXPECT, not an ASSERT: after a failed parse the dump is still compared, so the report
        // shows how far the reading got, and the remaining cases still run.
        EXPECT_TRUE(Parse(c.lines, c.ilang)) << (ppar && ppar->szError ? ppar->szError : "");
        std::string s = Dump(ptgl);
        if (fPrint)
            printf("%s\n  %s\n", c.szWhat, s.c_str());
        EXPECT_EQ(s, c.szDump);
        Close();
    }
}

// An anonymous namespace is named after the document's path: relative to its project's source
// root inside a project, the full path cut to 69 characters outside one.
TEST_F(ParCDecl, AnonymousNamespaceIsNamedAfterThePath)
{
    TempDir dir;
    // The 3 given to the project is the number doc->iproj is set to below; the two have to agree
    // for the document to count as part of it.
    auto proj = std::make_unique<TestProject>(dir.Path(), "C:\\work\\proj", 3);
    ASSERT_TRUE(proj->FOk());
    Open({"namespace { int x; }"}, 3);
    // The path and project are set after Open but before ParCBlock, since the name is built while
    // the namespace is being read.
    ASSERT_TRUE(FDocSetPath(doc.get(), "C:\\work\\proj\\src\\a.cpp"));
    doc->iproj = 3;
    EXPECT_TRUE(ParCBlock(ppar, st));
    // Relative to C:\work\proj the path is src\a.cpp, and its backslash and dot become
    // underscores. Two entries share the name: a synthetic one of type 42, the type "using
    // namespace" gives, with no width at the "{", and the namespace itself.
    EXPECT_EQ(Dump(ptgl), "42 anon_src_a_cpp 0.10-0.10 s; 29 anon_src_a_cpp 0.10-0.20 {5 x 0.16-0.17}");
    // The document lets go of its project before the project is destroyed, so it is not left with
    // the number of one that is gone.
    doc->iproj = -1;
    proj.reset();

    std::string path = "C:\\" + std::string(80, 'd') + "\\b.cpp";
    Open({"namespace { }"}, 3);
    ASSERT_TRUE(FDocSetPath(doc.get(), path.c_str()));
    EXPECT_TRUE(ParCBlock(ppar, st));
    // The path is 89 characters long. Its first 69 are "C:\" and 66 of the 80 d's; colon and
    // backslash turn into underscores, giving "C__" and 66 d's.
    std::string name = "anon_C__" + std::string(66, 'd');
    EXPECT_EQ(Dump(ptgl, false), "42 " + name + " s; 29 " + name);
}

TEST_F(ParCDecl, IgnoredNamespacesAreRecordedWithoutAScope)
{
    ParseOpts().fIgnoreNamespaces = 1;
    EXPECT_TRUE(Parse({"namespace N { void f(); }"}, 3));
    // f stands beside N instead of inside it, and N covers just the 11 characters of "namespace
    // N", not its braces.
    EXPECT_EQ(Dump(ptgl), "13 f 0.14-0.23 p=0 {52 void 0.14-0.23 s}; 29 N 0.0-0.11");
}

// A body that never closes ends at the line after its "{"; what follows is read at file level.
TEST_F(ParCDecl, UnclosedBodyEndsOnTheNextLineAndParsingGoesOn)
{
    std::vector<std::string> lines(10000, "  x = 1;");
    lines[0] = "void f() {";
    lines[9999] = "int last;";
    EXPECT_TRUE(Parse(lines, 3));
    int i;
    // The index is only meaningful when the name was found, hence the ASSERT before each PtgleAt.
    ASSERT_TRUE(FTglFindName(ptgl, "f", 0, &i));
    EXPECT_EQ(PtgleAt(ptgl, i)->lnLast, 1);
    EXPECT_EQ(PtgleAt(ptgl, i)->ichLast, 0);
    ASSERT_TRUE(FTglFindName(ptgl, "last", 0, &i));
    // Finding "last" on the final line shows that reading went on through all the lines after the
    // abandoned body.
    EXPECT_EQ(PtgleAt(ptgl, i)->lnFirst, 9999);
}

TEST_F(ParCDecl, FailedDeclaratorListRemovesWhatItAdded)
{
    // The stray ")" after b spoils the whole list, so a, which was well formed, must go as well.
    // The parse itself still succeeds and goes on to c.
    EXPECT_TRUE(Parse({"int a, b);", "int c;"}, 1));
    EXPECT_EQ(Dump(ptgl, false), "5 c");
}

// Branch points, gotos and lines read go into the entry as one word; a nested function's counts
// do not leak into the function around it.
TEST_F(ParCDecl, MetricsAreStoredAsTheCompactWordAndRestored)
{
    EXPECT_TRUE(Parse({"function outer() {", "  goto a;", "  function inner() { goto b; goto c; goto e; }",
                       "  goto d;", "}"},
                      13));
    int i;
    ASSERT_TRUE(FTglFindName(ptgl, "outer", 0, &i));
    Tgle* pe = PtgleAt(ptgl, i);
    // Bits 10 to 15 hold the goto count. outer has two of its own, a and d; if the three inside
    // inner leaked out, this would read 5.
    EXPECT_EQ((pe->metrics[0] >> 10) & 0x3F, 2u);
    EXPECT_EQ(pe->metrics[0] >> 16, 4u);   // the body's lines after its "{"
    Tgl* ptglOuter = pe->child;
    ASSERT_TRUE(FTglChild(ptglOuter));
    // inner is found in outer's child list, not at file level. The index variable is reused, so
    // the entry has to be fetched again.
    ASSERT_TRUE(FTglFindName(ptglOuter, "inner", 0, &i));
    pe = PtgleAt(ptglOuter, i);
    EXPECT_EQ((pe->metrics[0] >> 10) & 0x3F, 3u);
    EXPECT_TRUE(pe->flags & fTgleLocal);
}

// The lines-read count of a C function is every line of its body that is not blank, from its
// "{" to its "}", whatever the body opens with.
TEST_F(ParCDecl, LinesReadCountEveryLineOfTheBody)
{
    struct LinesCase {
        const char* szWhat;
        std::vector<std::string> lines;
        const char* szName;
        uint32_t cln;
    };
    const LinesCase rgLines[] = {
        {"plain statements", {"int f(int x)", "{", "  int y;", "  y = x;", "  return y;", "}"}, "f", 5},
        {"a union declared first",
         {"float h(int x)", "{", "  union", "  {", "    float f;", "    int i;", "  } swap;", "",
          "  swap.i = x;", "  return swap.f;", "}"},
         "h", 9},
        {"a structure declared first",
         {"int g(void) {", "  struct s { int a; int b; } v;", "  v.a = 1;", "  v.b = 2;", "  return v.a;",
          "}"},
         "g", 6},
    };
    for (const LinesCase& c : rgLines) {
        SCOPED_TRACE(c.szWhat);
        ASSERT_TRUE(Parse(c.lines, 1));
        int i;
        ASSERT_TRUE(FTglFindName(ptgl, c.szName, 0, &i));
        EXPECT_EQ(PtgleAt(ptgl, i)->metrics[0] >> 16, c.cln);
        Close();
    }
}

// A member parse that fails leaves the container recorded with its members not yet read; the
// language reads them later.
TEST_F(ParCDecl, ContainerWhoseMembersFailedStaysAndParsesLater)
{
    // 1002 semicolons on one line are more than the statement loop accepts, so the failure happens
    // inside the member list, after S has been recorded and "int a" read.
    EXPECT_FALSE(Parse({"struct S {", "  int a;", std::string(1002, ';'), "};"}, 3));
    int i;
    ASSERT_TRUE(FTglFindName(ptgl, "S", 0, &i));
    // A child that is no list marks the members as not yet read, which differs from an empty list.
    // The partly read members must not remain, or they would pass for the full set.
    EXPECT_FALSE(FTglChild(PtgleAt(ptgl, i)->child));

    EXPECT_TRUE(Parse({"struct S {", "  int a;", "  void f(int b) { int c; }", "};"}, 3));
    ASSERT_TRUE(FTglFindName(ptgl, "S", 0, &i));
    std::string members = Dump(PtgleAt(ptgl, i)->child);
    Tgl* ptglOld = PtgleAt(ptgl, i)->child;
    // This puts the entry back into the not-yet-read state. The pointer is cleared before the list
    // is detached and freed, so the entry does not refer to released memory.
    PtgleAt(ptgl, i)->child = nullptr;
    TglDetach(ptglOld);
    FreeTgl(ptglOld);
    ASSERT_TRUE(PlangInSlot(3)->ParseLocals(ptgl, i, 0));
    EXPECT_EQ(Dump(PtgleAt(ptgl, i)->child), members);
    // Guards the comparison above, which two empty dumps would also satisfy.
    EXPECT_NE(members.find("11 f"), std::string::npos);
    // A function's locals the same way.
    Tgl* ptglMembers = PtgleAt(ptgl, i)->child;
    int j;
    ASSERT_TRUE(FTglFindName(ptglMembers, "f", 0, &j));
    std::string locals = Dump(PtgleAt(ptglMembers, j)->child);
    // Here the existing list is left in place. Reading the locals over it must neither double them
    // nor lose any.
    ASSERT_TRUE(PlangInSlot(3)->ParseLocals(ptglMembers, j, 0));
    EXPECT_EQ(Dump(PtgleAt(ptglMembers, j)->child), locals);
    EXPECT_NE(locals.find("32 b"), std::string::npos);
    EXPECT_NE(locals.find("5 c"), std::string::npos);
}

// Every child list points back at its entry, so that rows found by id stay right.
void CheckTree(Tgl* ptgl, int depth)
{
    // depth is the level of ptgl itself, 0 for the document's list, so lists directly below it
    // must carry 1.
    for (int i = 0; i < CTgle(ptgl); ++i) {
        Tgle* pe = PtgleAt(ptgl, i);
        if (!FTglChild(pe->child))
            continue;
        EXPECT_EQ(pe->child->parent, ptgl);
        EXPECT_EQ(pe->child->idParent, pe->id);
        EXPECT_EQ(pe->child->depth, depth + 1);
        CheckTree(pe->child, depth + 1);
    }
}

// Random declaration fragments in five languages: every parse ends, leaves the depth where it
// started, keeps a consistent tree and leaks nothing; reading the locals of every function and
// container again ends too.
TEST_F(ParCDecl, RandomDeclarationFragmentsKeepTheTreeConsistent)
{
    static const char* const rgszFrag[] = {
        "class", "struct S", "union {", "enum E {", "A,", "B = 2", "}", "{", ";", "template <class T>", "typedef",
        "namespace N", "namespace {", "using namespace std;", "using X =", "int", "f(", ")", "(", "*pf", "const",
        "= 0", "= default", "::", "A::", "operator", "<", ">", "...", ",", "x", "\"s", ": public B<int>", "where T :",
        "extends", "function", "=> x", "var", "auto y =", "get; set;", "[", "]", "~D()", "#if 0", "goto g;",
        "g(new R() {"};
    // A fixed seed gives the same documents on each run, so the iDoc printed with a failure is
    // enough to find its source again.
    uint32_t seed = 4242;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator like this one repeat in short cycles, so they are shifted
        // out before the remainder is taken.
        return (seed >> 8) % n;
    };
    static const int rgLang[] = {1, 3, 7, 13, 14};
    for (int iDoc = 0; iDoc < 200; ++iDoc) {
        std::vector<std::string> lines;
        int cln = 1 + static_cast<int>(rnd(60));
        for (int i = 0; i < cln; ++i) {
            std::string line;
            for (int k = static_cast<int>(rnd(6)); k >= 0; --k)
                line += std::string(rgszFrag[rnd(std::size(rgszFrag))]) + " ";
            lines.push_back(line);
        }
        // The languages take turns, 40 documents each.
        const int ilang = rgLang[iDoc % 5];
        Open(lines, ilang);
        bool fOk = ParCBlock(ppar, st);
        if (fOk)
            EXPECT_EQ(ppar->depth, 0) << iDoc;
        else
            EXPECT_NE(ppar->szError, nullptr) << iDoc;
        // Checked once for the parse alone and again after the locals are read, so a broken link
        // can be pinned on one of the two.
        CheckTree(ptgl, 0);
        for (int i = 0; i < CTgle(ptgl); ++i) {
            int tt = PtgleAt(ptgl, i)->tt;
            // Function types 0 and 11 and container types, among them structure 2, class 10 and
            // class template 26. Only entries of the document's own list are read again, and the
            // result is ignored because damaged bodies may well fail.
            if (tt == 0 || tt == 11 || tt == 2 || tt == 3 || tt == 10 || tt == 26)
                PlangInSlot(ilang)->ParseLocals(ptgl, i, 0);
        }
        CheckTree(ptgl, 0);
        ErcClear();
    }
}

// A failure at any allocation of a parse leaves no half-made tree and leaks nothing.
TEST_F(ParCDecl, AnAllocationFailureAnywhereLeavesAConsistentList)
{
    // The source mixes nested scopes, a template base, parameters, locals, an anonymous structure
    // and a qualified member, so that failures land in many different readers.
    const std::vector<std::string> lines = {
        "namespace N {", "template <class T> class A : public B<T> {", "  int a, b;", "  void f(int x) { int y; }",
        "};", "}", "typedef struct { int q; } Q;", "enum E { R, G };", "int A::g(char* p) const { return 0; }"};
    // Each pass moves the failing allocation one further on. A high n may lie beyond the last
    // allocation of the parse, which then simply succeeds.
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        Open(lines, 3);
        // Armed after Open, so that the document, list and context exist and the failure falls
        // within the parse.
        SetHeapFailCountdown(n, 1);
        // The result is not tested, as both outcomes are legitimate here; what counts is the state
        // of the tree afterwards.
        ParCBlock(ppar, st);
        // Switched off before the clean-up and the tree check, which must not run into a failure
        // meant for the parse.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        CheckTree(ptgl, 0);
        Close();
    }
}

}  // namespace
