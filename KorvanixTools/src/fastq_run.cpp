// One demultiplexing run over FASTQ inputs: reads come in chunks, every read
// (with its index read and mate) is written unchanged to the output of its
// sample. R drives the run chunk by chunk, so that it can show progress and
// notice Ctrl-C between chunks; the files are opened, closed, renamed and
// removed by R, under names R chooses. Here are the run handle, its chunk
// loop and the choice of each read's sample; fastq_input reads the records
// in pairs and cuts the barcode windows, fastq_output writes the records.
//
// Memory is bounded by the chunk: the records of two chunks (the one being
// written and the one read ahead), the barcode windows and assignments of
// one, reused from chunk to chunk, plus what the outputs hold (their
// budget, whatever the number of samples).
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assign_reads.h"
#include "fastq_input.h"
#include "fastq_output.h"
#include "metric_handle.h"
#include "tie_break.h"

namespace {

struct Settings {
    fastq::WindowLayout layout;
    double max_distance;
    bool ambiguous_first;  // ties go to the earliest barcode instead of undetermined
    bool break_ties;       // an edit metric: ties are ranked by ties::rank
    uint64_t cost_sub, cost_indel;
};

class Run {
public:
    Run(SEXP metric, const std::vector<std::string>& barcodes, const Settings& settings,
        const std::vector<std::string>& out_paths, const std::vector<std::string>& mate_paths,
        int threads, int level)
        : settings_(settings),
          metric_(metric_from_sexp(metric)),
          demux_(metric_->demultiplexer(barcodes)),
          barcodes_(barcodes),
          threads_(threads),
          outputs_(out_paths, mate_paths, level, threads),
          counts_(barcodes.size() + 1, 0),
          distance_sums_(barcodes.size() + 1, 0.0),
          index_cut_(barcodes.size() + 1, 0.0) {
        // A demultiplexer of one barcode given twice measures a window
        // against that barcode alone, on the texts as they are; one of a
        // group of barcodes finds the group's nearest ones.
        if (settings_.break_ties) {
            for (const std::string& b : barcodes)
                alone_.push_back(metric_->demultiplexer(std::vector<std::string>{b, b}));
            for (std::size_t g = 0; g < barcodes.size(); g += kTieGroup) {
                std::vector<std::string> group(barcodes.begin() + g,
                                               barcodes.begin() + std::min(barcodes.size(), g + kTieGroup));
                if (group.size() == 1) group.push_back(group[0]);
                groups_.push_back(metric_->demultiplexer(group));
            }
        }
    }

    ~Run() {
        if (reading_ahead_) read_ahead_.join();
    }

    void input(const std::string& fastq, const std::string& index, const std::string& mate) {
        if (mate.empty() == outputs_.has_mates())
            throw fastq::Error("every input needs a mate file when one has");
        fastq::InputOptions options;
        options.threads = threads_;
        input_.reset(new fastq::PairedInput(fastq, index, mate, options));
    }

    // Up to `chunk` reads of the current input; 0 once it is used up.
    // assigned() then tells how many of them went to a sample.
    //
    // With several threads the next chunk is read (and decompressed) on a
    // thread of its own while this one is assigned and written; the readers
    // belong to that thread until it is joined, and nothing else touches
    // them meanwhile.
    std::size_t step(std::size_t chunk) {
        assigned_last_ = 0;
        if (!input_) return 0;
        if (reading_ahead_) {
            join_read_ahead();
            std::swap(current_, next_);
        } else {
            input_->fill(current_, chunk, true);
        }
        if (!current_.last && threads_ > 1) {
            reading_ahead_ = true;
            read_ahead_ = std::thread([this, chunk] {
                try {
                    input_->fill(next_, chunk, false);
                } catch (...) {
                    read_ahead_error_ = std::current_exception();
                }
            });
        }
        const std::size_t n = current_.size;
        fastq::barcode_windows(current_, input_->has_index(), settings_.layout, windows_, slot_,
                               cut_);
        assign_reads(*demux_, windows_, assigned_, threads_);
        choose();
        Rcpp::checkUserInterrupt();
        write(current_);
        outputs_.flush();
        offset_ = current_.offset;
        if (current_.last) {
            offset_done_ += current_.offset;
            offset_ = 0;
            input_.reset();
        }
        return n;
    }

    // Compressed bytes of all inputs consumed so far (up to the chunk last
    // handed out).
    double offset() const { return static_cast<double>(offset_done_ + offset_); }

