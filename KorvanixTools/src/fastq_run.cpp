// One demultiplexing run over FASTQ inputs: reads come in chunks, every read
// (with its index read and mate) is written unchanged to the output of its
// sample. R drives the run chunk by chunk, so that it can show progress and
// notice Ctrl-C between chunks; the files are opened, closed, renamed and
// removed by R, under names R chooses.
//
// Memory is bounded by the chunk: the records of two chunks (the one being
// written and the one read ahead), the barcode windows and assignments of
// one, reused from chunk to chunk, plus the writers' compression buffers (a
// fixed number of blocks per output).
#include <Rcpp.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <htslib/thread_pool.h>

#include "assign_reads.h"
#include "fastq_io.h"
#include "metric_handle.h"
#include "tie_break.h"

namespace {

// The part of a header that names the read: up to the first blank, without
// a trailing "/1", "/2" or "/3".
std::string read_id(const std::string& header) {
    std::size_t end = header.find_first_of(" \t");
    if (end == std::string::npos) end = header.size();
    if (end >= 3 && header[end - 2] == '/' && header[end - 1] >= '1' && header[end - 1] <= '3')
        end -= 2;
    return header.substr(1, end - 1);
}

struct PoolDeleter {
    void operator()(hts_tpool* pool) const { hts_tpool_destroy(pool); }
};

struct Settings {
    std::size_t barcode_start;  // 0-based position of the window in read 1
    std::size_t window;         // bases taken from there
    std::size_t barcode_length;
    bool fixed_length;          // the metric measures only windows of the barcodes' length
    double max_distance;
    bool ambiguous_first;       // ties go to the earliest barcode instead of undetermined
    bool break_ties;            // an edit metric: ties are ranked by ties::rank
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
          counts_(barcodes.size() + 1, 0),
          distance_sums_(barcodes.size() + 1, 0.0) {
        if (threads > 1) {
            pool_.reset(hts_tpool_init(threads));
            if (!pool_) throw fastq::Error("cannot start compression threads");
        }
        // A demultiplexer of one barcode given twice measures a window
        // against that barcode alone, on the texts as they are.
        if (settings_.break_ties)
            for (const std::string& b : barcodes)
                alone_.push_back(metric_->demultiplexer(std::vector<std::string>{b, b}));
        for (const std::string& path : out_paths)
            out_.emplace_back(new fastq::Writer(path, level, pool_.get()));
        for (const std::string& path : mate_paths)
            mates_out_.emplace_back(new fastq::Writer(path, level, pool_.get()));
    }

    ~Run() {
        if (reading_ahead_) read_ahead_.join();
    }

    void input(const std::string& fastq, const std::string& index, const std::string& mate) {
        if (mate.empty() != mates_out_.empty())
            throw fastq::Error("every input needs a mate file when one has");
        reads_.reset(new fastq::Reader(fastq));
        index_.reset(index.empty() ? nullptr : new fastq::Reader(index));
        mates_.reset(mate.empty() ? nullptr : new fastq::Reader(mate));
    }

    // Up to `chunk` reads of the current input; 0 once it is used up.
    //
    // With several threads the next chunk is read (and decompressed) on a
    // thread of its own while this one is assigned and written; the readers
    // belong to that thread until it is joined, and nothing else touches
    // them meanwhile.
    std::size_t step(std::size_t chunk) {
        if (!reads_) return 0;
        if (reading_ahead_) {
            join_read_ahead();
            std::swap(current_, next_);
        } else {
            fill(current_, chunk, true);
        }
        if (!current_.last && threads_ > 1) {
            reading_ahead_ = true;
            read_ahead_ = std::thread([this, chunk] {
                try {
                    fill(next_, chunk, false);
                } catch (...) {
                    read_ahead_error_ = std::current_exception();
                }
            });
        }
        const std::size_t n = current_.size;
        windows(current_);
        assign_reads(*demux_, windows_, assigned_, threads_);
        choose();
        Rcpp::checkUserInterrupt();
        write(current_);
        offset_ = current_.offset;
        if (current_.last) {
            offset_done_ += current_.offset;
            offset_ = 0;
            reads_.reset();
            index_.reset();
            mates_.reset();
        }
        return n;
    }

