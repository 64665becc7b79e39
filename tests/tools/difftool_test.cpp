// The line-difference tool through its whole run: formats, options, errors, and round trips of the
// printed diff on random line files.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "tools/diff/difftool.h"

namespace {

struct RunResult {
    int         rc;   // DiffToolMain's exit code
    std::string out;  // what it wrote to standard output
    std::string err;  // what it wrote to standard error
};

class DiffTool : public ::testing::Test {
protected:
    std::wstring dir;  // a private folder for the files of one test, with a trailing backslash

    void SetUp() override {
        wchar_t wzTemp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, wzTemp), 0u);
        dir = std::wstring(wzTemp) + L"cordiff_test_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(dir.c_str(), nullptr);
    }
    void TearDown() override {
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW((dir + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                ::DeleteFileW((dir + fd.cFileName).c_str());
            while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(dir.c_str());
    }

    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = dir + name;
        FILE* pf = _wfopen(path.c_str(), L"wb");
        EXPECT_NE(pf, nullptr);
        if (pf) {
            fwrite(bytes.data(), 1, bytes.size(), pf);
            fclose(pf);
        }
        return path;
    }

    static std::string ReadBack(FILE* pf) {
        std::string s;
        fflush(pf);
        rewind(pf);
        char rgb[4096];
        size_t cb;
        while ((cb = fread(rgb, 1, sizeof rgb, pf)) > 0)
            s.append(rgb, cb);
        fclose(pf);
        return s;
    }

    // Runs the tool on a command line (program name left out) with both streams caught in files.
    RunResult RunTool(std::vector<std::wstring> args) {
        args.insert(args.begin(), L"cordiff.exe");
        std::vector<wchar_t*> argv;
        for (std::wstring& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        FILE* pfOut = _wfopen((dir + L"out.bin").c_str(), L"w+b");
        FILE* pfErr = _wfopen((dir + L"err.bin").c_str(), L"w+b");
        if (!pfOut || !pfErr) {
            ADD_FAILURE() << "cannot make the output files";
            return {};
        }
        RunResult res;
        res.rc = DiffToolMain((int)args.size(), argv.data(), pfOut, pfErr);
        res.out = ReadBack(pfOut);
        res.err = ReadBack(pfErr);
        return res;
    }

    RunResult Compare(const std::string& a, const std::string& b, std::vector<std::wstring> options = {}) {
        options.push_back(Write(L"a.txt", a));
        options.push_back(Write(L"b.txt", b));
        return RunTool(options);
    }
};

const char szUsage[] = "usage: diff.exe [-i] [-b] [-B] [-n] <filename 1> <filename 2>\n\t-i: ignore case\n"
                       "\t-b: ignore amount of whitespace\n\t-B: ignore blank lines\n\t-n: ignore line endings\n";

TEST_F(DiffTool, CommandsAndLines) {
    using S = std::string;
    struct Case {
        S                         a, b;
        std::vector<std::wstring> options;
        S                         out;
    };
    const Case cases[] = {
        {"a\nb\nc\n", "a\nb\nc\n", {}, ""},
        {"", "", {}, ""},
        {"a\nb\nc\nd\n", "a\nb\nX\nd\n", {}, "3c3\n< c\n---\n> X\n"},
        {"a\nb\nc\nd\n", "a\nb\nX\nd\n", {L"-C"}, "3c3\n"},
        {"a\nb\n", "x\ny\na\nb\n", {}, "0a1,2\n> x\n> y\n"},
        {"a\nb\n", "a\nb\nc\n", {}, "2a3\n> c\n"},
        {"a\nb\nc\nd\n", "a\nd\n", {}, "2,3d1\n< b\n< c\n"},
        {"a\nb\n", "b\n", {}, "1d0\n< a\n"},
        {"a\nb\nc\nd\ne\n", "a\nX\ne\n", {}, "2,4c2\n< b\n< c\n< d\n---\n> X\n"},
        {"a\nb\nc\n", "", {L"-C"}, "1,3d0\n"},
        {"", "a\nb\n", {L"-C"}, "0a1,2\n"},
        {"a\nb\nc\nd\ne\nf\n", "a\nB\nc\nd\nE\nE2\nf\n", {L"-C"}, "2c2\n5c5,6\n"},
        // A last line without a line end is marked, as patch expects; the commands are the same either way.
        {"a\nb", "a\nc\n", {}, "2c2\n< b\n\\ No newline at end of file\n---\n> c\n"},
        {"a\n", "a\nz", {}, "1a2\n> z\n\\ No newline at end of file\n"},
        {"a\nb", "a\nb\n", {L"-C"}, "2c2\n"},
        // Line ends: CR LF, LF, a lone CR and none are all different lines unless -n.
        {"a\r\nb\r\nc", "a\nb\nc\n", {L"-n"}, ""},
        {"a\rb\n", "a\nb\n", {L"-n"}, ""},
        {"a\r\nb\n", "a\nb\n", {}, "1c1\n< a\r\n---\n> a\n"},
        {"a\r\nx\n", "a\ny\n", {L"-n", L"-C"}, "2c2\n"},
        // Case.
        {"Hello World\n", "hELLO wORLD\n", {L"-i"}, ""},
        {"Hello\n", "hello\n", {L"-C"}, "1c1\n"},
        {"Hello\r\n", "hELLO\n", {L"-i", L"-n"}, ""},
        {"Hello\r\n", "hELLO\n", {L"-i", L"-C"}, "1c1\n"},
        // Blank runs: -b collapses each run to one blank (leading and trailing ones too) and prints the result.
        {"a  \tb\n", "a b\n", {L"-b"}, ""},
        {"\t a\n", " a\n", {L"-b"}, ""},
        {"  x\n", "x\n", {L"-b", L"-C"}, "1c1\n"},
        {"x \n", "x\n", {L"-b", L"-C"}, "1c1\n"},
        {"k\nx   y\t\n", "k\nz\n", {L"-b"}, "2c2\n< x y \n---\n> z\n"},
        // A NUL byte is part of the line, after a blank run too.
        {S("a \0b\n", 5), "a b\n", {L"-b"}, S("1c1\n< a \0b\n---\n> a b\n", 21)},
        {S("a \t\0b\n", 6), S("a \0b\n", 5), {L"-b"}, ""},
        {S("a\0x\n", 4), S("a\0y\n", 4), {}, S("1c1\n< a\0x\n---\n> a\0y\n", 20)},
        // -B is accepted and changes nothing; options may repeat.
        {"a\n\nb\n", "a\nb\n", {L"-B"}, "2d1\n< \n"},
        {"a\nb\n", "a\nc\n", {L"-C", L"-C", L"-B", L"-B"}, "2c2\n"},
    };
    for (const Case& c : cases) {
        const RunResult res = Compare(c.a, c.b, c.options);
        EXPECT_EQ(res.rc, 0) << c.a << " / " << c.b;
        EXPECT_EQ(res.out, c.out) << c.a << " / " << c.b;
        EXPECT_EQ(res.err, "") << c.a << " / " << c.b;
    }
}

TEST_F(DiffTool, UsageAndErrors) {
    const std::wstring a = Write(L"a.txt", "a\n"), b = Write(L"b.txt", "b\n");
    const std::vector<std::vector<std::wstring>> usages = {
        {}, {a}, {L"-x", a, b}, {L"-I", a, b}, {L"-b", L"--", a, b}, {L"-bn", a, b}, {L"", a, b},
    };
    for (const auto& args : usages) {
        const RunResult res = RunTool(args);
        EXPECT_EQ(res.rc, -1);
        ASSERT_EQ(res.out.rfind("diff utility", 0), 0u) << res.out;
        const size_t ichNl = res.out.find('\n');
        EXPECT_EQ(res.out.substr(ichNl + 1), szUsage);
    }

    // Missing files, named in UTF-8; nothing is printed on standard output.
    RunResult res = RunTool({dir + L"missing-\u00e9\u65e5.txt", b});
    EXPECT_EQ(res.rc, -1);
    EXPECT_EQ(res.out, "");
    EXPECT_NE(res.err.find("Could not open file "), std::string::npos);
    EXPECT_NE(res.err.find("missing-\xc3\xa9\xe6\x97\xa5.txt"), std::string::npos) << res.err;
    EXPECT_EQ(res.err.back(), 't');  // no line end after the name
    res = RunTool({a, dir + L"nope.txt"});
    EXPECT_EQ(res.rc, -1);
    EXPECT_NE(res.err.find("nope.txt"), std::string::npos);

    // A file with a name outside ASCII opens.
    res = RunTool({Write(L"d\u00e4t\u00e4-\u65e5\u672c.txt", "a\nx\n"), a});
    EXPECT_EQ(res.rc, 0);
    EXPECT_EQ(res.out, "2d1\n< x\n");
}

TEST_F(DiffTool, LineLengthLimit) {
    // The buffer holds 4096 bytes with the NUL: 4095 bytes of line and line end fit, 4096 do not.
    const std::string msg = "Line in file exceeded maximum length 4096\n";
    struct Case {
        std::string line;
        bool        fFits;
    };
    const Case cases[] = {
        {std::string(4094, 'x') + "\n", true},
        {std::string(4095, 'x') + "\n", false},
        {std::string(4093, 'x') + "\r\n", true},
        {std::string(4094, 'x') + "\r\n", false},
        {std::string(4095, 'x'), true},
        {std::string(4096, 'x'), false},
    };
    for (const Case& c : cases) {
        for (bool fInA : {true, false}) {
            const std::string other = "short\n";
            const RunResult res = Compare(fInA ? "a\n" + c.line : other, fInA ? other : "a\n" + c.line);
            EXPECT_EQ(res.rc, c.fFits ? 0 : -1) << c.line.size();
            EXPECT_EQ(res.err, c.fFits ? "" : msg) << c.line.size();
            if (!c.fFits) {
                EXPECT_EQ(res.out, "");
            }
        }
    }
    // Collapsing cannot rescue a line that is too long as read: the files are read raw first.
    const RunResult res = Compare(std::string(5000, ' ') + "\n", " \n", {L"-b"});
    EXPECT_EQ(res.rc, -1);
    EXPECT_EQ(res.err, msg);
}

TEST_F(DiffTool, Trace) {
    const RunResult res = Compare("a\nb\n", "a\nc\n", {L"-D"});
    EXPECT_EQ(res.rc, 0);
    const std::string& out = res.out;
    EXPECT_NE(out.find("a.txt: 0:a\n"), std::string::npos) << out;
    EXPECT_NE(out.find("b.txt: 1:c\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ncompute...\n mat: a=0:b=0    offset in a: 0 len: 1\n"
                       "-del a=1:b=1    offset in a: 1 len: 1\n+ins a=2:b=1    offset in b: 1 len: 1\n"
                       "\n\nanalyze...\n mat: lnA=0 lnB=0  (0,0) (0,0)\nmerg: lnA=0 lnB=0  (1,1) (1,1)\n"
                       " now: lnA=0 lnB=0\n2c2\n< b\n---\n> c\n"),
              std::string::npos)
        << out;
}

// Applies a normal diff to the lines of A; false when the diff does not fit A.
bool FApplyNormalDiff(const std::vector<std::string>& linesA, const std::string& diff, std::vector<std::string>* plinesB) {
    std::vector<std::string> rows;
    for (size_t ich = 0; ich < diff.size();) {
        const size_t ichNl = diff.find('\n', ich);
        const size_t ichEnd = ichNl == std::string::npos ? diff.size() : ichNl + 1;
        rows.push_back(diff.substr(ich, ichEnd - ich));
        ich = ichEnd;
    }
    plinesB->clear();
    size_t iA = 0;
    for (size_t irow = 0; irow < rows.size();) {
        int a1, a2, b1, b2;
        char op;
        const std::string& cmd = rows[irow++];
        if (sscanf(cmd.c_str(), "%d,%d%c%d,%d", &a1, &a2, &op, &b1, &b2) == 5) {
        } else if (sscanf(cmd.c_str(), "%d,%d%c%d", &a1, &a2, &op, &b1) == 4) {
            b2 = b1;
        } else if (sscanf(cmd.c_str(), "%d%c%d,%d", &a1, &op, &b1, &b2) == 4) {
            a2 = a1;
        } else if (sscanf(cmd.c_str(), "%d%c%d", &a1, &op, &b1) == 3) {
            a2 = a1;
            b2 = b1;
        } else {
            return false;
        }
        const size_t iKeepTo = op == 'a' ? (size_t)a1 : (size_t)a1 - 1;  // A lines before the change
        if (iKeepTo < iA || iKeepTo > linesA.size())
            return false;
        while (iA < iKeepTo)
            plinesB->push_back(linesA[iA++]);
        auto TakeLine = [&](const char* szPrefix, std::string* pline) {
            if (irow >= rows.size() || rows[irow].compare(0, 2, szPrefix) != 0)
                return false;
            *pline = rows[irow++].substr(2);
            if (irow < rows.size() && rows[irow] == "\\ No newline at end of file\n") {
                pline->pop_back();
                ++irow;
            }
            return true;
        };
        std::string line;
        if (op != 'a') {
            for (int i = a1; i <= a2; ++i)
                if (!TakeLine("< ", &line) || iA >= linesA.size() || line != linesA[iA++])
                    return false;
        }
        if (op == 'c' && (irow >= rows.size() || rows[irow++] != "---\n"))
            return false;
        if (op != 'd') {
            for (int i = b1; i <= b2; ++i) {
                if (!TakeLine("> ", &line))
                    return false;
                plinesB->push_back(line);
            }
        }
    }
    while (iA < linesA.size())
        plinesB->push_back(linesA[iA++]);
    return true;
}

int DistanceByLcs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return (int)(a.size() + b.size()) - 2 * lcs[a.size()][b.size()];
}

