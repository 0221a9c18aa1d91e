// The barcode trie alone, on the reads of W5 split into near and far ones:
// time per read, table cells per read (the budget's unit) and the reads that
// the trie gives up on, without R or the scan. From the repository root:
//   g++ -O2 -std=c++17 -Isrc/core/index -Iinst/include bench/trie_walk.cpp
//       src/core/index/barcode_trie.cpp -o trie_walk      (one command line)
//   ./trie_walk 100000 [reads] [levenshtein|seqlev] [runner-up 0|1]
// Barcodes of 16 random bases; 90 % of the reads are barcodes with 0 to 2
// random edits, 10 % random (W5's mix); costs (1, 1); the budget is the
// trie demultiplexer's (9 cells a barcode). Given-up reads are counted, not
// passed to the scan.
#include "barcode_trie.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using korvanix::Assignment;
using korvanix::core::BarcodeTrie;
using korvanix::core::TrieMetric;
using korvanix::core::TrieScratch;

namespace {

std::string random_bases(std::mt19937& rng, std::size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
}

std::string edited(std::mt19937& rng, std::string b, unsigned edits) {
    for (unsigned e = 0; e < edits; ++e) {
        const char c = "ACGT"[rng() % 4];
        switch (rng() % 3) {
            case 0: {
                const std::size_t p = rng() % b.size();
                b[p] = b[p] == c ? "CGTA"[rng() % 4] : c;
                break;
            }
            case 1: b.insert(b.begin() + static_cast<long>(rng() % (b.size() + 1)), c); break;
            default: b.erase(b.begin() + static_cast<long>(rng() % b.size())); break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::size_t reads = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const bool seqlev = argc > 3 && std::strcmp(argv[3], "seqlev") == 0;
    const bool runner_up = argc > 4 && std::strcmp(argv[4], "1") == 0;
    const std::size_t L = 16;
    std::mt19937 rng(20261221);
    std::vector<std::string> barcodes;
    for (std::size_t i = 0; i < count; ++i) barcodes.push_back(random_bases(rng, L));
    const auto t0 = std::chrono::steady_clock::now();
    const BarcodeTrie trie(barcodes);
    const double build_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%zu barcodes: %zu nodes, built in %.1f ms\n", count, trie.node_count(), build_ms);

    std::vector<std::string> near, far;
    for (std::size_t i = 0; i < reads; ++i) {
        if (i % 10 == 0) {
            far.push_back(random_bases(rng, L));
        } else {
            near.push_back(edited(rng, barcodes[rng() % count], unsigned(rng() % 3)));
        }
    }
    const TrieMetric metric = seqlev ? TrieMetric::SequenceLevenshtein : TrieMetric::Levenshtein;
    const uint32_t start = seqlev ? uint32_t(L + 1) : 4294967295u;
    TrieScratch scratch;
    for (const auto* set : {&near, &far}) {
        uint64_t cells = 0;
        std::size_t gave_up = 0;
        const auto s0 = std::chrono::steady_clock::now();
        for (const std::string& r : *set) {
            Assignment a{};
            const uint64_t budget = count * (1 + (L + r.size()) / 4);
            uint64_t read_cells = 0;
            if (!trie.query(metric, r, 1, 1, start, runner_up, budget, a, read_cells, scratch)) {
                ++gave_up;
            }
            cells += read_cells;
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s0)
                .count() / double(set->size());
        std::printf("%s reads: %zu, %.2f us a read, %.0f cells a read, %zu given up\n",
                    set == &near ? "near" : "far", set->size(), us,
                    double(cells) / double(set->size()), gave_up);
    }
    return 0;
}