    void close() {
        join_read_ahead();
        outputs_.close();
    }

    const std::vector<double>& counts() const { return counts_; }
    const std::vector<double>& distance_sums() const { return distance_sums_; }
    // Per output: the reads whose index read was longer than the barcodes.
    const std::vector<double>& index_cut() const { return index_cut_; }
    // The reads of the last step that went to a sample.
    std::size_t assigned() const { return assigned_last_; }

private:
    // Waits for the chunk being read ahead; its error, if any, is raised here.
    void join_read_ahead() {
        if (!reading_ahead_) return;
        read_ahead_.join();
        reading_ahead_ = false;
        if (read_ahead_error_) {
            std::exception_ptr error = read_ahead_error_;
            read_ahead_error_ = nullptr;
            std::rethrow_exception(error);
        }
    }

    // The sample of every window: its nearest barcode within max_distance;
    // a tie goes to the winner of ties::rank where the metric has one, else
    // (or when the rank ties too) to the earliest barcode of the top with
    // ambiguous_first, else nowhere.
    void choose() {
        const std::size_t undetermined = counts_.size() - 1;
        chosen_.assign(windows_.size(), undetermined);
        tied_windows_.clear();
        tied_slots_.clear();
        for (std::size_t s = 0; s < windows_.size(); ++s) {
            const korvanix::Assignment& a = assigned_[s];
            if (a.barcode == korvanix::kNoBarcode ||
                static_cast<double>(a.distance) > settings_.max_distance)
                continue;
            if (a.runner_up != a.distance || (settings_.ambiguous_first && !settings_.break_ties)) {
                chosen_[s] = a.barcode;
            } else if (settings_.break_ties) {
                tied_slots_.push_back(s);
                tied_windows_.push_back(windows_[s]);
            }
        }
        if (tied_slots_.empty()) return;
        // The barcodes at the nearest distance of each tied window, in index
        // order. Each group of barcodes meets every tied window at once: a
        // group whose nearest is farther holds none of them, one whose
        // runner-up is farther holds just its nearest, and only a group with
        // two or more (rare) has each of its barcodes measured alone. The
        // groups are shared among the threads in ranges (one parallel pass
        // per chunk), the finds of each range taken in turn.
        const std::size_t tied = tied_slots_.size();
        tied_barcodes_.resize(tied);
        for (auto& t : tied_barcodes_) t.clear();
        tie_finds_.resize(static_cast<std::size_t>(threads_));
        for (auto& finds : tie_finds_) finds.clear();
        run_ranges(groups_.size(), threads_,
                   [this, tied](std::size_t begin, std::size_t end, std::size_t worker,
                                korvanix::Interrupt& interrupt) {
                       std::vector<korvanix::Assignment> nearest(tied);
                       korvanix::Assignment alone;
                       std::vector<std::pair<std::size_t, std::size_t>>& finds = tie_finds_[worker];
                       for (std::size_t g = begin; g < end; ++g) {
                           groups_[g]->assign(tied_windows_, 0, tied, nearest.data(), interrupt);
                           const std::size_t first = g * kTieGroup;
                           const std::size_t last = std::min(alone_.size(), first + kTieGroup);
                           for (std::size_t t = 0; t < tied; ++t) {
                               const uint32_t d = assigned_[tied_slots_[t]].distance;
                               if (nearest[t].distance != d) continue;
                               if (nearest[t].runner_up != d) {
                                   finds.emplace_back(t, first + nearest[t].barcode);
                                   continue;
                               }
                               for (std::size_t b = first; b < last; ++b) {
                                   alone_[b]->assign(tied_windows_, t, t + 1, &alone, interrupt);
                                   if (alone.distance == d) finds.emplace_back(t, b);
                               }
                           }
                       }
                   });
        for (const auto& finds : tie_finds_)
            for (const auto& f : finds) tied_barcodes_[f.first].push_back(f.second);
        for (std::size_t t = 0; t < tied_slots_.size(); ++t) {
            ties::Winner w = ties::winner(barcodes_, tied_barcodes_[t], tied_windows_[t],
                                          settings_.cost_sub, settings_.cost_indel, ranks_);
            if (w.unique || settings_.ambiguous_first) chosen_[tied_slots_[t]] = w.barcode;
        }
    }

