// The brief line reader: names and numbers of good lines, every kind of bad line, the
// line pattern's number count, and mutated lines that must never do more than read
// or refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "game/animation/BriefAnimation.h"
#include "game/animation/BriefLine.h"

namespace tap::game {
namespace {

struct Good {
    std::string line;
    std::string name;
    std::vector<float> args;
};

TEST(BriefLine, GoodLinesGiveTheirNameAndNumbersInOrder) {
    const float tiny = 1e-40f;  // a float's subnormal: still read, not zero
    const std::vector<Good> cases = {
        {"Move 1 2 3 0.5", "Move", {1, 2, 3, 0.5f}},
        {"Startani 0", "Startani", {0}},
        {"MoveY 4 1 7", "MoveY", {4, 1, 7}},  // more numbers than the command uses
        {"Wait 2", "Wait", {2}},               // not a command: reads, does nothing later
        {"Move+ -1 +2 .5 3.", "Move+", {-1, 2, 0.5f, 3}},
        {"Rot 1e3 2E-2 -1.5e+1 007", "Rot", {1000, 0.02f, -15, 7}},
        {"Tp -0 0.000 00", "Tp", {-0.f, 0, 0}},
        {"Scale 3.4028234e38 1", "Scale", {std::numeric_limits<float>::max(), 1}},
        {"ScaX 1e-40 1e-50 -1e-999", "ScaX", {tiny, 0, -0.f}},  // too small for a float: zero
        {"5", "5", {5}},                                         // no space: all name, and its number
        {"移动 1 2", "移动", {1, 2}},                              // any name reads; it plays nothing
        {"move 1", "move", {1}},                                 // names keep their case
        {"Active 0.5", "Active", {0.5f}},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.line);
        BriefLine r = readBriefLine(c.line);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.name, c.name);
        ASSERT_EQ(r.args.size(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(r.args[i], c.args[i]) << "number " << i;
            EXPECT_EQ(std::signbit(r.args[i]), std::signbit(c.args[i])) << "number " << i;
        }
    }
}

struct Bad {
    std::string line;
    std::string name;   // the name still reads
    std::string error;  // part of the message
};

TEST(BriefLine, BadLinesAreFormatErrorsThatSayWhichNumberAndWhy) {
    std::string longLine = "Move";
    while (longLine.size() + 2 <= kBriefLineMax) longLine += " 0";
    const std::vector<Bad> cases = {
        {"", "", "the line is empty"},
        {"Startani", "Startani", "number 1 \"Startani\" is not a number (the line has no space"},
        {"Startani ", "Startani", "number 1 is empty (the line ends with a space)"},
        {"Rot  90", "Rot", "number 1 is empty (two spaces in a row)"},
        {"Move 1 2 3 ", "Move", "number 4 is empty (the line ends with a space)"},
        {"Move 1  2", "Move", "number 2 is empty (two spaces in a row)"},
        {" Move 1", "", "number 1 \"Move\" is not a number"},  // a leading space: the name is empty
        {"Move\t1", "Move\t1", "number 1 \"Move\\x091\" is not a number"},  // only a space separates
        {"Move 1\r", "Move", "number 1 \"1\\x0D\" is not a number"},
        {"Move 1,5 0 0 1", "Move", "number 1 \"1,5\" is not a number"},  // no decimal comma
        {"Move 1_000", "Move", "\"1_000\" is not a number"},
        {"Move 1 2 3 ３", "Move", "number 4 \"３\" is not a number"},  // a full-width digit
        {"Move inf", "Move", "\"inf\" is not a number"},
        {"Move nan", "Move", "\"nan\" is not a number"},
        {"Move 0x10", "Move", "\"0x10\" is not a number"},
        {"Move -", "Move", "\"-\" is not a number"},
        {"Move .", "Move", "\".\" is not a number"},
        {"Move e5", "Move", "\"e5\" is not a number"},
        {"Move 1e", "Move", "\"1e\" is not a number"},
        {"Move 1e+", "Move", "\"1e+\" is not a number"},
        {"Move 1.2.3", "Move", "\"1.2.3\" is not a number"},
        {"Move --1", "Move", "\"--1\" is not a number"},
        {"Move 1e39", "Move", "number 1 \"1e39\" is too large for a 32-bit float"},
        {"Move -3.5e38", "Move", "is too large for a 32-bit float"},
        {"Move 1e99999999999999999999", "Move", "is too large for a 32-bit float"},
        {"Move \xff\xfe", "Move", "number 1 \"\\xFF\\xFE\" is not a number"},  // not UTF-8: escaped
        {"Move \"1\"", "Move", "number 1 \"\\\"1\\\"\" is not a number"},
        {longLine + " 0", "Move", "4098 bytes long, more than the 4096 a brief line may hold"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(quoteBrief(c.line));
        BriefLine r = readBriefLine(c.line);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.name, c.name);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_THROW(briefArgs(c.line), BriefFormatError);
    }
    // The longest line that may be read still reads.
    ASSERT_EQ(longLine.size(), kBriefLineMax);
    EXPECT_EQ(readBriefLine(longLine).args.size(), (kBriefLineMax - 4) / 2);
}

TEST(BriefLine, MessagesQuoteAtMostAShortPieceOfTheLine) {
    BriefLine r = readBriefLine("Move " + std::string(3000, 'x'));
    ASSERT_FALSE(r.ok());
    EXPECT_LT(r.error.size(), 120u) << r.error;
    EXPECT_NE(r.error.find("...\""), std::string::npos) << r.error;
    // A cut never splits a character.
    std::string q = quoteBrief(std::string(20, 'a') + std::string(20, '\0') + "移动移动移动移动移动", 40);
    EXPECT_EQ(q.find('\0'), std::string::npos);
    EXPECT_NE(q.find("\\x00"), std::string::npos);
}

TEST(BriefLine, ArgCountOfALinePatternCountsEverySlashR) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"MoveY /r /r", 2}, {"MoveY /r /", 1}, {"", 0}, {"/r/r/r", 3}, {"/ r", 0},
        {"//r", 1},         {"/R /r", 1},       {"Tp /r /r /r", 3},
    };
    for (auto& [pattern, n] : cases) {
        SelfAnimation s;
        s.aimFormat = pattern;
        EXPECT_EQ(s.GetArgCount(), n) << pattern;
    }
    SelfAnimation d;
    EXPECT_EQ(d.Aniname, "MyBrief");
    EXPECT_EQ(d.aimFormat, "MoveY /r /r");
    EXPECT_EQ(d.GetArgCount(), 2);
    EXPECT_EQ(d.argcount, 2);
    EXPECT_TRUE(d.StandardFormats.empty());
    EXPECT_TRUE(SelfAnimation::MyBrieves.empty());
}

