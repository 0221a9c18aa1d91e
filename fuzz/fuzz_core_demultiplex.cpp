// The native demultiplexers of every metric, R-free, for fuzzed costs,
// barcodes and reads: assign on several std::threads over disjoint ranges of
// the reads (cut where the fuzzer says) gives what one thread gives, and one
// thread gives what a plain scan gives (the nearest barcode, the earliest
// among equals, the runner-up capped at the start value). A range with a read
// that the metric refuses raises the error of its first such read. Each
// measure is also handed the barcodes of one read in runs cut anywhere, which
// must leave the best and the runner-up as one run does; without the
// runner-up (assign_nearest), the best alone.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../src/core/edit/edit_bytes.h"
#include "../src/core/hamming/hamming_bytes.h"
#include "../src/core/phaseshift/phaseshift.h"
#include "../src/core/phaseshift/phaseshift_words.h"
#include "../src/demultiplex/demultiplexers.h"
#include "../src/demultiplex/scan.h"
#include "fuzz_core.h"

namespace {

using korvanix::Assignment;
using korvanix::EditResult;
using Texts = std::vector<std::string>;

enum class Metric { Hamming, Levenshtein, SequenceLevenshtein, Phaseshift };

struct Setup {
    Metric metric;
    uint32_t s, g;
    Texts barcodes, reads;
};

// What a read's distance to a barcode is, or the error that the metric
// raises for the pair.
struct Measured {
    uint32_t distance = 0;
    std::string error;
};

Measured plain_distance(const Setup& in, const std::string& barcode, const std::string& read) {
    Measured m;
    switch (in.metric) {
        case Metric::Hamming:
            if (read.size() != barcode.size()) {
                m.error = korvanix::kReadLengthError;
                break;
            }
            for (std::size_t i = 0; i < read.size(); ++i)
                if (read[i] != barcode[i]) m.distance += in.s;
            break;
        case Metric::Levenshtein:
        case Metric::SequenceLevenshtein:
            m.distance = fuzz::plain_edit(
                barcode.size(), read.size(),
                [&](uint64_t i) { return static_cast<unsigned char>(barcode[i]); },
                [&](uint64_t j) { return static_cast<unsigned char>(read[j]); }, in.s, in.g,
                in.metric == Metric::SequenceLevenshtein);
            break;
        case Metric::Phaseshift:
            // The limited distance is held against the plain search in
            // fuzz_core_phaseshift.
            try {
                m.distance = korvanix::phaseshift_limited(Sequence(read), Sequence(barcode),
                                                          korvanix::kNoDistance, in.s, in.g);
            } catch (const korvanix::Error& error) {
                m.error = error.what();
            }
            break;
    }
    return m;
}

uint32_t start_value(const Setup& in) {
    const std::size_t length = in.barcodes[0].size();
    return in.metric == Metric::SequenceLevenshtein && length < korvanix::kNoDistance
               ? static_cast<uint32_t>(length + 1)
               : korvanix::kNoDistance;
}

// The assignments of reads begin .. end - 1 by a plain scan, or the error of
// the first read (and barcode) that the metric refuses.
struct Scanned {
    std::vector<Assignment> out;
    std::string error;
};

Scanned plain_scan(const Setup& in, std::size_t begin, std::size_t end) {
    Scanned scanned;
    const uint32_t start = start_value(in);
    for (std::size_t r = begin; r < end; ++r) {
        if (in.metric == Metric::Hamming && in.reads[r].size() != in.barcodes[0].size()) {
            scanned.error = korvanix::kReadLengthError;
            return scanned;
        }
        std::vector<uint32_t> d;
        for (const std::string& barcode : in.barcodes) {
            const Measured m = plain_distance(in, barcode, in.reads[r]);
            if (!m.error.empty()) {
                scanned.error = m.error;
                return scanned;
            }
            d.push_back(m.distance);
        }
        Assignment a{korvanix::kNoBarcode, start, start};
        for (std::size_t b = 0; b < d.size(); ++b)
            if (d[b] < a.distance) a = {b, d[b], start};
        for (std::size_t b = 0; b < d.size(); ++b)
            if (b != a.barcode && d[b] < a.runner_up) a.runner_up = d[b];
        scanned.out.push_back(a);
    }
    return scanned;
}

bool same(const Assignment& a, const Assignment& b) {
    return a.barcode == b.barcode && a.distance == b.distance && a.runner_up == b.runner_up;
}

std::unique_ptr<korvanix::Demultiplexer> make(const Setup& in) {
    switch (in.metric) {
        case Metric::Hamming: return korvanix::hamming_demultiplexer(in.barcodes, in.s);
        case Metric::Levenshtein:
            return korvanix::edit_demultiplexer<EditResult::Levenshtein>(in.barcodes, in.s, in.g);
        case Metric::SequenceLevenshtein:
            return korvanix::edit_demultiplexer<EditResult::SequenceLevenshtein>(in.barcodes, in.s,
                                                                                 in.g);
        case Metric::Phaseshift:
        default: return korvanix::phaseshift_demultiplexer(in.barcodes, in.s, in.g);
    }
}

// A text over a few letters (so that reads come near barcodes): the first
// `letters` of A, C, G, T, N; sometimes any bytes.
std::string consume_letters(FuzzedDataProvider& data, std::size_t length, bool raw,
                            unsigned letters = 5) {
    std::string text = data.ConsumeBytesAsString(length);
    text.resize(length, 'A');
    if (!raw)
        for (char& c : text) c = "ACGTN"[static_cast<unsigned char>(c) % letters];
    return text;
}

// A read: a barcode with a few edits, or a text of its own; of the barcode
// length mostly, for the metrics that require it.
std::string consume_read(FuzzedDataProvider& data, const Setup& in, bool raw) {
    const std::size_t length = in.barcodes[0].size();
    const bool fixed = in.metric == Metric::Hamming || in.metric == Metric::Phaseshift;
    if (data.ConsumeBool()) {
        std::string read =
            in.barcodes[data.ConsumeIntegralInRange<std::size_t>(0, in.barcodes.size() - 1)];
        for (int edits = data.ConsumeIntegralInRange<int>(0, 3); edits > 0; --edits) {
            const int kind = fixed ? 0 : data.ConsumeIntegralInRange<int>(0, 2);
            const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, read.size());
            const char letter = "ACGTN"[data.ConsumeIntegralInRange<int>(0, 4)];
            if (kind == 0 && at < read.size()) read[at] = letter;
            if (kind == 1) read.insert(read.begin() + static_cast<std::ptrdiff_t>(at), letter);
            if (kind == 2 && at < read.size())
                read.erase(read.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return read;
    }
    std::size_t read_length = length;
    if (!fixed || data.ConsumeIntegralInRange<int>(0, 15) == 0)
        read_length = data.ConsumeIntegralInRange<std::size_t>(0, length + 6);
    return consume_letters(data, read_length, raw);
}

Setup consume_setup(FuzzedDataProvider& data) {
    Setup in;
    in.metric = static_cast<Metric>(data.ConsumeIntegralInRange<int>(0, 3));
    in.s = fuzz::consume_cost(data);
    in.g = fuzz::consume_cost(data);
    // Up to 64 positions (past one word of the bit-parallel kernels), over
    // 255 now and then for Hamming's row layout; phaseshift pairs beyond the
    // word, or whose sums wrap, take the slow search.
    std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 66);
    if (in.metric == Metric::Hamming && data.ConsumeIntegralInRange<int>(0, 15) == 0)
        length = data.ConsumeIntegralInRange<std::size_t>(250, 300);
    if (in.metric == Metric::Phaseshift) {
        length = std::min<std::size_t>(length, 24);
        if (!fuzz::phaseshift_affordable(in.s, in.g, length)) {
            in.s %= 5;
            in.g %= 5;
        }
    }
    const bool raw = data.ConsumeIntegralInRange<int>(0, 7) == 0;
    // Hamming barcodes of A, C, G, T alone now and then (the sliced layout),
    // more of them than a block of 256.
    const bool bases = in.metric == Metric::Hamming && !raw && data.ConsumeBool();
    const std::size_t barcodes = data.ConsumeIntegralInRange<std::size_t>(2, bases ? 300 : 40);
    for (std::size_t b = 0; b < barcodes; ++b)
        in.barcodes.push_back(data.ConsumeBool() && b > 0
                                  ? in.barcodes[data.ConsumeIntegralInRange<std::size_t>(0, b - 1)]
                                  : consume_letters(data, length, raw, bases ? 4 : 5));
    const std::size_t reads = data.ConsumeIntegralInRange<std::size_t>(1, 48);
    for (std::size_t r = 0; r < reads; ++r) in.reads.push_back(consume_read(data, in, raw));
    return in;
}

// One thread over the whole range, the plain scan, then `parts` threads over
// disjoint ranges cut at fuzzed points, each range compared with the plain
// scan of its own reads.
void check_threads(FuzzedDataProvider& data, const Setup& in,
                   const korvanix::Demultiplexer& demux) {
    const std::size_t n = in.reads.size();
    FUZZ_CHECK(demux.barcode_count() == in.barcodes.size());
    FUZZ_CHECK(demux.start_value() == start_value(in));

    std::vector<Assignment> one(n);
    std::string one_error;
    korvanix::NoInterrupt none;
    try {
        demux.assign(in.reads, 0, n, one.data(), none);
    } catch (const korvanix::Error& error) {
        one_error = error.what();
    }
    const Scanned whole = plain_scan(in, 0, n);
    FUZZ_CHECK(one_error == whole.error);
    if (whole.error.empty())
        for (std::size_t r = 0; r < n; ++r) FUZZ_CHECK(same(one[r], whole.out[r]));

    // Without the runner-up, the barcode and distance stay those of the scan.
    std::vector<Assignment> nearest(n);
    std::string nearest_error;
    try {
        demux.assign_nearest(in.reads, 0, n, nearest.data(), none);
    } catch (const korvanix::Error& error) {
        nearest_error = error.what();
    }
    FUZZ_CHECK(nearest_error == whole.error);
    if (whole.error.empty())
        for (std::size_t r = 0; r < n; ++r)
            FUZZ_CHECK(nearest[r].barcode == whole.out[r].barcode &&
                       nearest[r].distance == whole.out[r].distance);

    std::vector<std::size_t> cuts = {0, n};
    for (int k = data.ConsumeIntegralInRange<int>(1, 4); k > 0; --k)
        cuts.push_back(data.ConsumeIntegralInRange<std::size_t>(0, n));
    std::sort(cuts.begin(), cuts.end());
    const std::size_t parts = cuts.size() - 1;
    std::vector<Assignment> out(n);
    std::vector<std::string> errors(parts);
    std::vector<std::thread> threads;
    const std::atomic<bool> stop(false);
    for (std::size_t t = 0; t < parts; ++t)
        threads.emplace_back([&, t] {
            korvanix::FlagInterrupt interrupt(stop);
            try {
                demux.assign(in.reads, cuts[t], cuts[t + 1], out.data() + cuts[t], interrupt);
            } catch (const korvanix::Error& error) {
                errors[t] = error.what();
            }
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 0; t < parts; ++t) {
        const Scanned part = plain_scan(in, cuts[t], cuts[t + 1]);
        FUZZ_CHECK(errors[t] == part.error);
        if (!part.error.empty()) continue;
        for (std::size_t r = cuts[t]; r < cuts[t + 1]; ++r) {
            FUZZ_CHECK(same(out[r], part.out[r - cuts[t]]));
            if (whole.error.empty()) FUZZ_CHECK(same(out[r], one[r]));
        }
    }
}

// The measure's contract with the scan: runs of barcodes handed over in
// order, cut anywhere, give the best and the runner-up of the exact
// distances.
template <class Measure, class... Args>
void check_runs(FuzzedDataProvider& data, const Setup& in, Args... args) {
    const std::string& read = in.reads[0];
    if (in.metric == Metric::Hamming && read.size() != in.barcodes[0].size()) return;
    std::vector<uint32_t> d;
    for (const std::string& barcode : in.barcodes) {
        const Measured m = plain_distance(in, barcode, read);
        if (!m.error.empty()) return;
        d.push_back(m.distance);
    }
    const typename Measure::Barcodes barcodes(in.barcodes, args...);
    Measure measure(barcodes);
    measure.begin_read(read);
    const uint32_t start = start_value(in);
    // With the runner-up tracked or not (then only the best must be exact).
    const bool runner_up = data.ConsumeBool();
    korvanix::Nearest got(start, runner_up), want(start);
    for (std::size_t b = 0; b < d.size(); ++b) want.offer(d[b], b);
    for (std::size_t b = 0; b < d.size();) {
        const std::size_t run = data.ConsumeIntegralInRange<std::size_t>(1, d.size() - b);
        measure.nearest(b, b + run, got);
        b += run;
    }
    FUZZ_CHECK(got.index == want.index && got.best == want.best);
    if (runner_up) FUZZ_CHECK(got.second == want.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const Setup in = consume_setup(data);
    const std::unique_ptr<korvanix::Demultiplexer> demux = make(in);
    check_threads(data, in, *demux);
    switch (in.metric) {
        case Metric::Hamming: check_runs<korvanix::HammingBytes>(data, in, in.s); break;
        case Metric::Levenshtein:
            check_runs<korvanix::ByteMeasure<EditResult::Levenshtein>>(data, in, in.s, in.g);
            break;
        case Metric::SequenceLevenshtein:
            check_runs<korvanix::ByteMeasure<EditResult::SequenceLevenshtein>>(data, in, in.s,
                                                                               in.g);
            break;
        case Metric::Phaseshift: check_runs<korvanix::PlainMeasure>(data, in, in.s, in.g); break;
    }
    return 0;
}
