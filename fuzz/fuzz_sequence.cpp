// Text constructor, parse, every edit operation and every predicate of
// Sequence, on texts and on raw (word, length) pairs of any value.
#include "fuzz_core.h"

namespace {

// Case matters: a lowercase letter fails like any other byte. The empty text passes here, so
// check_text tests for it separately.
bool valid_text(const std::string& text) {
    for (char c : text) {
        if (std::string("AGNXCT").find(c) == std::string::npos) return false;
    }
    return true;
}

// Positions that hold bits: 0 .. 21.
const uint64_t kStored = 22;

// One bad letter voids the whole word but not the length: "AGZ" must give value 0 and length 3.
void check_text(const std::string& text) {
    const Sequence s(text);
    FUZZ_CHECK(s.length() == text.size());
    FUZZ_CHECK(s.value() == Sequence::parse(text));
    if (text.empty() || !valid_text(text)) {
        FUZZ_CHECK(s.value() == 0);
        return;
    }
    const std::string back = s.asString();
    FUZZ_CHECK(back.size() == text.size());
    // Positions 0 .. 20 keep their letters; later ones only part of them.
    const std::size_t kept = text.size() < 21 ? text.size() : 21;
    FUZZ_CHECK(back.compare(0, kept, text, 0, kept) == 0);
    if (text.size() <= 21) FUZZ_CHECK(Sequence(back) == s);
}

void check_order(const Sequence& a, const Sequence& b) {
    FUZZ_CHECK(!(a < a));
    FUZZ_CHECK(!(a < b && b < a));
    // Exactly one of a < b, b < a and a == b must hold, as ordered containers need.
    FUZZ_CHECK((a == b) == (!(a < b) && !(b < a)));
    FUZZ_CHECK((a != b) == !(a == b));
    // The call operator must rank its two arguments as operator< does, so that a Sequence can
    // serve as a comparator.
    FUZZ_CHECK(a(a, b) == (a < b));
}

// The expected answers are recomputed from at(), so they also hold for raw words with bits set
// above their length.
void check_predicates(const Sequence& s) {
    const uint64_t length = s.length();
    const uint64_t stored = length < kStored ? length : kStored;
    for (uint64_t p = 0; p < kStored + 2; ++p) {
        FUZZ_CHECK(s.at(p) < 8);
        if (p >= kStored) FUZZ_CHECK(s.at(p) == 0);
    }
    unsigned int gc = 0;
    // The count ends with the stored positions, but the share below is taken of the full length.
    // With code 1 everywhere and length 60, gc is 22 and 2 * 60 <= 5 * 22 fails.
    for (uint64_t p = 0; p < stored; ++p) gc += (s.at(p) == 1 || s.at(p) == 6) ? 1 : 0;
    FUZZ_CHECK(s.countGC() == gc);
    if (length == 0) FUZZ_CHECK(!s.isGCContentRight());
    // 0.4 <= gc / length <= 0.6 in exact arithmetic; lengths below 2^20 keep
    // every near miss far above the double rounding of the share.
    if (length > 0 && length < (uint64_t(1) << 20))
        FUZZ_CHECK(s.isGCContentRight() == (2 * length <= 5 * gc && 5 * gc <= 3 * length));

    // Windows from position 22 on read only lost codes (A), like window 22.
    bool triple = false;
    // Written as p + 2 < length because length - 2 would wrap for lengths 0 and 1. From length 25
    // on, window 22 reads 0, 0, 0 and the answer is always true.
    for (uint64_t p = 0; p + 2 < length && p <= kStored; ++p) {
        const unsigned int c = s.at(p);
        if ((c == 0 || c == 1 || c == 6 || c == 7) && s.at(p + 1) == c && s.at(p + 2) == c)
            triple = true;
    }
    FUZZ_CHECK(s.containsTriples() == triple);

    // Up to 21 codes the shift stays at 63 or less; a shift by 64 or more would be undefined.
    if (length <= 21) {
        // No bits above the length, and each code the complement of its mirror.
        bool mirrored = (s.value() >> (length == 21 ? 63 : 3 * length)) == 0;
        // Codes 0 1 6 7 pass, since 7 - 7 = 0 and 7 - 6 = 1. An odd length never passes: its
        // middle code would have to equal 7 minus itself.
        for (uint64_t p = 0; p < length; ++p)
            mirrored = mirrored && s.at(p) == 7 - s.at(length - 1 - p);
        FUZZ_CHECK(s.isSelfComplementary() == mirrored);
    } else {
        // Here the call just has to return, whatever the length; its answer is not compared.
        s.isSelfComplementary();
    }
}

void check_edits(const Sequence& s, uint64_t position, uint64_t code, const Sequence& other) {
    const uint64_t length = s.length();
    // A code of 8 or more does not fit three bits and may spill into its neighbours, so for those
    // the checks on letters are skipped and the length is still compared.
    const bool real_code = code < 8;

    const Sequence substituted = s.substitute(position, code);
    if (position >= length) {
        FUZZ_CHECK(substituted == s);
    } else {
        FUZZ_CHECK(substituted.length() == length);
        for (uint64_t q = 0; q < kStored; ++q) {
            if (q != position && real_code) FUZZ_CHECK(substituted.at(q) == s.at(q));
        }
        // Position 21 is left out because it holds just bit 63, the lowest bit of its code: a 6
        // put there reads back as 0.
        if (real_code && position < 21) FUZZ_CHECK(substituted.at(position) == code);
    }

    const Sequence inserted = s.insert(position, code);
    // Unlike substitute, insert accepts position == length, which adds the code at the end.
    if (position > length) {
        FUZZ_CHECK(inserted == s);
    } else {
        // For the largest raw length both sides wrap to 0.
        FUZZ_CHECK(inserted.length() == length + 1);
        for (uint64_t q = 0; q < position && q < kStored; ++q)
            if (real_code) FUZZ_CHECK(inserted.at(q) == s.at(q));
        if (real_code && position < 21) FUZZ_CHECK(inserted.at(position) == code);
        // The bound is 20 because the code at position 20 moves to 21, where two of its bits are
        // lost.
        for (uint64_t q = position; q < 20; ++q)
            if (real_code) FUZZ_CHECK(inserted.at(q + 1) == s.at(q));
        // Nothing is pushed out of the word when its top three bits are clear.
        if (real_code && length < 21 && (s.value() >> 61) == 0)
            FUZZ_CHECK(inserted.remove(position) == s);
    }

    const Sequence removed = s.remove(position);
    if (position >= length) {
        FUZZ_CHECK(removed == s);
    } else {
        FUZZ_CHECK(removed.length() == length - 1);
        for (uint64_t q = 0; q < position && q < kStored; ++q) FUZZ_CHECK(removed.at(q) == s.at(q));
        for (uint64_t q = position; q < kStored - 1; ++q) FUZZ_CHECK(removed.at(q) == s.at(q + 1));
    }

    const Sequence truncated = s.truncate(position);
    if (position >= length) {
        FUZZ_CHECK(truncated == s);
    } else {
        FUZZ_CHECK(truncated.length() == position);
        // Positions cut off must read 0, not just lie beyond the length: truncate(3) keeps 0 to 2
        // and clears the rest.
        for (uint64_t q = 0; q < kStored; ++q)
            FUZZ_CHECK(truncated.at(q) == (q < position ? s.at(q) : 0u));
    }

    const Sequence joined = s.append(other);
    FUZZ_CHECK(joined.length() == length + other.length());
    for (uint64_t q = 0; q < length && q < kStored; ++q) FUZZ_CHECK(joined.at(q) == s.at(q));
    const Sequence extended = s.append(code);
    FUZZ_CHECK(extended.length() == length + 1);
    // A raw word may already hold bits at or above its length, which could mix with the new code.
    // Testing length < 21 first also keeps the shift within the word.
    if (real_code && length < 21 && (s.value() >> (3 * length)) == 0)
        FUZZ_CHECK(extended.at(length) == code);

    // The results of edits go through the predicates too, as they can reach words and lengths that
    // the input itself did not have.
    check_predicates(substituted);
    check_predicates(inserted);
    check_predicates(removed);
    check_predicates(truncated);
    check_predicates(joined);
}

// Positions near the ends of the word and of the length, or any value.
uint64_t consume_position(FuzzedDataProvider& data, uint64_t length) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return data.ConsumeIntegralInRange<uint64_t>(0, 24);
        // For length 0 the lowest choice wraps to the largest 64-bit value, which still counts as
        // past the end.
        case 1: return length + data.ConsumeIntegralInRange<uint64_t>(0, 2) - 1;
        case 2: return ~uint64_t(0) - data.ConsumeIntegralInRange<uint64_t>(0, 2);
        default: return data.ConsumeIntegral<uint64_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string text = fuzz::consume_text(data, 40);
    check_text(text);

    Sequence s(text);
    // Half the time the parsed text gives way to a raw pair, where bits above the length may be
    // set.
    if (data.ConsumeBool()) {
        uint64_t length = data.ConsumeIntegralInRange<uint64_t>(0, 30);
        if (data.ConsumeBool()) length = data.ConsumeIntegral<uint64_t>();
        s = Sequence(data.ConsumeIntegral<uint64_t>(), length);
    }
    const Sequence other(fuzz::consume_text(data, 24));
    // Drawn after s is final, since one of the choices depends on its length.
    const uint64_t position = consume_position(data, s.length());
    const uint64_t code = data.ConsumeBool() ? data.ConsumeIntegralInRange<uint64_t>(0, 7)
                                             : data.ConsumeIntegral<uint64_t>();
    check_order(s, other);
    check_predicates(s);
    check_edits(s, position, code, other);
    // A raw length can be near 2^64, and asString would have to build a string of that size.
    if (s.length() <= 64) FUZZ_CHECK(s.asString().size() == s.length());
    return 0;
}
