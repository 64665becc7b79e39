// Condition sets against a plain model: random set and remove sequences, the XML form read
// back, and damaged XML (cut at every length, every byte changed) that must leave a sorted,
// consistent set.
#include <gtest/gtest.h>
#include "lang/cond.h"
#include "langfixture.h"
#include "toolbox/erc.h"
#include "toolbox/heap.h"
#include "toolbox/stl.h"
#include "toolbox/stlmult.h"
#include "toolbox/strings.h"
#include "toolbox/xmldoc.h"
#include "toolbox/xmlfile.h"
#include "testutil.h"
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

// Uses the comparison the library itself offers for names, so that the model and the set agree on
// which names are equal and how they sort. The names are first cut to fit the 256-byte buffers it
// works on.
int CompareNames(const std::string& a, const std::string& b)
{
    unsigned char sta[256], stb[256];
    StCutFromSz(a.c_str(), sta);
    StCutFromSz(b.c_str(), stb);
    return CompareNameStCase(sta, stb);
}

// std::map takes two keys as the same when neither sorts before the other, so names that compare
// equal share one model entry.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareNames(a, b) < 0; }
};

using Model = std::map<std::string, std::string, NameLess>;

// Sorted without two equal names, each kind from its value text.
void ExpectConsistent(const CondSet& cs, const std::string& where)
{
    // A set without a list passes, as there is nothing in it to be out of order.
    for (int i = 0; cs.stl && i < cs.stl->count; ++i) {
        char szName[256], szValue[256];
        int32_t kind = -1;
        GetSzPairFromStl(cs.stl, i, szName, &kind, szValue, nullptr);
        EXPECT_EQ(kind, CondKindOfValue(szValue)) << where << " " << szName;
        if (i > 0) {
            char szPrev[256];
            GetSzPairFromStl(cs.stl, i - 1, szPrev, nullptr, szValue, nullptr);
            // Strictly less, so this one check between neighbours covers both the sort order and
            // the absence of equal names over the whole list.
            EXPECT_LT(CompareNames(szPrev, szName), 0) << where << ": " << CondText(cs);
        }
    }
}

// The count and the lookup of each model name together show that the set holds nothing besides the
// model's names. A failed ASSERT returns only from this helper, and the calling test goes on.
void ExpectMatchesModel(const CondSet& cs, const Model& m, const std::string& where)
{
    ExpectConsistent(cs, where);
    ASSERT_NE(cs.stl, nullptr);
    ASSERT_EQ(cs.stl->count, static_cast<int>(m.size())) << where << ": " << CondText(cs);
    for (const auto& [name, value] : m) {
        char sz[256];
        bool fFound = FCondValue(cs.stl, name.c_str(), sz);
        // For the name "0" only its presence is checked, not the value text that the lookup gives.
        if (name == "0") {
            EXPECT_TRUE(fFound);
            continue;
        }
        // An entry with an empty value is stored and counted, yet the lookup reports it as not
        // found.
        EXPECT_EQ(fFound, !value.empty()) << where << " " << name;
        if (fFound) {
            EXPECT_EQ(std::string(sz), value) << where << " " << name;
        }
    }
}

// The names are close to one another (by case, prefix or digits) to strain the sort order. NEVER,
// BOGUS and 1 are also starting entries, so random steps replace and remove those too. "0" is not
// in the list and therefore stays in the set throughout.
const char* const rgszName[] = {"A", "a", "AB", "B", "_B", "X1", "X10", "X2", "zz", "NEVER", "BOGUS", "1", "9"};
const char* const rgszValue[] = {"0", "1", "-1", "2", "", "0x10", "yes", "-10"};

class CondModelTest : public HeapStateTest {};

TEST_F(CondModelTest, RandomSetAndRemoveFollowTheModelAndRoundTrip)
{
    // The fixed seed repeats the same sequence in every run, so the round and step named in a
    // failure can be reached again.
    std::mt19937 rng(105);
    for (int round = 0; round < 40; ++round) {
        CondSet cs = {};
        ASSERT_TRUE(FInitCondSet(&cs, true));
        // These are the entries that FInitCondSet makes when its second argument is true.
        Model m = {{"BOGUS", "0"}, {"NEVER", "0"}, {"0", "0"}, {"1", "1"}};
        for (int op = 0; op < 60; ++op) {
            std::string name = rgszName[rng() % std::size(rgszName)];
            // About one step in four removes a name, which may not be in the set at that moment;
            // such a removal must change nothing.
            if (rng() % 4 == 0) {
                RemoveCondition(&cs, name.c_str());
                m.erase(name);
            } else {
                std::string value = rgszValue[rng() % std::size(rgszValue)];
                ASSERT_TRUE(FSetCondition(&cs, name.c_str(), value.c_str()));
                // Assigning through an equal key would keep the spelling already in the map.
                // Erasing first makes the model take the name as it was just written.
                m.erase(name);
                m[name] = value;
            }
            ExpectMatchesModel(cs, m, "round " + std::to_string(round) + " op " + std::to_string(op));
        }
        // The same definitions made in another order give the same snapshot.
        CondSet cs2 = {};
        ASSERT_TRUE(FInitCondSet(&cs2, false));
        // The second set starts empty and gets all its entries, the starting ones included, from
        // the model in reverse order. Equal snapshots then show that the order of definition
        // leaves no trace.
        for (auto it = m.rbegin(); it != m.rend(); ++it)
            ASSERT_TRUE(FSetCondition(&cs2, it->first.c_str(), it->second.c_str()));
        uint32_t rg1[8], rg2[8];
        GetCondSnapshot(&cs, rg1);
        GetCondSnapshot(&cs2, rg2);
        EXPECT_EQ(memcmp(rg1, rg2, sizeof(rg1)), 0) << round;
        // And the XML form reads back the same set.
        XmlNode* proot = XmlNode::Create("Root");
        WriteParseConditionsXml(&cs, proot);
        CondSet cs3 = {};
        ASSERT_TRUE(FInitCondSet(&cs3, false));
        // With false as the last argument the entries read replace those in the set. The text
        // comparison after it covers names, values and their order.
        ASSERT_TRUE(FReadParseConditionsXml(&cs3, proot, false));
        EXPECT_EQ(CondText(cs3), CondText(cs)) << round;
        proot->Delete();
        ClearCondSet(&cs);
        ClearCondSet(&cs2);
        ClearCondSet(&cs3);
    }
}