    // Compressed bytes of all inputs consumed so far (up to the chunk last
    // handed out).
    double offset() const { return static_cast<double>(offset_done_ + offset_); }

    void close() {
        join_read_ahead();
        for (auto& w : out_) w->close();
        for (auto& w : mates_out_) w->close();
    }

    const std::vector<double>& counts() const { return counts_; }
    const std::vector<double>& distance_sums() const { return distance_sums_; }

private:
    // Records of read 1 and, where given, of the index and mate files.
    struct Chunk {
        std::vector<fastq::Record> reads, index, mates;
        std::size_t size = 0;
        bool last = false;   // the input ends with this chunk
        int64_t offset = 0;  // compressed bytes of the input read up to its end
    };

    // Reads the next chunk of the current input into `c`; on R's thread,
    // lets R interrupt now and then.
    void fill(Chunk& c, std::size_t chunk, bool on_r_thread) {
        std::size_t n = 0;
        // The buffers grow with what is read, so that a chunk_size far
        // beyond the file costs nothing.
        auto room = [&c, this](std::size_t i) {
            if (c.reads.size() <= i) c.reads.resize(i + 1);
            if (index_ && c.index.size() <= i) c.index.resize(i + 1);
            if (mates_ && c.mates.size() <= i) c.mates.resize(i + 1);
            return true;
        };
        while (n < chunk && room(n) && reads_->next(c.reads[n])) {
            if (index_) follow(*index_, c.reads[n], c.index[n], "index");
            if (mates_) follow(*mates_, c.reads[n], c.mates[n], "mate");
            if ((++n & 8191) == 0 && on_r_thread) Rcpp::checkUserInterrupt();
        }
        c.size = n;
        c.last = n < chunk;
        if (c.last) {
            if (index_) expect_end(*index_, "index");
            if (mates_) expect_end(*mates_, "mate");
        }
        c.offset = reads_->file_offset();
    }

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

    // The record of `file` that goes with read 1's current one.
    void follow(fastq::Reader& file, const fastq::Record& read, fastq::Record& record,
                const char* role) {
        if (!file.next(record))
            throw fastq::Error(file.path() + ", record " + std::to_string(file.records() + 1) + ": the " +
                               role + " file ends before " + reads_->path());
        if (read_id(record.header) != read_id(read.header))
            throw fastq::Error(file.path() + ", record " + std::to_string(file.records()) +
                               ": read name \"" + read_id(record.header) + "\" differs from \"" +
                               read_id(read.header) + "\" in " + reads_->path());
    }

    void expect_end(fastq::Reader& file, const char* role) {
        fastq::Record extra;
        if (file.next(extra))
            throw fastq::Error(file.path() + ", record " + std::to_string(file.records()) + ": the " +
                               role + " file has more records than " + reads_->path());
    }

