#include <Korvanix.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<uint64_t>;
const uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

// Plain reference model: a sequence as a vector of codes, packed by 64-bit
// arithmetic (position i at bit 3i; whatever lands at bit 64 or above is lost).
uint64_t pack(const Codes& codes) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (3 * i < 64) word |= codes[i] << (3 * i);
    }
    return word;
}

// The codes a packed word really holds: positions 0..20 whole, position 21
// only through bit 63, later positions nothing.
Codes unpack(uint64_t word, std::size_t length) {
    Codes codes(length, 0);
    for (std::size_t i = 0; i < length && 3 * i < 64; ++i) codes[i] = (word >> (3 * i)) & 7u;
    return codes;
}

void expect_holds(const Sequence& s, const Codes& codes, const std::string& what) {
    EXPECT_EQ(s.length(), codes.size()) << what;
    EXPECT_EQ(s.value(), pack(codes)) << what;
}

std::string repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

}  // namespace

TEST(Sequence, ConstantsHoldTheirCodes) {
    EXPECT_EQ(sizeof(Sequence::Bases), 8u);
    EXPECT_EQ(std::string(Sequence::Bases, 8), "AGNXXNCT");
    EXPECT_EQ(Sequence::REAL_BASES, (Codes{0, 1, 6, 7}));
    EXPECT_EQ(Sequence::BASE_MISREAD, 5u);
    const Codes triplets(Sequence::Triplets, Sequence::Triplets + 4);
    EXPECT_EQ(triplets, (Codes{0, 511, 73, 438}));
}

TEST(Sequence, ParsesTextsIntoPackedWords) {
    struct Case {
        std::string text;
        uint64_t value;
        std::string printed;
    };
    const std::string t21 = std::string(21, 'T');
    const Case cases[] = {
        {"ACGT", 3696, "ACGT"},
        {"", 0, ""},
        {"A", 0, "A"},
        {"N", 5, "N"},
        {"X", 4, "X"},
        {"NX", 5 | (4 << 3), "NX"},
        // One letter outside the table anywhere gives the word 0.
        {"ACGU", 0, "AAAA"},
        {"acgt", 0, "AAAA"},
        {"AC-T", 0, "AAAA"},
        {"ACG ", 0, "AAAA"},
        {std::string("AC\0T", 4), 0, "AAAA"},
        {"UCGT", 0, "AAAA"},
        {t21, kMax64 >> 1, t21},
        // Over 21 letters only the low 64 bits survive: bit 63 is the lowest
        // bit of position 21, later codes are gone and read back as A.
        {std::string(21, 'A') + "G", uint64_t(1) << 63, std::string(21, 'A') + "G"},
        {std::string(21, 'A') + "C", 0, std::string(22, 'A')},
        {std::string(30, 'T'), kMax64, t21 + "G" + std::string(8, 'A')},
        {std::string(29, 'T') + "u", 0, std::string(30, 'A')},
    };
    for (const Case& c : cases) {
        const Sequence s(c.text);
        EXPECT_EQ(Sequence::parse(c.text), c.value) << c.text;
        EXPECT_EQ(s.value(), c.value) << c.text;
        EXPECT_EQ(s.length(), c.text.size()) << c.text;
        EXPECT_EQ(s.asString(), c.printed) << c.text;
    }
}

TEST(Sequence, ReadsCodesWithSixtyFourBitShifts) {
    const Sequence s(std::string(30, 'T'));
    for (uint64_t i = 0; i < 21; ++i) EXPECT_EQ(s.at(i), 7u) << i;
    EXPECT_EQ(s.at(21), 1u);
    for (uint64_t i : {uint64_t(22), uint64_t(29), uint64_t(64), uint64_t(1) << 62, kMax64})
        EXPECT_EQ(s.at(i), 0u) << i;
    // at() does no range check: it reads whatever the word stores there.
    const Sequence stray(uint64_t(7) << 9, 2);
    EXPECT_EQ(stray.at(3), 7u);
}

TEST(Sequence, CodesTwoAndThreePrintAsNAndXButDiffer) {
    const Sequence direct(2 | (3 << 3), 2);
    const Sequence parsed("NX");
    EXPECT_EQ(direct.asString(), "NX");
    EXPECT_EQ(direct.at(0), 2u);
    EXPECT_EQ(direct.at(1), 3u);
    EXPECT_FALSE(direct == parsed);
    EXPECT_TRUE(direct != parsed);
    // The value constructor keeps both values as given, stray bits included.
    const Sequence raw(kMax64, 3);
    EXPECT_EQ(raw.value(), kMax64);
    EXPECT_EQ(raw.length(), 3u);
}

