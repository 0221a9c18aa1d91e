// Extreme arguments for every public method of the class interface, one row
// of a table each: the answer (rendered as text) or the error message that
// the documentation gives. Each row runs in a forked child under a time cap
// (an interval timer whose signal ends the child) and a memory cap (an
// address-space limit above what the child starts with), so a row that hangs,
// crashes or runs away with memory fails on its own and the rest still run.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edit_reference.h"

namespace {

using Texts = std::vector<std::string>;
using Set = std::vector<Sequence>;

// As a value it sets all 64 bits; as a length, position or seq_length it is the largest argument
// there is, so adding one to it wraps to 0.
constexpr uint64_t kHuge = ~uint64_t(0);  // 2^64 - 1
// Used as the extreme cost and required distance, and also the minimum that the metrics report
// when there is nothing to compare, as in the empty set rows.
constexpr uint32_t kMax = 4294967295u;    // 2^32 - 1

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of shadow address space, and runs slower.
constexpr bool kAddressLimit = false;
// Multiplies both the real-time timer and the processor-time limit in run_capped, so a row with
// the default 2 seconds gets 20 here.
constexpr unsigned kTimeFactor = 10;
#else
// With this set, run_capped lowers RLIMIT_AS in the child, so a runaway allocation fails with
// std::bad_alloc instead of eating the machine's memory.
constexpr bool kAddressLimit = true;
constexpr unsigned kTimeFactor = 1;
#endif

// One table row. The callable runs in a forked child, so whatever it changes is lost with that
// child and only its text comes back. A row may leave out the last two fields and take the
// defaults.
struct Case {
    std::string name;
    std::function<std::string()> run;
    // Compared character by character with the child's answer. Texts starting with "runner: " are
    // produced by run_capped itself for a child that did not finish normally, so no row should
    // expect one.
    std::string expected;          // the answer as text, or "error: " + message
    unsigned seconds = 2;          // time cap
    unsigned long megabytes = 64;  // memory cap above the child's start
};

// The parameter is 64 bits wide, so 32-bit distances widen unchanged. A sum that should wrap at 32
// bits has to be cast before it gets here, as the expected values with uint32_t(...) do.
std::string num(uint64_t v) { return std::to_string(v); }
std::string flag(bool b) { return b ? "true" : "false"; }
// Expected values and the exceptions caught in the child both go through this function, so the
// prefix cannot drift apart between the two sides.
std::string error(const std::string& message) { return "error: " + message; }

// Rows of a data frame as "barcode length/first letter/distance".
std::string frame(const Rcpp::DataFrame& f) {
    const Rcpp::CharacterVector barcode = f["barcode"];
    // Read as doubles, which hold whole numbers exactly up to 2^53, so a distance of 2^32 - 1
    // survives the cast back to an integer.
    const Rcpp::NumericVector distance = f["distance"];
    std::ostringstream out;
    for (R_xlen_t i = 0; i < barcode.size(); ++i) {
        // Tested before the conversion, because an NA string converts to the ordinary text "NA"
        // and would then show up as a barcode of length 2 starting with N.
        if (Rcpp::CharacterVector::is_na(barcode[i])) {
            out << "NA/" << num(static_cast<uint64_t>(distance[i])) << ";";
            continue;
        }
        const std::string b = Rcpp::as<std::string>(barcode[i]);
        // Length and first letter stand in for the barcode, which keeps a 10^6-letter barcode
        // readable as "1000000/C/0;". An empty barcode has no first letter and shows a dash.
        out << b.size() << "/" << (b.empty() ? '-' : b[0]) << "/"
            << num(static_cast<uint64_t>(distance[i])) << ";";
    }
    return out.str();
}

// Renders each assignment as barcode index, distance and runner-up distance. For example "0/0/3;"
// is a read that equals barcode 0 and lies 3 away from the next best.
std::string assigned(const std::vector<korvanix::Assignment>& out) {
    std::ostringstream text;
    for (const korvanix::Assignment& a : out)
        text << (a.barcode == korvanix::kNoBarcode ? std::string("none") : num(a.barcode)) << "/"
             << a.distance << "/" << a.runner_up << ";";
    return text.str();
}

std::string assign_all(Distance& metric, const Texts& barcodes, const Texts& reads,
                       std::size_t begin, std::size_t end) {
    const std::unique_ptr<korvanix::Demultiplexer> demux = metric.demultiplexer(barcodes);
    // One slot for each read of the range. The sizes are unsigned, so without the comparison a
    // reversed range would wrap to an enormous count. The size follows the requested range and not
    // the reads, so a range past the reads still has its slots.
    std::vector<korvanix::Assignment> out(end > begin ? end - begin : 0);
    korvanix::NoInterrupt none;
    demux->assign(reads, begin, end, out.data(), none);
    return assigned(out);
}

std::string predicates(const Sequence& s) {
    return "gc=" + num(s.countGC()) + " right=" + flag(s.isGCContentRight()) +
           " triples=" + flag(s.containsTriples()) + " selfcomp=" + flag(s.isSelfComplementary());
}

std::string value_length(const Sequence& s) { return num(s.value()) + "/" + num(s.length()); }

// The first field of statm is the total virtual size in pages. RLIMIT_AS counts virtual size too,
// so this is the matching base for the cap, while the resident size would be too small.
long address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Runs one row in a child; returns its answer, or how the child ended.
std::string run_capped(const Case& c) {
    // The child writes its answer to end 1 and the parent reads end 0 until end of file. How the
    // child ended comes separately, from waitpid.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "runner: no pipe";
    // The child inherits copies of unflushed stdio buffers. Emptying them first means that pending
    // output cannot appear twice if code in the child flushes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return "runner: no fork";
    if (pid == 0) {
        close(pipe_fds[0]);
        if (kAddressLimit) {
            // Measured inside the child after the fork, so the libraries and tables it inherits
            // are not charged to the row. Soft and hard limit are equal, so the row cannot raise
            // it again. The 2^40-letter text row relies on this cap to get its std::bad_alloc.
            const rlim_t cap = static_cast<rlim_t>(address_space_bytes()) +
                               static_cast<rlim_t>(c.megabytes) * 1024 * 1024;
            const rlimit as{cap, cap};
            setrlimit(RLIMIT_AS, &as);
        }
        const unsigned seconds = c.seconds * kTimeFactor;
        // A second bound, on processor time, one second behind the real-time timer. A
        // single-threaded row normally meets the timer first.
        const rlimit cpu{seconds + 1, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        // Signal handlers survive a fork. An inherited SIGALRM handler would swallow the alarm and
        // let a hanging row run on; the default action ends the process.
        signal(SIGALRM, SIG_DFL);
        // Zero initialisation leaves the repeat interval at 0, so the timer fires once. It is set
        // in the child because a fork does not pass interval timers on.
        itimerval timer{};
        timer.it_value.tv_sec = seconds;
        setitimer(ITIMER_REAL, &timer, nullptr);
        std::string answer;
        // No exception may leave this branch: it would unwind into the test loop inside the child,
        // and a second copy of the test program would carry on.
        try {
            answer = c.run();
        } catch (const std::exception& e) {
            answer = error(e.what());
        } catch (...) {
            answer = error("(not a std::exception)");
        }
        const char* p = answer.data();
        std::size_t left = answer.size();
        // A write to a pipe may take fewer bytes than asked, so the loop continues with the rest.
        // If writing fails the answer arrives cut short and does not match the expected text.
        while (left > 0) {
            const ssize_t n = write(pipe_fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        close(pipe_fds[1]);
        // Leaves without running exit handlers, static destructors or stdio flushes inherited from
        // the parent, and keeps the child from returning into the loop over the rows.
        _exit(0);
    }
    // The parent has to drop its own copy of the write end before reading. While any writer is
    // open the read below never sees end of file.
    close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // Drained before waitpid, since a child with an answer larger than the pipe's buffer blocks in
    // write until someone reads. Waiting first would leave both processes stuck until the timer
    // fired.
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked before the answer is used, so a partial answer from a killed child is dropped. The
    // two time signals get their own message; others, such as a segmentation fault, are reported
    // by name.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGALRM || sig == SIGXCPU)
            return "runner: over the time cap of " + num(c.seconds * kTimeFactor) + " s";
        return std::string("runner: killed by signal ") + strsignal(sig);
    }
    // Catches a child that ended by itself without reaching _exit(0), for instance through a
    // library that calls exit with an error code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "runner: exit status " + num(static_cast<uint64_t>(WEXITSTATUS(status)));
    return answer;
}

// A metric whose distance is overridden: the length difference.
class LengthGap : public LevenshteinDistance {
public:
    LengthGap() : LevenshteinDistance(1, 1) {}
    // Lengths are unsigned, so the shorter is subtracted from the longer. ACGT against TT gives 2
    // where the real edit distance is 3, which lets a row tell which of the two was used.
    unsigned int distance(const Sequence& a, const Sequence& b) override {
        return static_cast<unsigned int>(a.length() > b.length() ? a.length() - b.length()
                                                                  : b.length() - a.length());
    }
};

class ShiftGap : public PhaseshiftDist {
public:
    ShiftGap() : PhaseshiftDist(1, 1) {}
    // The constant 7 cannot be mistaken for a real phaseshift distance of the two-letter sequences
    // it is used on, so seeing it in an answer shows that this override was called.
    unsigned int distance(const Sequence& a, const Sequence& b) override {
        return a == b ? 0u : 7u;
    }
};

// The first member equals the candidate ACGT of set_cases, so its nearest distance can be 0, and
// ACGT and ACGA differ in one place. The vector is static, so the returned reference stays valid
// after the call.
const Set& small_set() {
    static const Set set = {Sequence("ACGT"), Sequence("TTTT"), Sequence("ACGA")};
    return set;
}
// Returned by value and called inside the rows, so the set is built in the child and counts
// against that row's memory cap.
Set many_equal() { return Set(100000, Sequence("ACGTACGTAC")); }
std::string letters(char c, std::size_t n = 1000000) { return std::string(n, c); }

// The plain table's value for a member set read as seq_length codes (small
// tables only).
uint32_t plain_min_seq(bool seqlev, const Set& set, const Sequence& candidate, uint64_t seq_length,
                       uint32_t s, uint32_t g) {
    // Starts at the largest value, which is therefore the result for an empty set.
    uint32_t best = kMax;
    for (const Sequence& m : set) {
        // A member is read at seq_length codes but the candidate at its own length. With
        // seq_length 0 and unit Levenshtein costs the members become empty, and ACGT lies 4
        // insertions away.
        const edit_reference::Codes r = edit_reference::codes(m, seq_length);
        const edit_reference::Codes c = edit_reference::codes(candidate);
        best = std::min(best, seqlev ? edit_reference::seqlev(r, c, s, g)
                                     : edit_reference::lev(r, c, s, g));
    }
    return best;
}

std::vector<Case> sequence_cases() {
    // The lambdas capture this by value because they run long after the function has returned.
    const Sequence huge(kHuge, kHuge);
    return {
        {"Sequence(0, 0) predicates and text",
         [] {
             const Sequence s(0, 0);
             return predicates(s) + " text='" + s.asString() + "'";
         },
         "gc=0 right=false triples=false selfcomp=true text=''"},
        {"Sequence(2^64-1, 2^64-1) reads",
         [huge] {
             // A base takes 3 bits, so 64 bits hold 21 full bases and one bit of position 21. With
             // all bits set, position 0 reads 7 (T), position 21 reads 1 (G), and positions beyond
             // the value read 0 (A). That single G is also why the GC count is 1.
             return num(huge.at(0)) + num(huge.at(21)) + num(huge.at(22)) + num(huge.at(kHuge)) +
                    " " + predicates(huge);
         },
         "7100 gc=1 right=false triples=true selfcomp=false"},
        {"Sequence(2^64-1, 2^64-1) edits",
         [huge] {
             // Substituting past the stored bits changes nothing. Insert and append push the
             // length from 2^64 - 1 to 0 and keep the value. Remove shifts one base out (value >>
             // 3), and truncating to 21 keeps 63 bits (value >> 1).
             return value_length(huge.substitute(kHuge - 1, 0)) + " " +
                    value_length(huge.insert(kHuge, 1)) + " " + value_length(huge.remove(0)) +
                    " " + value_length(huge.truncate(21)) + " " +
                    value_length(huge.append(Sequence(7, 1))) + " " +
                    value_length(huge.truncate(kHuge));
         },
         num(kHuge) + "/" + num(kHuge - 1 + 1) + " " + num(kHuge) + "/0 " + num(kHuge >> 3) + "/" +
             num(kHuge - 1) + " " + num(kHuge >> 1) + "/21 " + num(kHuge) + "/0 " + num(kHuge) +
             "/" + num(kHuge)},
        {"Sequence(0, 2^64-1) as text",
         [] { return num(Sequence(0, kHuge).asString().size()); },
         error("A sequence this long cannot be written as text.")},
        {"Sequence(0, 2^40) as text exhausts the memory cap",
         [] { return num(Sequence(0, uint64_t(1) << 40).asString().size()); },
         error("std::bad_alloc")},
        {"Sequence of 10^6 letters",
         [] {
             // Positions 0 to 20 keep their T, position 21 keeps the lowest bit of T and reads as
             // G, and the rest reads as A. The first 23 characters show this change; the search
             // from 23 on confirms that only A follows.
             const Sequence s(letters('T'));
             const std::string text = s.asString();
             return num(s.length()) + " " + predicates(s) + " " + text.substr(0, 23) + " " +
                    flag(text.find_first_not_of('A', 23) == std::string::npos);
         },
         "1000000 gc=1 right=false triples=true selfcomp=false TTTTTTTTTTTTTTTTTTTTTGA true"},
        {"Sequence of the empty text",
         [] { return value_length(Sequence("")) + " " + num(Sequence::parse("")); }, "0/0 0"},
    };
}

std::vector<Case> distance_cases() {
    std::vector<Case> cases = {
        {"Hamming distance of empty sequences",
         [] { return num(HammingDistance(1).distance(Sequence(""), Sequence(""))); }, "0"},
        {"Hamming distance of 10^6 letters, cost 2^32-1",
         [] {
             // Positions 0 to 21 differ and the rest reads A on both sides, so the cost is added
             // 22 times modulo 2^32: 22 * (2^32 - 1) wraps to 4294967274.
             return num(HammingDistance::static_distance(Sequence(letters('T')),
                                                         Sequence(letters('A')), kMax));
         },
         num(uint32_t(22u * kMax))},
        {"Hamming distance of 10^6 letters, cost 0",
         [] {
             return num(HammingDistance(0).distance(Sequence(letters('T')), Sequence(letters('A'))));
         },
         "0"},
        {"Hamming distance over 2^64-1 positions",
         [] {
             // Stepping through 2^64 - 1 positions could never end within the cap, so the answer
             // has to come from the 22 positions that the value covers.
             return num(HammingDistance(1).distance(Sequence(kHuge, kHuge), Sequence(0, kHuge)));
         },
         "22"},
        {"Levenshtein distance, empty against 10^6 letters",
         [] {
             return num(LevenshteinDistance::static_distance(Sequence(""), Sequence(letters('T')),
                                                             1, 1));
         },
         "1000000"},
        {"Levenshtein distance, 10^6 letters against one",
         [] {
             return num(LevenshteinDistance(1, 1).distance(Sequence(letters('T')), Sequence("T")));
         },
         "999999", 5},
        {"Levenshtein distance, costs 2^32-1",
         [] {
             // Four insertions at 2^32 - 1 wrap to 4294967292. The sum is expected to wrap and not
             // to stop at the maximum.
             return num(LevenshteinDistance(kMax, kMax).distance(Sequence(""), Sequence("ACGT")));
         },
         num(uint32_t(4u * kMax))},
        {"Levenshtein distance, costs 0",
         [] {
             return num(LevenshteinDistance(0, 0).distance(Sequence("ACGT"), Sequence(letters('C'))));
         },
         "0", 5},
        {"Levenshtein distance of two texts of 10^6 letters",
         [] {
             // A full table would have 10^12 cells, far beyond 2 seconds. The sequences differ in
             // their first 22 positions and agree after that, which gives 22 substitutions.
             return num(LevenshteinDistance(1, 1).distance(Sequence(letters('T')),
                                                           Sequence(letters('A'))));
         },
         "22"},
        {"Sequence-Levenshtein distance of two texts of 10^6 letters",
         [] {
             return num(SequenceLevenshteinDistance(1, 1).distance(Sequence(letters('T')),
                                                                   Sequence(letters('A'))));
         },
         "22"},
        {"edit distances of lengths 2^64-1, cost_indel 0",
         [] {
             // With free insertions and deletions any sequence turns into any other at no cost, so
             // the answer is 0 whatever a substitution costs.
             const Sequence x(kHuge, kHuge), y(0, kHuge);
             return num(LevenshteinDistance(kMax, 0).distance(x, y)) + " " +
                    num(SequenceLevenshteinDistance(1, 0).distance(x, y));
         },
         "0 0"},
        {"Sequence-Levenshtein distance, 10^6 letters against empty",
         [] {
             // This metric does not charge for what is left over at the end of the first sequence,
             // so the answer is 0; plain Levenshtein charges the full 10^6 between the same two
             // texts.
             return num(SequenceLevenshteinDistance(1, 1).distance(Sequence(letters('T')),
                                                                   Sequence("")));
         },
         "0"},
        {"Sequence-Levenshtein distance, costs 2^32-1",
         [] {
             // Expected from the reference table, since wrapping upsets the order of sums: one
             // step costs 4294967295 but two steps wrap to 4294967294 and count as nearer. The
             // codes 0 and 6 are A and C.
             return num(SequenceLevenshteinDistance::static_distance(Sequence("AC"), Sequence("CA"),
                                                                     kMax, kMax));
         },
         num(edit_reference::seqlev({0, 6}, {6, 0}, kMax, kMax))},
        {"Phaseshift distance of empty sequences",
         [] { return num(PhaseshiftDist(1, 1).distance(Sequence(""), Sequence(""))); }, "0"},
        {"Phaseshift distance of 10^6 letters",
         [] {
             return num(PhaseshiftDist(1, 1).distance(Sequence(letters('T')), Sequence(letters('A'))));
         },
         "22", 5},
        // One base put in front makes the length 2^64, which wraps to 0 as
        // every 64-bit length does: nothing is left to compare.
        {"Phaseshift distance of lengths 2^64-1",
         [] {
             return num(PhaseshiftDist(1, 1).distance(Sequence(kHuge, kHuge), Sequence(0, kHuge)));
         },
         "1"},
        {"Phaseshift distance of unequal lengths",
         [] { return num(PhaseshiftDist(1, 1).distance(Sequence("AC"), Sequence("A"))); },
         error("Lengths of both sequences need to be equal.")},
        {"Phaseshift limited distance, limit 0",
         [] {
             // The result is cut off at the limit, so 0 comes back although the sequences differ.
             // With a limit of 0 the answer says nothing about equality.
             return num(PhaseshiftDist::static_limited_distance(Sequence("ACGT"), Sequence("TTTT"),
                                                                0, 1, 1));
         },
         "0"},
        {"Phaseshift distance, costs 0",
         [] {
             return num(PhaseshiftDist::static_distance(Sequence("ACGT"), Sequence("TGCA"), 0, 0));
         },
         "0"},
        {"Phaseshift distance, costs 2^32-1",
         [] {
             return num(PhaseshiftDist::static_distance(Sequence("ACGT"), Sequence("TGCA"), kMax,
                                                        kMax));
         },
         num(uint32_t(4u * kMax))},
    };
    return cases;
}

// The set operations of every metric with seq_length 0, 21, 22 and 2^64-1,
// required_distance 0 and 2^32-1, empty sets and 10^5 equal members.
std::vector<Case> set_cases() {
    std::vector<Case> cases;
    const Sequence candidate("ACGT");
    // Describes a metric twice: make builds the real object, while edit, seqlev, s and g tell the
    // reference table how to compute the same distance. The costs must match those inside make.
    struct Metric {
        std::string name;
        std::function<std::unique_ptr<Distance>()> make;
        bool edit;
        bool seqlev;
        // Read just for the edit metrics; the other rows carry values that are not used.
        uint32_t s, g;
    };
    const std::vector<Metric> metrics = {
        {"Hamming(1)", [] { return std::make_unique<HammingDistance>(1); }, false, false, 1, 1},
        {"Levenshtein(1, 1)", [] { return std::make_unique<LevenshteinDistance>(1, 1); }, true,
         false, 1, 1},
        {"Levenshtein(2^32-1, 2^32-1)",
         [] { return std::make_unique<LevenshteinDistance>(kMax, kMax); }, true, false, kMax, kMax},
        {"Sequence-Levenshtein(1, 1)",
         [] { return std::make_unique<SequenceLevenshteinDistance>(1, 1); }, true, true, 1, 1},
        {"Sequence-Levenshtein(0, 2^32-1)",
         [] { return std::make_unique<SequenceLevenshteinDistance>(0, kMax); }, true, true, 0,
         kMax},
        {"Phaseshift(1, 1)", [] { return std::make_unique<PhaseshiftDist>(1, 1); }, false, false, 1,
         1},
    };
    for (const Metric& m : metrics) {
        // Copied so that the lambdas can capture it by value. The metrics vector is gone by the
        // time the rows run.
        const auto make = m.make;
        // Length 0 empties the members, 21 is the last length with whole bases, and 22 adds the
        // position of which one bit is stored.
        for (uint64_t sl : {uint64_t(0), uint64_t(21), uint64_t(22)}) {
            const std::string at = m.name + " seq_length " + num(sl);
            uint32_t min_seq, min_set;
            if (m.edit) {
                min_seq = plain_min_seq(m.seqlev, small_set(), candidate, sl, m.s, m.g);
                min_set = kMax;
                // Goes through the three pairs of the set. The second member is rebuilt with
                // length sl because plain_min_seq reads its candidate at that candidate's own
                // length, while the set operation reads both members at seq_length.
                for (std::size_t i = 0; i < small_set().size(); ++i)
                    for (std::size_t j = i + 1; j < small_set().size(); ++j)
                        min_set = std::min(min_set, plain_min_seq(m.seqlev, {small_set()[i]},
                                                                  Sequence(small_set()[j].value(), sl),
                                                                  sl, m.s, m.g));
            } else {
                // Fixed values are enough here because these metrics do not use seq_length; all
                // three lengths give the same answers.
                min_seq = 0;  // the set holds the candidate
                min_set = 1;  // ACGT and ACGA
            }
            cases.push_back({at + " min_seq_distance",
                             [make, candidate, sl] {
                                 return num(make()->min_seq_distance(small_set(), candidate, sl));
                             },
                             num(min_seq)});
            cases.push_back(
                {at + " min_set_distance",
                 [make, sl] { return num(make()->min_set_distance(small_set(), sl)); },
                 num(min_set)});
            cases.push_back({at + " is_seq_insertable, required 0 and 2^32-1",
                             [make, candidate, sl] {
                                 // An unsigned distance is never below 0, so the first call must
                                 // be true. The second is true only when the nearest distance is
                                 // itself 2^32 - 1.
                                 const std::unique_ptr<Distance> d = make();
                                 return flag(d->is_seq_insertable(small_set(), candidate, sl, 0)) +
                                        flag(d->is_seq_insertable(small_set(), candidate, sl, kMax));
                             },
                             "true" + flag(min_seq >= kMax)});
        }
        cases.push_back({m.name + " empty set",
                         [make, candidate] {
                             // An empty set and a set of one member have no pair to measure, so
                             // both minima stay at 2^32 - 1, and even the largest required
                             // distance is met. This has to be settled before any table of 2^64 -
                             // 1 columns is attempted.
                             const std::unique_ptr<Distance> d = make();
                             return num(d->min_seq_distance({}, candidate, kHuge)) + " " +
                                    num(d->min_set_distance({}, kHuge)) + " " +
                                    num(d->min_set_distance({candidate}, kHuge)) + " " +
                                    flag(d->is_seq_insertable({}, candidate, kHuge, kMax));
                         },
                         num(kMax) + " " + num(kMax) + " " + num(kMax) + " true"});
        cases.push_back({m.name + " 10^5 equal members",
                         [make] {
                             const Set set = many_equal();
                             const Sequence same("ACGTACGTAC");
                             const std::unique_ptr<Distance> d = make();
                             // The candidate equals the members, so the distance is 0: too near
                             // for a required distance of 1, near enough to pass at 0.
                             return num(d->min_seq_distance(set, same, 10)) + " " +
                                    flag(d->is_seq_insertable(set, same, 10, 1)) + " " +
                                    flag(d->is_seq_insertable(set, same, 10, 0));
                         },
                         "0 false true", 5, 256});
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. For 10^5 members the pairs number 4,999,950,000.
        if (m.name.rfind("Phaseshift", 0) != 0) {
            // The phaseshift metric measures all m (m - 1) / 2 pairs, so its
            // set of 10^5 members is quadratic work of the input's own size.
            cases.push_back({m.name + " min_set_distance of 10^5 equal members",
                             [make] { return num(make()->min_set_distance(many_equal(), 10)); },
                             "0", 5, 256});
        }
    }
    // seq_length 2^64-1 where the whole table's sums fit: cost_indel 0.
    cases.push_back({"Levenshtein(5, 0) seq_length 2^64-1",
                     [candidate] {
                         // Free insertions and deletions bring every distance down to 0, so no
                         // edit table of that size is needed, and a required distance of 1 is not
                         // met.
                         LevenshteinDistance d(5, 0);
                         return num(d.min_seq_distance(small_set(), candidate, kHuge)) + " " +
                                num(d.min_set_distance(small_set(), kHuge)) + " " +
                                flag(d.is_seq_insertable(small_set(), candidate, kHuge, 1));
                     },
                     "0 0 false"});
    cases.push_back({"Sequence-Levenshtein(2^32-1, 0) seq_length 2^64-1",
                     [candidate] {
                         SequenceLevenshteinDistance d(kMax, 0);
                         return num(d.min_seq_distance(small_set(), candidate, kHuge)) + " " +
                                num(d.min_set_distance(small_set(), kHuge));
                     },
                     "0 0"});
    // The largest seq_length whose sums fit with unit costs.
    cases.push_back({"Levenshtein(1, 1) seq_length 4 * 10^9",
                     [candidate] {
                         // The member ACGT matches the candidate in its first four places, and the
                         // remaining 4 * 10^9 - 4 positions are one indel each. No member can be
                         // nearer, as the length difference alone costs that much.
                         return num(LevenshteinDistance::static_min_seq_distance(
                             small_set(), candidate, 4000000000ull, 1, 1));
                     },
                     num(4000000000ull - 4)});
    cases.push_back({"Hamming and Phaseshift ignore seq_length 2^64-1",
                     [candidate] {
                         return num(HammingDistance(1).min_set_distance(small_set(), kHuge)) + " " +
                                num(PhaseshiftDist(1, 1).min_seq_distance(small_set(), candidate,
                                                                          kHuge));
                     },
                     "1 0"});
    // seq_length 2^64-1 where the sums wrap: the pairs' table would need
    // 2^64 cells a row, which no allocation gives.
    cases.push_back({"Levenshtein(1, 1) min_set_distance seq_length 2^64-1",
                     [] {
                         return num(LevenshteinDistance(1, 1).min_set_distance(small_set(), kHuge));
                     },
                     error("An edit table row of this many cells cannot be held.")});
    return cases;
}

std::vector<Case> demultiplex_cases() {
    // Two barcodes are the minimum that demultiplexing accepts. They are equal, so both fit a read
    // equally well.
    const Texts two_empty = {"", ""};
    // Built in the parent, so these letters belong to the child's starting size and not to the
    // memory the row may add.
    const Texts long_ac = {letters('A'), letters('C')};
    std::vector<Case> cases = {
        {"Hamming demultiplex of length-0 barcodes and reads",
         [two_empty] { return frame(HammingDistance(1).demultiplex(two_empty, {""})); },
         "0/-/0;"},
        {"Levenshtein demultiplex, length-0 barcodes",
         [two_empty] { return frame(LevenshteinDistance(1, 1).demultiplex(two_empty, {"ACGT"})); },
         "0/-/4;"},
        {"Sequence-Levenshtein demultiplex, length-0 barcodes and read",
         [two_empty] {
             return frame(SequenceLevenshteinDistance(1, 1).demultiplex(two_empty, {""}));
         },
         "0/-/0;"},
        {"Phaseshift demultiplex, length-0 barcodes and read",
         [two_empty] { return frame(PhaseshiftDist(1, 1).demultiplex(two_empty, {""})); },
         "0/-/0;"},
        {"Hamming demultiplex of 10^6 letters",
         [long_ac] { return frame(HammingDistance(1).demultiplex(long_ac, {letters('C')})); },
         "1000000/C/0;", 5, 256},
        {"Levenshtein demultiplex, read of 10^6 letters",
         [] {
             // ACGT shares its A with the read: 3 substitutions and 999996 insertions make 999999.
             // TTTT shares nothing and needs 1000000. Here the letters of the text count in full,
             // not just those that fit a Sequence.
             return frame(LevenshteinDistance(1, 1).demultiplex({"ACGT", "TTTT"}, {letters('A')}));
         },
         "4/A/999999;", 5, 256},
        {"Sequence-Levenshtein demultiplex, read of 10^6 letters",
         [] {
             // The long tail of the read is free in this metric, leaving the 3 substitutions of
             // ACGT against 4 for TTTT.
             return frame(
                 SequenceLevenshteinDistance(1, 1).demultiplex({"ACGT", "TTTT"}, {letters('A')}));
         },
         "4/A/3;", 5, 256},
        {"Levenshtein demultiplex, barcodes of 10^6 letters",
         [long_ac] { return frame(LevenshteinDistance(1, 1).demultiplex(long_ac, {"C"})); },
         "1000000/C/999999;", 5, 256},
        {"Phaseshift demultiplex of 10^6 letters",
         [long_ac] { return frame(PhaseshiftDist(1, 1).demultiplex(long_ac, {letters('A')})); },
         "1000000/A/0;", 5, 256},
        {"demultiplex without reads",
         [] { return frame(LevenshteinDistance(1, 1).demultiplex({"AC", "GT"}, {})); },
         error("At least one read and two barcodes need to be provided")},
        {"demultiplex with one barcode",
         [] { return frame(HammingDistance(1).demultiplex({"AC"}, {"AC"})); },
         error("At least one read and two barcodes need to be provided")},
        {"Levenshtein demultiplex, barcodes of two lengths",
         [] { return frame(LevenshteinDistance(1, 1).demultiplex({"AC", "G"}, {"AC"})); },
         error("Length of all barcodes must be equal. (At the moment).")},
        {"Hamming demultiplex, read of another length",
         [] { return frame(HammingDistance(1).demultiplex({"AC", "GT"}, {"A"})); },
         error("Length of all reads must be equal to barcode length.")},
        {"Levenshtein demultiplex, costs 2^32-1",
         [] { return frame(LevenshteinDistance(kMax, kMax).demultiplex({"AC", "GT"}, {"AG"})); },
         [] {
             using edit_reference::bytes;
             // This lambda is called on the spot, while the table is being built, so the row holds
             // a finished string. Costs this large wrap, so the nearer barcode is taken from the
             // reference table instead of being written down by hand.
             const uint32_t ac = edit_reference::lev(bytes("AC"), bytes("AG"), kMax, kMax);
             const uint32_t gt = edit_reference::lev(bytes("GT"), bytes("AG"), kMax, kMax);
             // The strict comparison gives a tie to the first barcode, the same order in which the
             // metrics resolve ties.
             return std::string(gt < ac ? "2/G/" : "2/A/") + num(std::min(ac, gt)) + ";";
         }()},
        {"Levenshtein demultiplexer assign",
         [] {
             LevenshteinDistance d(1, 1);
             // The first read equals barcode 0 and is 3 substitutions from barcode 1. The empty
             // read is 4 away from both, so the lower index wins and the runner-up has the same
             // distance.
             return assign_all(d, {"ACGT", "TTTT"}, {"ACGT", ""}, 0, 2);
         },
         "0/0/3;0/4/4;"},
        {"Sequence-Levenshtein demultiplexer assign, empty read",
         [] {
             SequenceLevenshteinDistance d(1, 1);
             return assign_all(d, {"ACGT", "TTTT"}, {""}, 0, 1);
         },
         "0/0/0;"},
        {"demultiplexer assign of an empty range",
         [] {
             HammingDistance d(1);
             // An empty range is no error here, whereas demultiplex refuses an empty list of
             // reads. The empty answer cannot be confused with a crash, which run_capped reports
             // by its own text.
             return assign_all(d, {"AC", "GT"}, {}, 0, 0);
         },
         ""},
        {"demultiplexer assign past the reads",
         [] {
             HammingDistance d(1);
             return assign_all(d, {"AC", "GT"}, {"AC"}, 0, 2);
         },
         error("Read range out of bounds.")},
        {"Phaseshift demultiplexer, read of another length",
         [] {
             PhaseshiftDist d(1, 1);
             return assign_all(d, {"AC", "GT"}, {"A"}, 0, 1);
         },
         error("Lengths of both sequences need to be equal.")},
        {"Phaseshift demultiplexer, 10^6 letters",
         [long_ac] {
             PhaseshiftDist d(1, 1);
             return assign_all(d, long_ac, {letters('C')}, 0, 1);
         },
         // Read as sequences: C (code 6) keeps a 0 in bit 63, so position 21
         // reads as A in both, and 21 positions differ.
         "1/0/21;", 5, 256},
    };
    return cases;
}

std::vector<Case> override_and_cache_cases() {
    const Sequence a("ACGT"), b("TT");
    return {
        {"a subclass's own distance",
         [a, b] {
             LengthGap gap;
             Distance& d = gap;
             // The direct call uses the override and gives 2. The set operation works from the
             // edit table and gives 3: two deletions and one substitution from ACGT to TT.
             return num(d.distance(a, b)) + " " + num(d.min_seq_distance({a}, b, 4));
         },
         "2 3"},
        {"CacheDistance over a subclass",
         [a, b] {
             CacheDistance cache(boost::shared_ptr<Distance>(new LengthGap()));
             // One statement each: the memo grows in this order.
             const std::string first = num(cache.distance(a, b));
             // Answered from the memo, so it must not add a second entry for the same pair.
             const std::string again = num(cache.distance(a, b));
             // Measured through the override, unlike the plain set operation: lengths 4, 2 and 1
             // give gaps of 2, 3 and 1, so the minimum is 1. The pair already measured plus the
             // two new ones make a memo of 3.
             const std::string set = num(cache.min_set_distance({a, b, Sequence("A")}, kHuge));
             return first + " " + again + " " + set + " " + num(cache.memo_size());
         },
         "2 2 1 3"},
        {"Phaseshift subclass demultiplexer measures through its distance",
         [] {
             ShiftGap d;
             // AC equals barcode 0, with the other at 7. TT equals neither, so both are at 7 and
             // the first index is kept.
             return assign_all(d, {"AC", "GT"}, {"AC", "TT"}, 0, 2);
         },
         "0/0/7;0/7/7;"},
        {"CacheDistance over an empty handle: what needs no metric",
         [a] {
             CacheDistance cache{boost::shared_ptr<Distance>()};
             // None of these calls needs the wrapped metric: equal sequences are at distance 0,
             // and empty or single-member sets have no pair. They leave the memo empty as well, so
             // equal pairs are not stored.
             const std::string answers =
                 num(cache.distance(a, a)) + " " + num(cache.min_seq_distance({}, a, kHuge)) + " " +
                 num(cache.min_set_distance({a}, kHuge)) + " " +
                 flag(cache.is_seq_insertable({}, a, kHuge, kMax)) + " " +
                 num(cache.min_set_distance(Set(10000, a), 0));
             return answers + " " + num(cache.memo_size());
         },
         "0 " + num(kMax) + " " + num(kMax) + " true 0 0", 5},
        {"CacheDistance over an empty handle: distance",
         [a, b] {
             CacheDistance cache{boost::shared_ptr<Distance>()};
             return num(cache.distance(a, b));
         },
         error("CacheDistance wraps no metric.")},
        {"CacheDistance over an empty handle: set operation",
         [a, b] {
             CacheDistance cache{boost::shared_ptr<Distance>()};
             // One member equals the candidate, but the other does not, and measuring that pair
             // needs the missing metric.
             return flag(cache.is_seq_insertable({a, b}, b, 0, 1));
         },
         error("CacheDistance wraps no metric.")},
        {"CacheDistance over an empty handle: demultiplex",
         [] {
             CacheDistance cache{boost::shared_ptr<Distance>()};
             // The read is identical to a barcode, yet the error still comes: the shortcut for
             // equal sequences does not apply to demultiplexing.
             return frame(cache.demultiplex({"AC", "GT"}, {"AC"}));
         },
         error("CacheDistance wraps no metric.")},
        {"CacheDistance over an empty handle: demultiplexer",
         [] {
             CacheDistance cache{boost::shared_ptr<Distance>()};
             return assign_all(cache, {"AC", "GT"}, {"AC"}, 0, 1);
         },
         error("CacheDistance wraps no metric.")},
        {"CacheDistance, 10^5 equal members",
         [] {
             CacheDistance cache(boost::shared_ptr<Distance>(new LevenshteinDistance(1, 1)));
             const Set set = many_equal();
             // Equality settles this before seq_length is looked at; 2^64 - 1 with unit costs
             // would otherwise call for an impossible table. The memo stays at 0 even after 10^5
             // comparisons.
             const std::string d = num(cache.min_seq_distance(set, set[0], kHuge));
             return d + " " + num(cache.memo_size());
         },
         "0 0", 5, 256},
        {"factory: unknown name",
         [] { return num(create_distance_func("Levenshtein", 1, 1)->distance(Sequence(""), Sequence(""))); },
         error("Unrecognized distance metric given.")},
    };
}

}  // namespace

TEST(Hostile, EveryRowGivesItsDocumentedAnswerWithinItsCaps) {
    // The whole table is built in the parent before the first fork, so expected values taken from
    // the reference tables are computed outside the caps.
    std::vector<Case> cases;
    for (auto part : {sequence_cases, distance_cases, set_cases, demultiplex_cases,
                      override_and_cache_cases})
        for (Case& c : part()) cases.push_back(std::move(c));
    std::size_t failures = 0;
    for (const Case& c : cases) {
        // Rows run one after another, each child being reaped before the next starts, so they do
        // not compete for time or memory.
        const std::string answer = run_capped(c);
        if (answer != c.expected) {
            // ADD_FAILURE records the mismatch without leaving the function, so later rows still
            // run and the closing count covers the whole table.
            ++failures;
            ADD_FAILURE() << c.name << "\n  answer:   " << answer << "\n  expected: " << c.expected;
        }
    }
    std::printf("hostile table: %zu rows, %zu failed\n", cases.size(), failures);
}