    void write(const fastq::Chunk& c) {
        const std::size_t undetermined = counts_.size() - 1;
        assigned_last_ = 0;
        for (std::size_t i = 0; i < c.size; ++i) {
            std::size_t sample = undetermined;
            if (slot_[i] != fastq::kUnmeasured) {
                sample = chosen_[slot_[i]];
                if (sample != undetermined) {
                    distance_sums_[sample] += assigned_[slot_[i]].distance;
                    ++assigned_last_;
                }
            }
            counts_[sample] += 1;
            if (cut_[i]) index_cut_[sample] += 1;
            outputs_.write(sample, c.reads[i], outputs_.has_mates() ? &c.mates[i] : nullptr);
        }
    }

    Settings settings_;
    boost::shared_ptr<Distance> metric_;  // kept for as long as its demultiplexer
    std::unique_ptr<korvanix::Demultiplexer> demux_;
    std::vector<std::string> barcodes_;
    // Barcodes per group of the tie search: few calls per chunk, and few
    // barcodes to measure alone where a group holds two tied ones.
    static constexpr std::size_t kTieGroup = 128;
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> alone_;  // one per barcode, for ties
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> groups_;  // one per kTieGroup barcodes
    int threads_;
    fastq::SampleOutputs outputs_;
    std::unique_ptr<fastq::PairedInput> input_;  // the current input, while it lasts
    fastq::Chunk current_, next_;
    std::thread read_ahead_;
    bool reading_ahead_ = false;
    std::exception_ptr read_ahead_error_;
    std::vector<std::string> windows_;
    std::vector<std::size_t> slot_;
    std::vector<char> cut_;  // per read: its index read is longer than the barcodes
    std::vector<korvanix::Assignment> assigned_;
    std::vector<std::size_t> chosen_;  // the output of each window
    // Tied windows of the chunk, their slots, their nearest barcodes.
    std::vector<std::string> tied_windows_;
    std::vector<std::size_t> tied_slots_;
    std::vector<std::vector<std::size_t>> tied_barcodes_;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> tie_finds_;  // (window, barcode) per worker
    std::vector<ties::Rank> ranks_;
    std::vector<double> counts_, distance_sums_, index_cut_;
    std::size_t assigned_last_ = 0;
    int64_t offset_done_ = 0;  // of the inputs done
    int64_t offset_ = 0;       // of the current input
};

Run& run_of(SEXP handle) {
    Rcpp::XPtr<Run> run(handle);
    if (run.get() == nullptr) Rcpp::stop("the FASTQ run is already closed");
    return *run;
}

}  // namespace

// [[Rcpp::export(rng = false)]]
SEXP fastq_run_open(SEXP metric, std::vector<std::string> barcodes, double barcode_start,
                    double window, bool fixed_length, double max_distance, bool ambiguous_first,
                    bool break_ties, double cost_sub, double cost_indel,
                    std::vector<std::string> out_paths, std::vector<std::string> mate_paths,
                    int threads, int level) {
    Settings s{{static_cast<std::size_t>(barcode_start - 1), static_cast<std::size_t>(window),
                barcodes.at(0).size(), fixed_length},
               max_distance, ambiguous_first, break_ties,
               static_cast<uint64_t>(cost_sub), static_cast<uint64_t>(cost_indel)};
    Rcpp::XPtr<Run> run(new Run(metric, barcodes, s, out_paths, mate_paths, threads, level), true);
    return run;
}

// [[Rcpp::export(rng = false)]]
void fastq_run_input(SEXP handle, std::string fastq, std::string index, std::string mate) {
    run_of(handle).input(fastq, index, mate);
}

// The reads of the next chunk, the compressed bytes consumed so far, and
// how many of the chunk's reads went to a sample.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector fastq_run_step(SEXP handle, double chunk) {
    Run& run = run_of(handle);
    double n = static_cast<double>(run.step(static_cast<std::size_t>(chunk)));
    return Rcpp::NumericVector::create(n, run.offset(), static_cast<double>(run.assigned()));
}

// Closes every output; with `keep`, a failed close is an error. The counts
// (one per barcode, then undetermined), distance sums and cut index reads
// come back.
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_run_close(SEXP handle, bool keep) {
    Rcpp::XPtr<Run> run(handle);
    if (run.get() == nullptr) return Rcpp::List();
    Rcpp::List result;
    if (keep) {
        run->close();
        result = Rcpp::List::create(Rcpp::_["reads"] = run->counts(),
                                    Rcpp::_["distance_sum"] = run->distance_sums(),
                                    Rcpp::_["index_cut"] = run->index_cut());
    }
    run.release();
    return result;
}