TEST(Sequence, OrdersByLengthThenPackedWord) {
    struct Case {
        Sequence a, b;
        bool less, equal;
    };
    const Case cases[] = {
        {Sequence("GA"), Sequence("AG"), true, false},   // words 1 and 8
        {Sequence("AG"), Sequence("GA"), false, false},
        {Sequence("T"), Sequence("AA"), true, false},    // shorter first
        {Sequence("AA"), Sequence("T"), false, false},
        {Sequence("ACGT"), Sequence("ACGT"), false, true},
        {Sequence(""), Sequence(""), false, true},
        {Sequence(5, 2), Sequence(5, 3), true, false},   // same word, shorter first
        {Sequence(kMax64, 4), Sequence(0, 5), true, false},
        {Sequence(0, 4), Sequence(kMax64, 4), true, false},  // unsigned word order
    };
    const Sequence unrelated("TTTT");
    for (const Case& c : cases) {
        const std::string what = c.a.asString() + " vs " + c.b.asString();
        EXPECT_EQ(c.a < c.b, c.less) << what;
        EXPECT_EQ(unrelated(c.a, c.b), c.less) << what;
        EXPECT_EQ(c.a == c.b, c.equal) << what;
        EXPECT_EQ(c.a != c.b, !c.equal) << what;
    }
}

// Every edit at every position, checked against the vector-of-codes model.
// The 21-base sequence holds every code 0..7; the 25-base one exercises the
// positions whose bits lie past bit 63.
TEST(Sequence, EditOperationsMatchTheCodeVectorModel) {
    Codes full;
    for (uint64_t i = 0; i < 21; ++i) full.push_back((i * 5 + 3) % 8);
    const Codes bases[] = {full, unpack(Sequence::parse(repeat("ACGTT", 5)), 25), Codes{}};
    const uint64_t new_codes[] = {0, 2, 5, 7, 9};  // 9 spills into the next position

    for (const Codes& codes : bases) {
        const Sequence s(pack(codes), codes.size());
        const uint64_t n = codes.size();
        for (uint64_t p = 0; p <= n + 1; ++p) {
            const std::string at = "length " + std::to_string(n) + " position " + std::to_string(p);
            for (uint64_t code : new_codes) {
                const std::string what = at + " code " + std::to_string(code);
                Codes expected = codes;
                if (p < n) {
                    expected[p] = code;
                    expect_holds(s.substitute(p, code), expected, "substitute " + what);
                } else {
                    EXPECT_EQ(s.substitute(p, code), s) << what;
                }
                expected = codes;
                if (p <= n) {
                    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(p), code);
                    expect_holds(s.insert(p, code), expected, "insert " + what);
                } else {
                    EXPECT_EQ(s.insert(p, code), s) << what;
                }
            }
            Codes expected = codes;
            if (p < n) {
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(p));
                expect_holds(s.remove(p), expected, "remove " + at);
                expect_holds(s.truncate(p), Codes(codes.begin(), codes.begin() + p),
                             "truncate " + at);
            } else {
                EXPECT_EQ(s.remove(p), s) << at;
                EXPECT_EQ(s.truncate(p), s) << at;
            }
        }
        // Far out of range: unchanged copies, no shift by 64 or more.
        for (uint64_t p : {uint64_t(64), uint64_t(1) << 40, kMax64}) {
            EXPECT_EQ(s.substitute(p, 7), s);
            EXPECT_EQ(s.insert(p, 7), s);
            EXPECT_EQ(s.remove(p), s);
            EXPECT_EQ(s.truncate(p), s);
        }
    }
}

TEST(Sequence, OutOfRangeEditsCopyStrayBitsUnchanged) {
    // Bits above the length survive an edit that does not apply.
    const Sequence raw(kMax64, 3);
    EXPECT_EQ(raw.truncate(3).value(), kMax64);
    EXPECT_EQ(raw.remove(3).value(), kMax64);
    EXPECT_EQ(raw.substitute(3, 0).value(), kMax64);
    EXPECT_EQ(raw.insert(4, 0).value(), kMax64);
    EXPECT_EQ(raw.truncate(2), Sequence(63, 2));
}

TEST(Sequence, SubstituteAtTheLastOfTwentyOneKeepsTheRest) {
    const Sequence t21(std::string(21, 'T'));
    EXPECT_EQ(t21.substitute(20, 0).asString(), std::string(20, 'T') + "A");
    EXPECT_EQ(t21.substitute(0, 0).asString(), "A" + std::string(20, 'T'));
    // The original is untouched.
    EXPECT_EQ(t21.asString(), std::string(21, 'T'));
}