    // The barcode window of each read, and which reads have one.
    void windows(const Chunk& c) {
        windows_.clear();
        slot_.assign(c.size, kUnmeasured);
        for (std::size_t i = 0; i < c.size; ++i) {
            const std::string& source = index_ ? c.index[i].bases : c.reads[i].bases;
            std::size_t start = index_ ? 0 : settings_.barcode_start;
            std::size_t take = index_ ? source.size() : settings_.window;
            if (start >= source.size()) continue;
            std::size_t available = source.size() - start;
            if (settings_.fixed_length) {
                if (index_ ? available != settings_.barcode_length
                           : available < settings_.barcode_length)
                    continue;
                take = settings_.barcode_length;
            }
            slot_[i] = windows_.size();
            windows_.push_back(source.substr(start, take));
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
        // The barcodes at the nearest distance of each tied window, in index order.
        tied_barcodes_.resize(tied_slots_.size());
        for (auto& t : tied_barcodes_) t.clear();
        for (std::size_t b = 0; b < alone_.size(); ++b) {
            assign_reads(*alone_[b], tied_windows_, alone_assigned_, threads_);
            for (std::size_t t = 0; t < tied_slots_.size(); ++t)
                if (alone_assigned_[t].distance == assigned_[tied_slots_[t]].distance)
                    tied_barcodes_[t].push_back(b);
        }
        for (std::size_t t = 0; t < tied_slots_.size(); ++t) {
            ties::Winner w = ties::winner(barcodes_, tied_barcodes_[t], tied_windows_[t],
                                          settings_.cost_sub, settings_.cost_indel, ranks_);
            if (w.unique || settings_.ambiguous_first) chosen_[tied_slots_[t]] = w.barcode;
        }
    }

    void write(const Chunk& c) {
        const std::size_t undetermined = counts_.size() - 1;
        for (std::size_t i = 0; i < c.size; ++i) {
            std::size_t sample = undetermined;
            if (slot_[i] != kUnmeasured) {
                sample = chosen_[slot_[i]];
                if (sample != undetermined) distance_sums_[sample] += assigned_[slot_[i]].distance;
            }
            counts_[sample] += 1;
            out_[sample]->write(c.reads[i]);
            if (mates_) mates_out_[sample]->write(c.mates[i]);
        }
    }

    static constexpr std::size_t kUnmeasured = static_cast<std::size_t>(-1);

    Settings settings_;
    boost::shared_ptr<Distance> metric_;  // kept for as long as its demultiplexer
    std::unique_ptr<korvanix::Demultiplexer> demux_;
    std::vector<std::string> barcodes_;
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> alone_;  // one per barcode, for ties
    int threads_;
    // Writers hand their last blocks to the pool while closing, so they are
    // declared after it and go first, also when the constructor fails.
    std::unique_ptr<hts_tpool, PoolDeleter> pool_;
    std::vector<std::unique_ptr<fastq::Writer>> out_, mates_out_;
    std::unique_ptr<fastq::Reader> reads_, index_, mates_;
    Chunk current_, next_;
    std::thread read_ahead_;
    bool reading_ahead_ = false;
    std::exception_ptr read_ahead_error_;
    std::vector<std::string> windows_;
    std::vector<std::size_t> slot_;
    std::vector<korvanix::Assignment> assigned_;
    std::vector<std::size_t> chosen_;  // the output of each window
    // Tied windows of the chunk, their slots, their nearest barcodes.
    std::vector<std::string> tied_windows_;
    std::vector<std::size_t> tied_slots_;
    std::vector<std::vector<std::size_t>> tied_barcodes_;
    std::vector<korvanix::Assignment> alone_assigned_;
    std::vector<ties::Rank> ranks_;
    std::vector<double> counts_, distance_sums_;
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
    Settings s{static_cast<std::size_t>(barcode_start - 1), static_cast<std::size_t>(window),
               barcodes.at(0).size(), fixed_length, max_distance, ambiguous_first, break_ties,
               static_cast<uint64_t>(cost_sub), static_cast<uint64_t>(cost_indel)};
    Rcpp::XPtr<Run> run(new Run(metric, barcodes, s, out_paths, mate_paths, threads, level), true);
    return run;
}

// [[Rcpp::export(rng = false)]]
void fastq_run_input(SEXP handle, std::string fastq, std::string index, std::string mate) {
    run_of(handle).input(fastq, index, mate);
}

// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector fastq_run_step(SEXP handle, double chunk) {
    Run& run = run_of(handle);
    double n = static_cast<double>(run.step(static_cast<std::size_t>(chunk)));
    return Rcpp::NumericVector::create(n, run.offset());
}

// Closes every output; with `keep`, a failed close is an error. The counts
// (one per barcode, then undetermined) and distance sums come back.
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_run_close(SEXP handle, bool keep) {
    Rcpp::XPtr<Run> run(handle);
    if (run.get() == nullptr) return Rcpp::List();
    Rcpp::List result;
    if (keep) {
        run->close();
        result = Rcpp::List::create(Rcpp::_["reads"] = run->counts(),
                                    Rcpp::_["distance_sum"] = run->distance_sums());
    }
    run.release();
    return result;
}
