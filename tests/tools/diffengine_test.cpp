// The difference engine: shortest scripts against a plain LCS table, script shape, limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/diff/diffengine.h"

namespace {

// Elements are the characters of a string.
const void* ElemOfString(const void* pv, int32_t i, void*) {
    return static_cast<const std::string*>(pv)->data() + i;
}
int CompareChars(const void* pa, const void* pb, void*) {
    return *static_cast<const char*>(pa) - *static_cast<const char*>(pb);
}
uint32_t HashChar(const void* pv, void*) {
    return (uint8_t) * static_cast<const char*>(pv) * 2654435761u;
}

// Edit distance (deletes + inserts) from the O(NM) longest common subsequence table.
int DistanceByLcs(const std::string& a, const std::string& b) {
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return (int)(a.size() + b.size()) - 2 * lcs[a.size()][b.size()];
}

// Runs the engine over whole strings; with fHash the class numbering path is taken.
int RunEngine(const std::string& a, const std::string& b, bool fHash, DiffScript* pscript, int32_t dmax = 0) {
    return DiffShortestEdit(&a, 0, (int32_t)a.size(), &b, 0, (int32_t)b.size(), ElemOfString, CompareChars,
                            fHash ? HashChar : nullptr, nullptr, dmax, pscript);
}

// Checks that the script walks both ranges in order, that matches really match, and returns
// the distance the script spells out (-1 when it is malformed).
int DistanceOfScript(const std::string& a, int32_t offA, int32_t cA, const std::string& b, int32_t offB,
                     int32_t cB, const DiffScript& script) {
    int32_t ia = offA, ib = offB;
    int dist = 0;
    uint16_t opPrev = 0;
    for (int32_t i = 0; i < script.count; ++i) {
        const DiffEdit& e = script.rgedit[i];
        if (e.length < 1 || e.op == opPrev)
            return -1;
        opPrev = e.op;
        switch (e.op) {
        case diffeMatch:
            if (e.offset != ia)
                return -1;
            for (int32_t k = 0; k < e.length; ++k)
                if (a[ia + k] != b[ib + k])
                    return -1;
            ia += e.length;
            ib += e.length;
            break;
        case diffeDelete:
            if (e.offset != ia)
                return -1;
            ia += e.length;
            dist += e.length;
            break;
        case diffeInsert:
            if (e.offset != ib)
                return -1;
            ib += e.length;
            dist += e.length;
            break;
        default:
            return -1;
        }
    }
    return ia == offA + cA && ib == offB + cB ? dist : -1;
}

std::string ScriptText(const DiffScript& script) {
    std::string s;
    for (int32_t i = 0; i < script.count; ++i) {
        const DiffEdit& e = script.rgedit[i];
        s += (e.op == diffeMatch ? "=" : e.op == diffeDelete ? "-" : "+") + std::to_string(e.offset) + ":" +
             std::to_string(e.length) + " ";
    }
    return s;
}

TEST(DiffEngine, RandomPairsAreMinimal) {
    std::mt19937 rng(20240601);
    for (int iter = 0; iter < 3000; ++iter) {
        const int cAlpha = 2 + iter % 4;
        auto RandomString = [&](int cMax) {
            std::string s(rng() % (cMax + 1), 'a');
            for (char& ch : s)
                ch = (char)('a' + rng() % cAlpha);
            return s;
        };
        const std::string a = RandomString(iter % 3 == 0 ? 8 : 30);
        // B is either unrelated or A with a few random edits, so both near and far pairs occur.
        std::string b = a;
        if (iter % 2) {
            b = RandomString(30);
        } else {
            for (int e = rng() % 6; e > 0; --e) {
                const size_t pos = b.empty() ? 0 : rng() % (b.size() + 1);
                if (rng() % 2 && pos < b.size())
                    b.erase(pos, 1 + rng() % 3);
                else
                    b.insert(pos, std::string(1 + rng() % 3, (char)('a' + rng() % cAlpha)));
            }
        }
        const int distRef = DistanceByLcs(a, b);
        for (bool fHash : {false, true}) {
            DiffScript script = {};
            const int dist = RunEngine(a, b, fHash, &script);
            EXPECT_EQ(dist, distRef) << a << " / " << b << " hash " << fHash;
            EXPECT_EQ(DistanceOfScript(a, 0, (int32_t)a.size(), b, 0, (int32_t)b.size(), script), dist)
                << a << " / " << b << " hash " << fHash << ": " << ScriptText(script);
            FreeDiffScript(&script);
        }
    }
}

TEST(DiffEngine, ScriptsOfKnownPairs) {
    struct Case {
        const char* a;
        const char* b;
        int         dist;
        const char* script;  // "" when several shortest scripts exist: only the distance is checked
    };
    const Case cases[] = {
        {"", "", 0, ""},
        {"", "abc", 3, "+0:3 "},
        {"abc", "", 3, "-0:3 "},
        {"abc", "abc", 0, "=0:3 "},
        {"abc", "abd", 2, "=0:2 -2:1 +2:1 "},
        {"xabc", "abc", 1, "-0:1 =1:3 "},
        {"abc", "abcxy", 2, "=0:3 +3:2 "},
        {"abcd", "axyd", 4, "=0:1 -1:2 +1:2 =3:1 "},
        {"abcabba", "cbabac", 5, nullptr},  // the example of Myers' paper
        {"aaaa", "bbbb", 8, "-0:4 +0:4 "},
        {"abab", "baba", 2, nullptr},
    };
    for (const Case& c : cases) {
        for (bool fHash : {false, true}) {
            DiffScript script = {};
            EXPECT_EQ(RunEngine(c.a, c.b, fHash, &script), c.dist) << c.a << " / " << c.b;
            if (c.script) {
                EXPECT_EQ(ScriptText(script), c.script) << c.a << " / " << c.b;
            }
            FreeDiffScript(&script);
        }
    }
}

TEST(DiffEngine, OffsetsLimitAndAppending) {
    // Sub-ranges: the offsets of the edits are absolute indexes.
    const std::string a = "..abcd..", b = "#axyd#";
    DiffScript script = {};
    ASSERT_EQ(DiffShortestEdit(&a, 2, 4, &b, 1, 4, ElemOfString, CompareChars, HashChar, nullptr, 0, &script), 4);
    EXPECT_EQ(ScriptText(script), "=2:1 -3:2 +2:2 =5:1 ");
    EXPECT_EQ(DistanceOfScript(a, 2, 4, b, 1, 4, script), 4);

    // Over the limit: failure, and the script keeps only what it had.
    for (bool fHash : {false, true}) {
        EXPECT_EQ(RunEngine("abcdefgh", "abXdeYgZh", fHash, &script, 4), -1);
        EXPECT_EQ(script.count, 4);
        EXPECT_EQ(RunEngine("abcdefghij", "xyzabcdefghij", fHash, &script, 2), -1);  // over the limit in a base case
        EXPECT_EQ(script.count, 4);
        EXPECT_EQ(RunEngine("abcdefgh", "abXdeYgZh", fHash, &script, 5), 5);
        EXPECT_EQ(script.count, 4 + 9);  // =ab -c +X =de -f +Y =g +Z =h
        script.count = 4;
    }
    FreeDiffScript(&script);
    EXPECT_EQ(script.rgedit, nullptr);
    EXPECT_EQ(script.count, 0);
}

TEST(DiffEngine, LongSequencesWithManyEdits) {
    // Deep recursion and the set-aside path: a long sequence over a small alphabet with scattered edits,
    // plus runs of characters that only one side has.
    std::mt19937 rng(7);
    std::string a(60000, 'a');
    for (char& ch : a)
        ch = (char)('a' + rng() % 8);
    std::string b = a;
    int cEdits = 0;
    for (int e = 0; e < 3000; ++e) {
        const size_t pos = rng() % b.size();
        if (e % 3 == 0) {
            b.erase(pos, 1);
            cEdits += 1;
        } else if (e % 3 == 1) {
            b.insert(pos, 2, (char)('a' + rng() % 8));
            cEdits += 2;
        } else {
            b[pos] = 'Z';  // a character A never has
            cEdits += 2;
        }
    }
    for (bool fHash : {false, true}) {
        DiffScript script = {};
        const int dist = RunEngine(a, b, fHash, &script);
        EXPECT_GT(dist, 0);
        EXPECT_LE(dist, cEdits);
        EXPECT_EQ(DistanceOfScript(a, 0, (int32_t)a.size(), b, 0, (int32_t)b.size(), script), dist);
        FreeDiffScript(&script);
    }
    // Both paths must agree on the distance, whatever script each picks.
    DiffScript s1 = {}, s2 = {};
    EXPECT_EQ(RunEngine(a, b, false, &s1), RunEngine(a, b, true, &s2));
    FreeDiffScript(&s1);
    FreeDiffScript(&s2);
}

TEST(DiffEngine, ThreadsFindTheSameScript) {
    // Large enough for the search to hand a front to a second thread and to split its halves; both
    // parities of the length difference, as they choose which front tests for the overlap.
    std::mt19937 rng(99);
    auto RandomString = [&](size_t cch) {
        std::string s(cch, 'a');
        for (char& ch : s)
            ch = (char)('a' + rng() % 4);
        return s;
    };
    for (int iCase = 0; iCase < 4; ++iCase) {
        const std::string a = RandomString(12000);
        std::string b;
        if (iCase < 2) {
            b = RandomString(12000 + iCase);
        } else {
            b = a;  // A with a third of its characters replaced, and one more at the end for odd cases
            for (char& ch : b)
                if (rng() % 3 == 0)
                    ch = (char)('a' + rng() % 4);
            if (iCase == 3)
                b += 'a';
        }
        DiffSetThreadLimit(1);
        DiffScript scriptOne = {};
        const int dist = RunEngine(a, b, true, &scriptOne);
        ASSERT_GT(dist, 4000) << iCase;
        ASSERT_EQ(DistanceOfScript(a, 0, (int32_t)a.size(), b, 0, (int32_t)b.size(), scriptOne), dist);
        const std::string textOne = ScriptText(scriptOne);
        for (int cThreads : {2, 3, 4}) {
            DiffSetThreadLimit(cThreads);
            DiffScript script = {};
            EXPECT_EQ(RunEngine(a, b, true, &script), dist) << iCase << " threads " << cThreads;
            EXPECT_TRUE(ScriptText(script) == textOne) << iCase << " threads " << cThreads;
            FreeDiffScript(&script);
        }
        // The limit is met or missed the same way on two threads.
        DiffSetThreadLimit(2);
        DiffScript script = {};
        EXPECT_EQ(RunEngine(a, b, true, &script, dist - 1), -1) << iCase;
        EXPECT_EQ(script.count, 0);
        EXPECT_EQ(RunEngine(a, b, true, &script, dist), dist) << iCase;
        EXPECT_TRUE(ScriptText(script) == textOne) << iCase;
        FreeDiffScript(&script);
        FreeDiffScript(&scriptOne);
    }
    DiffSetThreadLimit(0);
}

TEST(DiffEngine, TwoThreadsMeetWhereTheFrontsEnd) {
    // B is A less D characters (or the other way round), so the distance is D and the fronts of the
    // middle snake meet on the last diagonal of one and the first of the other. Over a run of
    // lengths that diagonal falls on every place of the overlap test's blocks, including the end
    // of the step's last group of four.
    struct Case {
        int32_t cDeleted;  // D
        bool    fInsert;   // B is the longer one
    };
    const Case rgcase[] = {{4101, false}, {4101, true}};
    for (const Case& c : rgcase) {
        for (int32_t cB = 4092; cB < 4102; ++cB) {
            std::mt19937 rng(cB * 7 + c.cDeleted);
            const int32_t cA = cB + c.cDeleted;
            std::string a(cA, 'a');
            for (char& ch : a)
                ch = (char)('a' + rng() % 2);
            std::vector<bool> rgfDeleted(cA, false);
            rgfDeleted[0] = rgfDeleted[cA - 1] = true;
            for (int32_t cMarked = 2; cMarked < c.cDeleted;) {
                const int32_t i = (int32_t)(rng() % cA);
                cMarked += !rgfDeleted[i];
                rgfDeleted[i] = true;
            }
            std::string b;
            for (int32_t i = 0; i < cA; ++i)
                if (!rgfDeleted[i])
                    b += a[i];
            if (c.fInsert)
                std::swap(a, b);
            std::string textOne;
            for (int cThreads : {1, 2}) {
                DiffSetThreadLimit(cThreads);
                DiffScript script = {};
                EXPECT_EQ(RunEngine(a, b, true, &script), c.cDeleted)
                    << c.cDeleted << (c.fInsert ? " inserted" : " deleted") << " at " << cB << ", threads " << cThreads;
                if (cThreads == 1)
                    textOne = ScriptText(script);
                else
                    EXPECT_TRUE(ScriptText(script) == textOne) << c.cDeleted << " at " << cB;
                FreeDiffScript(&script);
            }
        }
    }
    DiffSetThreadLimit(0);
}

}  // namespace