TEST(Sequence, AppendMatchesTheCodeVectorModel) {
    struct Case {
        std::string left, right;
    };
    const Case cases[] = {
        {"", ""}, {"", "ACGT"}, {"ACGT", ""}, {"ACGT", "TTGCA"},
        {std::string(20, 'C'), "TGA"},  // carried past 21 bases: the tail is lost
        {std::string(25, 'G'), "TTT"},  // onto a sequence longer than 21
    };
    for (const Case& c : cases) {
        const Sequence left(c.left), right(c.right);
        Codes joined = unpack(left.value(), left.length());
        const Codes tail = unpack(right.value(), right.length());
        joined.insert(joined.end(), tail.begin(), tail.end());
        expect_holds(left.append(right), joined, c.left + "+" + c.right);

        Codes one = unpack(left.value(), left.length());
        one.push_back(6);
        expect_holds(left.append(uint64_t(6)), one, c.left + "+C");
        EXPECT_EQ(left.insert(left.length(), 6), left.append(uint64_t(6))) << c.left;
    }
}

TEST(Sequence, DesignPredicates) {
    struct Case {
        std::string text;
        unsigned int gc;
        bool gc_right, triples, self_complementary;
    };
    const Case cases[] = {
        {"", 0, false, false, true},
        {"ACGTA", 2, true, false, false},        // 2 of 5 = 0.4 passes
        {"GCGAT", 3, true, false, false},        // 3 of 5 = 0.6 passes
        {"GGGCA", 4, false, true, false},        // 4 of 5
        {"GCA", 2, false, false, false},         // 2 of 3
        {"ACGTACGTAC", 5, true, false, false},   // 5 of 10
        {"AAAT", 0, false, true, false},
        {"ATTTA", 0, false, true, false},
        {"GGGA", 3, false, true, false},
        {"ACCC", 3, false, true, false},
        {"ANNNA", 0, false, false, false},       // NNN is no triplet
        {"XXXX", 0, false, false, false},
        {"AAGG", 2, true, false, false},
        {"AA", 0, false, false, false},
        {"ACGT", 2, true, false, true},
        {"AT", 0, false, false, true},
        {"GC", 2, false, false, true},
        {"N", 0, false, false, false},
        {"NN", 0, false, false, false},         // parsed N is 5, its complement 2
        {"AACGTT", 2, false, false, true},
    };
    for (const Case& c : cases) {
        const Sequence s(c.text);
        EXPECT_EQ(s.countGC(), c.gc) << c.text;
        EXPECT_EQ(s.isGCContentRight(), c.gc_right) << c.text;
        EXPECT_EQ(s.containsTriples(), c.triples) << c.text;
        EXPECT_EQ(s.isSelfComplementary(), c.self_complementary) << c.text;
    }
}

TEST(Sequence, PredicatesOnDirectCodesAndStrayBits) {
    // Codes 2 and 5 (both N) are each other's complement.
    EXPECT_TRUE(Sequence(2 | (5 << 3), 2).isSelfComplementary());
    EXPECT_FALSE(Sequence(5 | (5 << 3), 2).isSelfComplementary());
    // Bits above the length make the whole-word comparison fail.
    EXPECT_FALSE(Sequence(Sequence("AT").value() | (uint64_t(1) << 40), 2).isSelfComplementary());
    EXPECT_FALSE(Sequence(1, 0).isSelfComplementary());
    // Only windows inside the length count: TTT at positions 2..4.
    EXPECT_FALSE(Sequence(uint64_t(511) << 6, 4).containsTriples());
    EXPECT_TRUE(Sequence(uint64_t(511) << 6, 5).containsTriples());
}

// Longer than 21 bases: at(21) reads bit 63 alone and later codes read as A,
// so the lost tail counts as no G or C and forms AAA from position 22 on.
TEST(Sequence, PredicatesPastTwentyOneBases) {
    const std::string gt = repeat("GT", 16);  // 32 letters, no triplet in the text
    const Sequence s(gt);
    EXPECT_EQ(s.at(21), 1u);                  // T keeps its lowest bit: reads G
    EXPECT_EQ(s.countGC(), 12u);              // 11 G among 0..20, plus position 21
    EXPECT_FALSE(s.isGCContentRight());       // 12 of 32
    EXPECT_FALSE(Sequence(gt.substr(0, 24)).containsTriples());  // lost: 22, 23
    EXPECT_TRUE(Sequence(gt.substr(0, 25)).containsTriples());   // lost: 22, 23, 24
    EXPECT_TRUE(s.containsTriples());
    EXPECT_EQ(Sequence(std::string(1u << 20, 'G')).countGC(), 22u);
}

TEST(Sequence, StreamsItsTextAsOneField) {
    std::ostringstream out;
    out << std::setw(6) << Sequence("ACGT") << '|' << std::left << std::setw(3) << Sequence("");
    EXPECT_EQ(out.str(), "  ACGT|   ");
}

// A length beyond what a string can hold raises at once; a stream would
// swallow the failed write and walk on through all 2^64 - 1 positions.
TEST(Sequence, AsStringOfUnholdableLengthRaisesAtOnce) {
    EXPECT_THROW(Sequence(0, ~uint64_t(0)).asString(), std::length_error);
    const std::string text = Sequence(7, 30).asString();
    EXPECT_EQ(text, "T" + std::string(29, 'A'));
}