TEST_F(DiffTool, PrintedDiffTurnsAIntoBWithFewestLines) {
    std::mt19937 rng(99);
    const char* rgszWords[] = {"alpha\n", "beta\n", "gamma\n", "{\n", "}\n", "\n", "delta\n"};
    for (int iter = 0; iter < 150; ++iter) {
        std::vector<std::string> linesA, linesB;
        for (int i = rng() % 40; i > 0; --i)
            linesA.push_back(rgszWords[rng() % 7]);
        linesB = linesA;
        for (int e = rng() % 8; e > 0; --e) {
            const size_t pos = linesB.empty() ? 0 : rng() % (linesB.size() + 1);
            if (rng() % 2 && pos < linesB.size())
                linesB.erase(linesB.begin() + pos);
            else
                linesB.insert(linesB.begin() + pos, rng() % 3 ? rgszWords[rng() % 7] : "new " + std::to_string(e) + "\n");
        }
        // Now and then a last line without a line end, on either side.
        if (iter % 5 == 1 && !linesA.empty())
            linesA.back().pop_back();
        if (iter % 7 == 2 && !linesB.empty())
            linesB.back().pop_back();
        std::string a, b;
        for (const std::string& l : linesA)
            a += l;
        for (const std::string& l : linesB)
            b += l;
        // Split as the tool does: an empty "line" left by a dropped line end merges into nothing.
        auto Split = [](const std::string& s) {
            std::vector<std::string> lines;
            for (size_t ich = 0; ich < s.size();) {
                const size_t ichNl = s.find('\n', ich);
                const size_t ichEnd = ichNl == std::string::npos ? s.size() : ichNl + 1;
                lines.push_back(s.substr(ich, ichEnd - ich));
                ich = ichEnd;
            }
            return lines;
        };
        const RunResult res = Compare(a, b);
        ASSERT_EQ(res.rc, 0);
        std::vector<std::string> linesOut;
        ASSERT_TRUE(FApplyNormalDiff(Split(a), res.out, &linesOut)) << a << "---\n" << b << "---\n" << res.out;
        std::string bOut;
        for (const std::string& l : linesOut)
            bOut += l;
        EXPECT_EQ(bOut, b) << res.out;
        int cChanged = 0;
        for (const std::string& row : Split(res.out))
            cChanged += row[0] == '<' || row[0] == '>';
        EXPECT_EQ(cChanged, DistanceByLcs(Split(a), Split(b))) << res.out;
    }
}

}  // namespace