// Lines mutated at random (a fixed seed): whatever the bytes, the reader gives the
// name and numbers a line's pieces spell, or refuses it. The fuzz harness
// (tests/fuzz/) runs the same property on far more inputs.
TEST(BriefLine, MutatedLinesReadAsTheirPiecesSayOrAreRefused) {
    const std::vector<std::string> seeds = {"Move 1 2 3 0.5", "RotY+ -90 0.25", "Scale+ 1e-2 .5 3. 1",
                                            "Active 0", "Startani+ 0", "Tp 1 2 3"};
    const std::string alphabet = std::string(" 0123456789+-.eE,xX\t\r\n") + '\0' + "\xff\xc3\xa9";
    std::mt19937 rng(20261224);
    int read = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string s = seeds[rng() % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (at < s.size()) s.erase(at, 1); break;
                case 2: if (at < s.size()) s[at] = alphabet[rng() % alphabet.size()]; break;
                case 3: s.insert(at, s.substr(at, rng() % 6)); break;  // repeat a stretch
            }
        }
        SCOPED_TRACE(quoteBrief(s, 200));
        BriefLine r = readBriefLine(s);
        EXPECT_EQ(r.name, s.substr(0, s.find(' ')));
        if (!r.ok()) {
            ++refused;
            continue;
        }
        ++read;
        // Every piece of the number part is a number, and it is the one read.
        std::string rest = s.find(' ') == std::string::npos ? s : s.substr(s.find(' ') + 1);
        std::vector<std::string> pieces;
        for (size_t p = 0, q; ; p = q + 1) {
            q = rest.find(' ', p);
            pieces.push_back(rest.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
        }
        ASSERT_EQ(r.args.size(), pieces.size());
        for (size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_TRUE(std::isfinite(r.args[k]));
            EXPECT_EQ(pieces[k].find_first_not_of("+-.0123456789eE"), std::string::npos) << pieces[k];
            std::optional<float> v = readBriefNumber(pieces[k]);
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, r.args[k]);
        }
    }
    // The table exercises both ways.
    EXPECT_GT(read, 200);
    EXPECT_GT(refused, 200);
}

}  // namespace
}  // namespace tap::game