// A name given twice in the file (edited by hand) must not leave two entries: a later change
// of that name would replace one and leave the other to be found.
TEST_F(CondModelTest, ANameDefinedTwiceInTheXmlKeepsOneEntry)
{
    const char* szXml =
        "<Root><ParseConditions><Defines><define id=\"X\" value=\"1\"/><define id=\"Y\" value=\"2\"/>"
        "<define id=\"X\" value=\"0\"/></Defines></ParseConditions></Root>";
    XmlNode* proot = XmlParseText(szXml, "");
    ASSERT_NE(proot, nullptr);
    // Without merging, the starting entries give way to those in the file; with merging, both are
    // kept. In both cases the later value of X, 0, wins over the earlier 1.
    for (bool fMerge : {false, true}) {
        CondSet cs = {};
        ASSERT_TRUE(FInitCondSet(&cs, true));
        ASSERT_TRUE(FReadParseConditionsXml(&cs, proot, fMerge));
        Model m = {{"X", "0"}, {"Y", "2"}};
        if (fMerge)
            m.insert({{"BOGUS", "0"}, {"NEVER", "0"}, {"0", "0"}, {"1", "1"}});
        ExpectMatchesModel(cs, m, fMerge ? "merged" : "replaced");
        ASSERT_TRUE(FSetCondition(&cs, "X", "5"));
        char sz[256];
        ASSERT_TRUE(FCondValue(cs.stl, "X", sz));
        EXPECT_STREQ(sz, "5");
        // A second X left in the list would show up here, because removing one entry would let the
        // lookup find the other.
        RemoveCondition(&cs, "X");
        EXPECT_FALSE(FCondValue(cs.stl, "X", sz));
        ClearCondSet(&cs);
    }
    proot->Delete();
}

TEST_F(CondModelTest, DamagedXmlLeavesASortedConsistentSet)
{
    std::string xml = "<Root><ParseConditions><Defines>";
    // A appears twice and B has an empty value, so the undamaged text already holds two special
    // cases.
    const char* const rgszDef[][2] = {{"_DEBUG", "1"}, {"NEG", "-1"}, {"A", "0"}, {"B", ""}, {"A", "7"}, {"WIN32", "2"}};
    for (const auto& d : rgszDef)
        xml += std::string("<define id=\"") + d[0] + "\" value=\"" + d[1] + "\"/>";
    xml += "</Defines></ParseConditions></Root>";
    std::mt19937 rng(3);
    auto tryText = [&](const std::string& text, const std::string& where) {
        // Damaged text may give no tree at all. The error it raises is cleared so that it does not
        // carry over to the next text.
        XmlNode* proot = XmlParseText(text.c_str(), "");
        ErcClear();
        CondSet cs = {};
        ASSERT_TRUE(FInitCondSet(&cs, true));
        if (proot) {
            // The result is ignored because a refusal is as good as a partial read: the set must
            // be consistent after either. Merging or replacing is picked at random.
            FReadParseConditionsXml(&cs, proot, (rng() & 1) != 0);
            proot->Delete();
        }
        ExpectConsistent(cs, where);
        ClearCondSet(&cs);
    };
    // Runs from the empty text up to and including the whole one.
    for (size_t cch = 0; cch <= xml.size(); ++cch)
        tryText(xml.substr(0, cch), "cut " + std::to_string(cch));
    for (size_t i = 0; i < xml.size(); ++i) {
        std::string s = xml;
        // The literal has ten characters, so index 10 picks its terminating zero, which ends the
        // text early once it is passed as a C string. The other choices are mostly XML syntax,
        // with a control character and a lone UTF-8 lead byte.
        s[i] = "\"<>/= _A\x01\xC3"[rng() % 11];
        tryText(s, "byte " + std::to_string(i));
    }
}

TEST_F(CondModelTest, EveryAllocationFailureKeepsTheSetWhole)
{
    // Each n starts from a new set and moves the point where allocations begin to fail, so that
    // the failure lands on different steps of the two changes.
    for (int n = 0; n < 40; ++n) {
        CondSet cs = {};
        ASSERT_TRUE(FInitCondSet(&cs, true));
        ASSERT_TRUE(FSetCondition(&cs, "A", "1"));
        std::string before = CondText(cs);
        SetHeapFailCountdown(n, 1000000);
        bool fSet = FSetCondition(&cs, "B", "2");
        bool fRepl = FSetCondition(&cs, "A", "0");
        // Failures are switched off before the checks, which build strings and call the library
        // themselves.
        SetHeapFailCountdown(0, 0);
        ErcClear();
        FHeapReserve();
        ExpectConsistent(cs, std::to_string(n));
        char sz[256];
        // The return value must tell the truth: B is found exactly when adding it was reported as
        // done.
        EXPECT_EQ(FCondValue(cs.stl, "B", sz), fSet) << n;
        ASSERT_TRUE(FCondValue(cs.stl, "A", sz)) << n;   // a failed replacement keeps the old entry
        EXPECT_STREQ(sz, fRepl ? "0" : "1") << n;
        ClearCondSet(&cs);
    }
}

}  // namespace