// Lines read back as a plain splitter cuts them, over several read-ahead buffers: CR, LF and
// CR LF ends (a CR LF may straddle two buffers), NUL bytes, long lines and a last line without
// an end, with and without -b.
TEST_F(DiffTool, ReadLinesMatchAPlainSplitter) {
    std::mt19937 rng(21);
    std::string bytes;
    while (bytes.size() < 300000) {
        const int cch = (int)(rng() % 7 == 0 ? rng() % 4000 : rng() % 60);
        for (int i = 0; i < cch; ++i)
            bytes += "ab  \t\0xyz"[rng() % 9];
        bytes += rng() % 3 == 0 ? "\r\n" : rng() % 2 ? "\n" : "\r";
    }
    bytes += "tail";
    for (size_t ib = 65535; ib + 1 < bytes.size(); ib += 65536) {
        bytes[ib] = '\r';   // a CR LF across each buffer edge
        bytes[ib + 1] = '\n';
    }
    const std::wstring path = Write(L"lines.txt", bytes);
    for (bool fSpace : {false, true}) {
        std::vector<std::string> model;
        std::string line;
        for (size_t i = 0; i < bytes.size(); ++i) {
            char ch = bytes[i];
            if (fSpace && (ch == ' ' || ch == '\t')) {
                while (i + 1 < bytes.size() && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t'))
                    ++i;
                ch = ' ';
            }
            line += ch;
            if (ch == '\n' || ch == '\r') {
                if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    line += bytes[++i];
                model.push_back(line);
                line.clear();
            }
        }
        model.push_back(line);
        DiffOptions opt = {};
        opt.fIgnoreSpace = fSpace;
        int32_t cLines = 0;
        char** rgsz = RgszReadFileLines(path.c_str(), &cLines, 2, &opt);
        ASSERT_NE(rgsz, nullptr);
        ASSERT_EQ(cLines, (int32_t)model.size());
        for (int32_t i = 0; i < cLines; ++i)
            ASSERT_EQ(std::string(rgsz[i], CbDiffLine(rgsz[i])), model[i]) << "line " << i << " -b " << fSpace;
        FreeDiffLines(rgsz);
    }
}

namespace {

TEST(DiffLines, LinesThatCompareEqualHashAlike) {
    // Lines near the edges of a-z and of seven-bit bytes, in mixed case and with every kind of line end,
    // longer and shorter than the hash's eight-byte steps.
    std::mt19937 rng(5);
    const char rgchAlphabet[] = "aAzZmM`@{[ \t\x80\xe1\xfa\xc1" "0";
    std::vector<std::string> lines;
    for (int iBase = 0; iBase < 60; ++iBase) {
        std::string base(rng() % 30, 'a');
        for (char& ch : base)
            ch = rgchAlphabet[rng() % (sizeof rgchAlphabet - 1)];
        for (int iVariant = 0; iVariant < 5; ++iVariant) {
            std::string line = base;
            for (char& ch : line)
                if (rng() % 2 && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
                    ch ^= 0x20;
            const char* rgszEnd[] = {"", "\n", "\r\n", "\r"};
            lines.push_back(line + rgszEnd[rng() % 4]);
        }
    }
    DiffLineBlock* pblk = nullptr;
    std::vector<const char*> rgsz;
    for (const std::string& line : lines)
        rgsz.push_back(SzNewDiffLine(&pblk, line.data(), (int32_t)line.size()));
    for (int grf = 0; grf < 4; ++grf) {
        DiffOptions opt = {};
        opt.fIgnoreCase = (grf & 1) != 0;
        opt.fIgnoreEol = (grf & 2) != 0;
        int cEqualNotSame = 0;
        for (size_t i = 0; i < rgsz.size(); ++i) {
            ASSERT_NE(rgsz[i], nullptr);
            for (size_t j = i + 1; j < rgsz.size(); ++j) {
                if (DiffCompareLines(rgsz[i], rgsz[j], &opt) != 0)
                    continue;
                EXPECT_EQ(DiffHashLine(rgsz[i], &opt), DiffHashLine(rgsz[j], &opt)) << lines[i] << "|" << lines[j];
                cEqualNotSame += lines[i] != lines[j];
            }
        }
        if (grf) {
            EXPECT_GT(cEqualNotSame, 50) << "options " << grf;
        }
    }
    while (pblk) {
        DiffLineBlock* pblkNext = pblk->next;
        free(pblk);
        pblk = pblkNext;
    }
}

TEST(DiffLines, EveryByteOfALineReachesItsHash) {
    // Lines that differ in one byte must not share a hash as a rule: equal hashes cost a compare
    // each time the classes are numbered, and fixed-width records differ only in a few bytes.
    // Every length over three eight-byte steps, every position, a few replacement bytes.
    const DiffOptions rgopt[] = {{}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}};
    DiffLineBlock* pblk = nullptr;
    for (const DiffOptions& opt : rgopt) {
        for (int32_t cch = 1; cch <= 24; ++cch) {
            std::string line(cch, 'k');
            for (int32_t ich = 0; ich < cch; ++ich)
                line[ich] = (char)('0' + (ich * 7) % 10);
            const char* sz = SzNewDiffLine(&pblk, line.data(), cch);
            for (int32_t ich = 0; ich < cch; ++ich) {
                for (char ch : {'#', '9', 'Q', '\xe9'}) {
                    std::string other = line;
                    other[ich] = other[ich] == ch ? '.' : ch;
                    const char* szOther = SzNewDiffLine(&pblk, other.data(), cch);
                    ASSERT_TRUE(sz && szOther);
                    ASSERT_NE(DiffCompareLines(sz, szOther, const_cast<DiffOptions*>(&opt)), 0);
                    if (DiffHashLine(sz, const_cast<DiffOptions*>(&opt)) ==
                        DiffHashLine(szOther, const_cast<DiffOptions*>(&opt))) {
                        ADD_FAILURE() << "length " << cch << ", byte " << ich << " to " << ch;
                    }
                }
            }
        }
    }
    while (pblk) {
        DiffLineBlock* pblkNext = pblk->next;
        free(pblk);
        pblk = pblkNext;
    }
}

}  // namespace

// A file named like a device ("nul.c", "aux.h", "COM¹.c") is read as the file: the tool opens the
// literal form of its full path, the name trimmed as the system trims any ("nul." is "nul"), or a
// literal path as typed; "\\.\NUL", a literal path off any drive and a character device
// ("Z:\dev\null") are no files to read.
TEST_F(DiffTool, FilesNamedLikeDevicesAreReadAsFiles) {
    const struct {
        std::wstring typed;
        const wchar_t* wzOnDisk;
    } cases[] = {
        {dir + L"nul.c", L"nul.c"},        {dir + L"aux.h", L"aux.h"},      {dir + L"com1.txt", L"com1.txt"},
        {dir + L"COM\u00b9.c", L"COM\u00b9.c"}, {dir + L"nul.", L"nul"},        {dir + L"con ", L"con"},
        {L"\\\\?\\" + dir + L"prn.h", L"prn.h"},
    };
    for (const auto& c : cases) {
        const std::wstring literal = L"\\\\?\\" + dir + c.wzOnDisk;
        FILE* pf = _wfopen(literal.c_str(), L"wb");
        ASSERT_NE(pf, nullptr);
        fputs("one\ntwo\n", pf);
        fclose(pf);
        DiffOptions opt = {};
        int32_t cLines = 0;
        char** rgsz = RgszReadFileLines(c.typed.c_str(), &cLines, 2, &opt);
        ASSERT_NE(rgsz, nullptr) << c.wzOnDisk;
        ASSERT_EQ(cLines, 2);
        EXPECT_EQ(std::string(rgsz[0], CbDiffLine(rgsz[0])), "one\n");
        EXPECT_EQ(std::string(rgsz[1], CbDiffLine(rgsz[1])), "two\n");
        FreeDiffLines(rgsz);
        ::DeleteFileW(literal.c_str());
    }
    FILE* pfErr = g_diffcon.pfErr;
    g_diffcon.pfErr = tmpfile();
    for (const wchar_t* wz : {L"\\\\.\\NUL", L"//./COM1", L"\\\\?\\GLOBALROOT\\Device\\Null", L"Z:\\dev\\null"}) {
        DiffOptions opt = {};
        int32_t cLines = 0;
        EXPECT_EQ(RgszReadFileLines(wz, &cLines, 2, &opt), nullptr);
    }
    fclose(g_diffcon.pfErr);
    g_diffcon.pfErr = pfErr;
}
