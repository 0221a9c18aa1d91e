// One demultiplexing run over FASTQ inputs: reads come in chunks, and every
// record goes to the outputs of its sample. Without read structures the
// barcode is a window of read 1 or the whole index read, and the reads are
// written unchanged; with them, each read of the record (R1, R2, I1, I2) is
// cut by its structure, one or two barcodes are matched (fastq_dual), and
// reads 1 and 2 are written as their template bases, named with the UMI
// (fastq/segments). R drives the run chunk by chunk, so that it can show
// progress and notice Ctrl-C between chunks; the files are opened, closed,
// renamed and removed by R, under names R chooses. fastq_input reads the
// records in step, fastq/sample_outputs writes them.
//
// Memory is bounded by the chunk: the records of two chunks (the one being
// written and the one read ahead), the barcode windows and assignments of
// one, reused from chunk to chunk, plus what the outputs hold (their
// budget, whatever the number of samples), plus, with read structures, one
// count per distinct barcode among the undetermined records and per hopped
// pair.
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "barcode_index.h"
#include "confidence.h"
#include "run/fastq_dual.h"
#include "run/fastq_input.h"
#include "run/search_matcher.h"
#include "fastq/sample_outputs.h"
#include "fastq/segments.h"
#include "lengths.h"
#include "letters.h"
#include "metric_handle.h"

namespace {

using fastq::Record;
using fastq::SegmentKind;
using fastq::Structure;

struct Settings {
    fastq::WindowLayout layout;
    fastq::MatchRules rules;
};

// The reads of a record, in the order R names them.
enum Read { kR1 = 0, kR2 = 1, kI1 = 2, kI2 = 3 };
constexpr std::size_t kReads = 4;

// Where the UMI's segments are taken from, in the order the instrument
// reads them: read 1, the two index reads, read 2.
constexpr Read kUmiOrder[kReads] = {kR1, kI1, kI2, kR2};

// How a run with read structures reads its barcodes: the read each of the
// (one or two) barcodes comes from, and for an inline barcode under an edit
// metric the bases after it that its window holds (`extra`) and that its
// alignment may reach (`room`).
struct Role {
    Read source;
    std::size_t extra = 0;
    std::size_t room = 0;
};

struct Layout {
    Structure structures[kReads];
    std::vector<Role> roles;                    // one or two
    std::vector<std::size_t> sample_index;      // each sample's barcode of the first set
    std::vector<std::size_t> sample_index2;     // and of the second (dual only)
    std::vector<std::string> index, index2;     // the two barcode sets, distinct
    std::vector<fastq::MatchRules> rules;       // one per role
    bool fixed_length = false;
    bool cut_by_alignment = false;  // an edit metric: an inline barcode's end moves the cut
};

Record& record_of(fastq::Chunk& c, Read read, std::size_t i) {
    switch (read) {
        case kR1: return c.reads[i];
        case kR2: return c.mates[i];
        case kI1: return c.index[i];
        default: return c.index2[i];
    }
}

class Run {
public:
    // A run without read structures: the window of read 1 or the whole index
    // read, and whole reads written.
    Run(SEXP metric, const std::vector<std::string>& barcodes, const Settings& settings,
        const std::vector<std::string>& out_paths, const std::vector<std::string>& mate_paths,
        int threads, int level, std::shared_ptr<const korvanix::Demultiplexer> prebuilt)
        : settings_(settings),
          metric_(metric_from_sexp(metric)),
          threads_(threads),
          outputs_(new fastq::SampleOutputs(out_paths, mate_paths, level, threads)),
          counts_(barcodes.size() + 1, 0),
          distance_sums_(barcodes.size() + 1, 0.0),
          index_cut_(barcodes.size() + 1, 0.0) {
        match_.emplace_back(
            new fastq::Matcher(metric_, barcodes, settings.rules, std::move(prebuilt)));
    }

    // A run with read structures. Outputs: one list of paths per read
    // (samples, then undetermined; empty for a read not written). Without
    // any path the run only counts (to choose an orientation).
    Run(SEXP metric, Layout layout, const std::vector<std::vector<std::string>>& paths,
        int threads, int level, std::shared_ptr<const korvanix::Demultiplexer> prebuilt)
        : metric_(metric_from_sexp(metric)),
          layout_(new Layout(std::move(layout))),
          threads_(threads),
          counts_(layout_->sample_index.size() + 1, 0),
          distance_sums_(layout_->sample_index.size() + 1, 0.0),
          index_cut_(layout_->sample_index.size() + 1, 0.0) {
        match_.emplace_back(new fastq::Matcher(metric_, layout_->index, layout_->rules[0],
                                               std::move(prebuilt)));
        if (layout_->roles.size() > 1) {
            match_.emplace_back(new fastq::Matcher(metric_, layout_->index2, layout_->rules[1]));
            pairs_.reset(new fastq::PairMap(layout_->sample_index, layout_->sample_index2,
                                            layout_->index2.size()));
        }
        if (paths[kR1].empty()) return;  // only counts: no outputs
        // Reads 1 and 2 in one set of outputs, the index reads in another.
        outputs_.reset(new fastq::SampleOutputs(paths[kR1], paths[kR2], level, threads));
        if (!paths[kI1].empty() || !paths[kI2].empty())
            index_outputs_.reset(new fastq::SampleOutputs(
                paths[kI1].empty() ? paths[kI2] : paths[kI1],
                paths[kI1].empty() ? std::vector<std::string>() : paths[kI2], level, threads));
    }

    ~Run() {
        if (reading_ahead_) read_ahead_.join();
    }

    void input(const std::string& fastq, const std::string& index, const std::string& mate,
               const std::string& index2) {
        if (!layout_ && mate.empty() == outputs_->has_mates())
            throw fastq::Error("every input needs a mate file when one has");
        fastq::InputOptions options;
        options.threads = threads_;
        input_.reset(new fastq::PairedInput(fastq, index, mate, index2, options));
        first_chunk_ = true;
    }

    // Up to `chunk` reads of the current input; 0 once it is used up. R
    // gives every step of a run the same `chunk`.
    //
    // With several threads the next chunk is read (and decompressed) on a
    // thread of its own while this one is assigned and written. An input's
    // first chunk, which nothing read ahead, goes through in pieces of at
    // most kPiece reads, each read, assigned and written in turn with the
    // next read ahead, so that the assignment does not wait for the whole
    // first chunk to be parsed (with the default chunk_size a run of 10^5
    // reads is one chunk). The readers belong to the reading thread until
    // it is joined, and nothing else touches them meanwhile. Every record is
    // assigned and written alone and the outputs' blocks depend on their
    // bytes alone, so the pieces change nothing in what is written.
    std::size_t step(std::size_t chunk) {
        std::size_t done = 0;
        assigned_step_ = 0;
        while (input_ && done < chunk) {
            const std::size_t n = piece(std::min(first_chunk_ ? kPiece : chunk, chunk - done),
                                        chunk, done);
            done += n;
            assigned_step_ += assigned_last_;
        }
        return done;
    }

    // Compressed bytes of all inputs consumed so far (up to the piece last
    // handed out).
    double offset() const { return static_cast<double>(offset_done_ + offset_); }

    void close() {
        join_read_ahead();
        if (outputs_) outputs_->close();
        if (index_outputs_) index_outputs_->close();
    }

    // The barcode is searched for in read 1 instead of read at barcode_start.
    void search(const Rcpp::List& spec) { search_.reset(new fastq::SearchMatcher(spec)); }

    // The reads of the last step that went to a sample.
    std::size_t assigned() const { return assigned_step_; }

    // From now on records go by the posterior of their samples (confidence.h).
    void use_confidence(double min_confidence, double indel_rate, int model) {
        std::vector<posterior::Likelihood> reads;
        for (std::size_t r = 0; r < match_.size(); ++r) {
            // Windows cut per length where the matcher cuts them.
            const std::vector<std::string>& barcodes = match_[r]->barcodes();
            const bool cut = (layout_ ? layout_->rules[r] : settings_.rules).cut_windows &&
                             lengths::several_lengths(barcodes);
            reads.emplace_back(barcodes, static_cast<posterior::Model>(model), indel_rate, cut);
        }
        std::vector<std::size_t> first, second;
        if (layout_) {
            first = layout_->sample_index;
            second = layout_->sample_index2;
        } else {
            for (std::size_t b = 0; b < match_[0]->barcodes().size(); ++b) first.push_back(b);
        }
        confidence_.reset(new RunConfidence(std::move(reads), std::move(first), std::move(second),
                                            min_confidence));
    }

    // The counts (one per sample, then undetermined), distance sums and,
    // without read structures, the reads whose index read was longer than
    // the barcodes; with them, the hopped pairs (0-based barcodes) and the
    // barcodes of undetermined records with their reads.
    Rcpp::List totals() const {
        Rcpp::List result = Rcpp::List::create(Rcpp::_["reads"] = counts_,
                                               Rcpp::_["distance_sum"] = distance_sums_,
                                               Rcpp::_["index_cut"] = index_cut_);
        if (confidence_) result["confidence"] = confidence_->histogram();
        if (!layout_) return result;
        std::vector<double> i, j, reads;
        if (pairs_) pairs_->hops(i, j, reads);
        result["hop_index"] = i;
        result["hop_index2"] = j;
        result["hop_reads"] = reads;
        std::vector<std::string> unknown;
        std::vector<double> unknown_reads;
        for (const auto& u : unknown_) {
            unknown.push_back(u.first);
            unknown_reads.push_back(u.second);
        }
        result["unknown_barcode"] = unknown;
        result["unknown_reads"] = unknown_reads;
        return result;
    }

private:
    // Reads in one piece of a chunk at most.
    static constexpr std::size_t kPiece = 16384;

    // The next piece of the current input, `want` reads at most, of a step
    // of `chunk` reads of which `done` are done; returns its reads.
    std::size_t piece(std::size_t want, std::size_t chunk, std::size_t done) {
        if (reading_ahead_) {
            join_read_ahead();
            std::swap(current_, next_);
        } else {
            input_->fill(current_, want, true);
        }
        const std::size_t n = current_.size;
        if (!current_.last && threads_ > 1) {
            // The piece after this one: the rest of this step's chunk, or
            // the whole of the next step's (only an input's first chunk
            // goes in pieces: later ones are read ahead whole, while the one
            // before is assigned and written).
            const std::size_t left = chunk - done - n;
            const std::size_t next = left > 0 ? std::min(kPiece, left) : chunk;
            reading_ahead_ = true;
            read_ahead_ = std::thread([this, next] {
                try {
                    input_->fill(next_, next, false);
                } catch (...) {
                    read_ahead_error_ = std::current_exception();
                }
            });
        }
        if (layout_) {
            layout_windows(current_);
            for (std::size_t r = 0; r < match_.size(); ++r) match_[r]->match(windows_[r], threads_);
            if (confidence_) confidence_->decide(n, windows_, qualities_, slot_, threads_);
            Rcpp::checkUserInterrupt();
            layout_write(current_);
            if (index_outputs_) index_outputs_->flush();
        } else if (search_) {
            search_->match(current_, threads_);
            Rcpp::checkUserInterrupt();
            assigned_last_ = search_->write(current_, *outputs_, counts_, distance_sums_);
        } else {
            fastq::barcode_windows(current_, input_->has_index(), settings_.layout, windows_[0],
                                   slot_[0], cut_);
            match_[0]->match(windows_[0], threads_);
            if (confidence_) {
                quality_windows(current_, input_->has_index(), settings_.layout, windows_[0],
                                slot_[0], qualities_[0]);
                confidence_->decide(n, windows_, qualities_, slot_, threads_);
            }
            Rcpp::checkUserInterrupt();
            write(current_);
        }
        if (outputs_) outputs_->flush();
        offset_ = current_.offset;
        if (current_.last) {
            offset_done_ += current_.offset;
            offset_ = 0;
            input_.reset();
        }
        if (done + n == chunk) first_chunk_ = false;
        return n;
    }

    // Waits for the piece being read ahead; its error, if any, is raised here.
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

    bool has(Read read) const {
        switch (read) {
            case kR1: return true;
            case kR2: return input_->has_mates();
            case kI1: return input_->has_index();
            default: return input_->has_index2();
        }
    }

    // Splits every read of record i by its structure into extents_; false
    // when one of them cannot be split.
    bool split_record(fastq::Chunk& c, std::size_t i) {
        for (std::size_t k = 0; k < kReads; ++k) {
            const Read read = static_cast<Read>(k);
            if (has(read) && !layout_->structures[k].split(record_of(c, read, i).bases.size(),
                                                           extents_[k]))
                return false;
        }
        return true;
    }

    // The window of each barcode of every record: the B bases of its read,
    // for an inline barcode under Sequence-Levenshtein with `extra` bases
    // after them. A record whose reads cannot be split has none, nor, under
    // a metric of one length, one whose B bases are not the barcodes' length.
    void layout_windows(fastq::Chunk& c) {
        for (std::size_t r = 0; r < layout_->roles.size(); ++r) {
            windows_[r].clear();
            qualities_[r].clear();
            slot_[r].assign(c.size, fastq::kUnmeasured);
        }
        for (std::size_t i = 0; i < c.size; ++i) {
            if (!split_record(c, i)) continue;
            for (std::size_t r = 0; r < layout_->roles.size(); ++r) {
                const Role& role = layout_->roles[r];
                const Structure& s = layout_->structures[role.source];
                const std::string& bases = record_of(c, role.source, i).bases;
                text_.clear();
                fastq::append_kind(s, extents_[role.source], bases, SegmentKind::kSampleBarcode, text_);
                const std::size_t length = (r == 0 ? layout_->index : layout_->index2)[0].size();
                if (layout_->fixed_length && text_.size() != length) continue;
                if (role.extra > 0 && s.single_barcode() != Structure::kNone) {
                    const fastq::Extent& b = extents_[role.source][s.single_barcode()];
                    const std::size_t after = b.offset + b.length;
                    text_.append(bases, after, std::min(role.extra, bases.size() - after));
                }
                upper_letters(text_);
                slot_[r][i] = windows_[r].size();
                windows_[r].push_back(text_);
                if (confidence_) {
                    const std::string& quality = record_of(c, role.source, i).quality;
                    text_.clear();
                    fastq::append_kind(s, extents_[role.source], quality, SegmentKind::kSampleBarcode, text_);
                    // The bases after the barcode that its window holds.
                    const std::size_t extra = windows_[r].back().size() - text_.size();
                    if (extra > 0) {
                        const fastq::Extent& b = extents_[role.source][s.single_barcode()];
                        text_.append(quality, b.offset + b.length, extra);
                    }
                    qualities_[r].push_back(text_);
                }
            }
        }
    }

    // The barcode of role r chosen for record i, or kNoMatch.
    std::size_t chosen(std::size_t r, std::size_t i) const {
        const std::size_t slot = slot_[r][i];
        return slot == fastq::kUnmeasured ? fastq::kNoMatch : match_[r]->chosen(slot);
    }

    // The sample of every record (hopping counted), its trimmed reads with
    // the UMI in their names to that sample's outputs.
    void layout_write(fastq::Chunk& c) {
        const std::size_t undetermined = counts_.size() - 1;
        const std::size_t roles = layout_->roles.size();
        assigned_last_ = 0;
        for (std::size_t i = 0; i < c.size; ++i) {
            std::size_t sample = undetermined;
            const bool split = split_record(c, i);
            std::size_t id[2] = {chosen(0, i), roles > 1 ? chosen(1, i) : fastq::kNoMatch};
            if (confidence_) {
                sample = confidence_sample(i, id);
            } else if (roles == 1) {
                if (id[0] != fastq::kNoMatch) sample = layout_->sample_index[id[0]];
            } else if (id[0] != fastq::kNoMatch && id[1] != fastq::kNoMatch) {
                sample = pairs_->sample(id[0], id[1]);
                if (sample == fastq::kNoMatch) {
                    pairs_->count_hop(id[0], id[1]);
                    sample = undetermined;
                }
            }
            counts_[sample] += 1;
            if (sample != undetermined) {
                ++assigned_last_;
                for (std::size_t r = 0; r < roles; ++r)
                    distance_sums_[sample] += match_[r]->distance(slot_[r][i]);
            }
            if (!split) {
                if (outputs_) write_whole(c, i, undetermined);
                continue;
            }
            if (sample == undetermined) count_unknown(c, i);
            if (!outputs_) continue;
            if (layout_->cut_by_alignment) cut_after_barcodes(c, i, id);
            umi_.clear();
            for (Read read : kUmiOrder) {
                if (!has(read)) continue;
                const std::size_t before = umi_.size();
                text_.clear();
                fastq::append_kind(layout_->structures[read], extents_[read],
                                   record_of(c, read, i).bases, SegmentKind::kMolecularBarcode, text_);
                if (text_.empty()) continue;
                if (before > 0) umi_ += '+';
                umi_ += text_;
            }
            fastq::trimmed_record(c.reads[i], layout_->structures[kR1], extents_[kR1], umi_, out_);
            if (has(kR2)) {
                fastq::trimmed_record(c.mates[i], layout_->structures[kR2], extents_[kR2], umi_,
                                      out_mate_);
            }
            outputs_->write(sample, out_, has(kR2) ? &out_mate_ : nullptr);
            if (index_outputs_) write_index(c, i, sample);
        }
    }

    // With confidence, the sample of record i and its barcodes (into id),
    // or undetermined; a record left undetermined whose nearest barcodes
    // are a pair of no sample still counts as hopped.
    std::size_t confidence_sample(std::size_t i, std::size_t* id) {
        const std::size_t sample = confidence_->sample(i);
        if (sample != fastq::kNoMatch) {
            for (std::size_t r = 0; r < layout_->roles.size(); ++r) id[r] = confidence_->barcode(r, i);
            return sample;
        }
        if (pairs_ && id[0] != fastq::kNoMatch && id[1] != fastq::kNoMatch &&
            pairs_->sample(id[0], id[1]) == fastq::kNoMatch)
            pairs_->count_hop(id[0], id[1]);
        return counts_.size() - 1;
    }

    // An inline barcode under an edit metric ends where its best alignment
    // to the read ends: the segments after it move with that end.
    void cut_after_barcodes(fastq::Chunk& c, std::size_t i, const std::size_t* id) {
        for (std::size_t r = 0; r < layout_->roles.size(); ++r) {
            const Role& role = layout_->roles[r];
            const Structure& s = layout_->structures[role.source];
            if (id[r] == fastq::kNoMatch || (role.source != kR1 && role.source != kR2) ||
                s.single_barcode() == Structure::kNone)
                continue;
            const std::string& barcode = match_[r]->barcodes()[id[r]];
            const std::string& bases = record_of(c, role.source, i).bases;
            const fastq::Extent& b = extents_[role.source][s.single_barcode()];
            const std::size_t take = std::min(barcode.size() + role.room, bases.size() - b.offset);
            std::string window = bases.substr(b.offset, take);
            upper_letters(window);
            const std::size_t end = fastq::alignment_end(barcode, window,
                                                         layout_->rules[r].cost_sub,
                                                         layout_->rules[r].cost_indel);
            fastq::shift_after(s, s.single_barcode(),
                               static_cast<long>(end) - static_cast<long>(b.length),
                               bases.size(), extents_[role.source]);
        }
    }

    // Index reads are written whole (their bases are the barcodes the file
    // is kept for), named with the UMI.
    void write_index(fastq::Chunk& c, std::size_t i, std::size_t sample) {
        const Record* first = has(kI1) ? &c.index[i] : (has(kI2) ? &c.index2[i] : nullptr);
        if (first == nullptr) return;
        out_index_ = *first;
        fastq::name_with_umi(first->header, umi_, out_index_.header);
        if (!umi_.empty()) out_index_.plus = "+";
        if (index_outputs_->has_mates()) {
            out_index2_ = c.index2[i];
            fastq::name_with_umi(c.index2[i].header, umi_, out_index2_.header);
            if (!umi_.empty()) out_index2_.plus = "+";
        }
        index_outputs_->write(sample, out_index_,
                              index_outputs_->has_mates() ? &out_index2_ : nullptr);
    }

    // A record that cannot be split goes to undetermined as it was read.
    void write_whole(fastq::Chunk& c, std::size_t i, std::size_t sample) {
        outputs_->write(sample, c.reads[i], has(kR2) ? &c.mates[i] : nullptr);
        if (!index_outputs_) return;
        const Record* first = has(kI1) ? &c.index[i] : (has(kI2) ? &c.index2[i] : nullptr);
        if (first)
            index_outputs_->write(sample, *first,
                                  index_outputs_->has_mates() ? &c.index2[i] : nullptr);
    }

    // The barcode bases of an undetermined record (the two joined by '+').
    void count_unknown(fastq::Chunk& c, std::size_t i) {
        text_.clear();
        for (std::size_t r = 0; r < layout_->roles.size(); ++r) {
            const Read source = layout_->roles[r].source;
            if (r > 0) text_ += '+';
            fastq::append_kind(layout_->structures[source], extents_[source],
                               record_of(c, source, i).bases, SegmentKind::kSampleBarcode, text_);
        }
        unknown_[text_] += 1;
    }

    void write(const fastq::Chunk& c) {
        const std::size_t undetermined = counts_.size() - 1;
        assigned_last_ = 0;
        for (std::size_t i = 0; i < c.size; ++i) {
            std::size_t sample = undetermined;
            if (slot_[0][i] != fastq::kUnmeasured) {
                const std::size_t chosen =
                    confidence_ ? confidence_->sample(i) : match_[0]->chosen(slot_[0][i]);
                if (chosen != fastq::kNoMatch) {
                    sample = chosen;
                    distance_sums_[sample] += match_[0]->distance(slot_[0][i]);
                    ++assigned_last_;
                }
            }
            counts_[sample] += 1;
            if (cut_[i]) index_cut_[sample] += 1;
            outputs_->write(sample, c.reads[i], outputs_->has_mates() ? &c.mates[i] : nullptr);
        }
    }

    Settings settings_;
    boost::shared_ptr<Distance> metric_;  // kept for as long as its demultiplexers
    std::unique_ptr<Layout> layout_;      // null for a run without read structures
    std::vector<std::unique_ptr<fastq::Matcher>> match_;  // one per barcode read
    std::unique_ptr<fastq::PairMap> pairs_;               // dual indexes only
    std::unique_ptr<fastq::SearchMatcher> search_;        // a barcode at an unknown place
    std::unique_ptr<RunConfidence> confidence_;           // with base qualities only
    int threads_;
    std::unique_ptr<fastq::SampleOutputs> outputs_, index_outputs_;
    std::unique_ptr<fastq::PairedInput> input_;  // the current input, while it lasts
    fastq::Chunk current_, next_;
    std::thread read_ahead_;
    bool reading_ahead_ = false;
    std::exception_ptr read_ahead_error_;
    std::vector<std::string> windows_[2], qualities_[2];
    std::vector<std::size_t> slot_[2];
    std::vector<fastq::Extent> extents_[kReads];
    std::string text_, umi_;
    Record out_, out_mate_, out_index_, out_index2_;
    std::unordered_map<std::string, double> unknown_;  // barcodes of undetermined records
    std::vector<char> cut_;  // per read: its index read is longer than the barcodes
    std::vector<double> counts_, distance_sums_, index_cut_;
    std::size_t assigned_last_ = 0;  // of the last piece
    std::size_t assigned_step_ = 0;  // of the last step
    bool first_chunk_ = true;        // the current input's first chunk is not done yet
    int64_t offset_done_ = 0;  // of the inputs done
    int64_t offset_ = 0;       // of the current input
};

// Whether `metric`, a korvanix_metric, is Sequence-Levenshtein, under which
// a window that begins with a barcode is at distance 0 from it.
bool prefix_exact(SEXP metric) {
    return Rcpp::as<std::string>(Rcpp::List(metric)["metric"]) == "seqlev";
}

Run& run_of(SEXP handle) {
    Rcpp::XPtr<Run> run(handle);
    if (run.get() == nullptr) Rcpp::stop("the FASTQ run is already closed");
    return *run;
}

}  // namespace

// `index`, here and in fastq_layout_open: NULL, or the handle of a barcode
// index of exactly the (first) barcode set, metric and cap, whose
// demultiplexer the run shares instead of building its own.
// [[Rcpp::export(rng = false)]]
SEXP fastq_run_open(SEXP metric, std::vector<std::string> barcodes, double barcode_start,
                    double window, bool fixed_length, double max_distance, bool ambiguous_first,
                    bool break_ties, double cost_sub, double cost_indel,
                    std::vector<std::string> out_paths, std::vector<std::string> mate_paths,
                    int threads, int level, bool cut_windows, SEXP index = R_NilValue) {
    // Barcodes of several lengths: the window is laid out for the longest.
    std::size_t longest = barcodes.at(0).size();
    for (const std::string& b : barcodes) longest = std::max(longest, b.size());
    Settings s{{static_cast<std::size_t>(barcode_start - 1), static_cast<std::size_t>(window),
                longest, fixed_length},
               {max_distance, ambiguous_first, break_ties, static_cast<uint64_t>(cost_sub),
                static_cast<uint64_t>(cost_indel), prefix_exact(metric), true, cut_windows}};
    Rcpp::XPtr<Run> run(new Run(metric, barcodes, s, out_paths, mate_paths, threads, level,
                                Rf_isNull(index) ? nullptr : index_from_sexp(index)),
                        true);
    return run;
}

namespace {

// A structure from R: its text, already checked there by the same parser.
Structure structure_from(SEXP x) {
    return Structure(layout::ReadStructure::parse(Rcpp::as<std::string>(x)));
}

std::vector<std::size_t> ids_from(const Rcpp::IntegerVector& x) {
    std::vector<std::size_t> out;
    for (int v : x) out.push_back(static_cast<std::size_t>(v - 1));
    return out;
}

}  // namespace

// A run with read structures. `layout` holds: structures (list of four,
// R1 R2 I1 I2, each list(kind, length) or NULL), index and index2 (the
// distinct barcodes, index2 empty for one index), sample_index and
// sample_index2 (1-based), source, extra, room and max_distance (one per
// barcode read; source 0-based in R1 R2 I1 I2), fixed_length,
// cut_by_alignment and cut_windows. `paths`: one character vector per read (R1 R2 I1 I2),
// empty for a read not written; all empty to count only.
// [[Rcpp::export(rng = false)]]
SEXP fastq_layout_open(SEXP metric, Rcpp::List layout, Rcpp::List paths, bool ambiguous_first,
                       bool break_ties, double cost_sub, double cost_indel, int threads,
                       int level, SEXP index = R_NilValue) {
    Layout l;
    Rcpp::List structures = layout["structures"];
    for (std::size_t k = 0; k < kReads; ++k)
        if (!Rf_isNull(structures[k])) l.structures[k] = structure_from(structures[k]);
    l.index = Rcpp::as<std::vector<std::string>>(layout["index"]);
    l.index2 = Rcpp::as<std::vector<std::string>>(layout["index2"]);
    l.sample_index = ids_from(layout["sample_index"]);
    l.sample_index2 = ids_from(layout["sample_index2"]);
    Rcpp::IntegerVector source = layout["source"];
    Rcpp::NumericVector extra = layout["extra"], room = layout["room"],
                        max_distance = layout["max_distance"];
    for (R_xlen_t r = 0; r < source.size(); ++r) {
        Role role;
        role.source = static_cast<Read>(source[r]);
        role.extra = static_cast<std::size_t>(extra[r]);
        role.room = static_cast<std::size_t>(room[r]);
        l.roles.push_back(role);
        l.rules.push_back(fastq::MatchRules{max_distance[r], ambiguous_first, break_ties,
                                            static_cast<uint64_t>(cost_sub),
                                            static_cast<uint64_t>(cost_indel),
                                            prefix_exact(metric), true,
                                            Rcpp::as<bool>(layout["cut_windows"])});
    }
    l.fixed_length = Rcpp::as<bool>(layout["fixed_length"]);
    l.cut_by_alignment = Rcpp::as<bool>(layout["cut_by_alignment"]);
    std::vector<std::vector<std::string>> out;
    for (std::size_t k = 0; k < kReads; ++k)
        out.push_back(Rcpp::as<std::vector<std::string>>(paths[k]));
    Rcpp::XPtr<Run> run(new Run(metric, std::move(l), out, threads, level,
                                Rf_isNull(index) ? nullptr : index_from_sexp(index)),
                        true);
    return run;
}

// A run without read structures searches read 1 (run/search_matcher.h).
// [[Rcpp::export(rng = false)]]
void fastq_run_search(SEXP handle, Rcpp::List spec) { run_of(handle).search(spec); }
// Records go by the posterior of their samples from base qualities, to
// undetermined below min_confidence; model 0 Hamming, 1 Levenshtein, 2
// Sequence-Levenshtein.
// [[Rcpp::export(rng = false)]]
void fastq_run_confidence(SEXP handle, double min_confidence, double indel_rate, int model) {
    run_of(handle).use_confidence(min_confidence, indel_rate, model);
}

// [[Rcpp::export(rng = false)]]
void fastq_run_input(SEXP handle, std::string fastq, std::string index, std::string mate,
                     std::string index2) {
    run_of(handle).input(fastq, index, mate, index2);
}

// The reads of the next chunk, the compressed bytes consumed so far, and
// how many of the chunk's reads went to a sample.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector fastq_run_step(SEXP handle, double chunk) {
    Run& run = run_of(handle);
    double n = static_cast<double>(run.step(static_cast<std::size_t>(chunk)));
    return Rcpp::NumericVector::create(n, run.offset(), static_cast<double>(run.assigned()));
}

// Closes every output; with `keep`, a failed close is an error, and the
// run's totals come back (Run::totals).
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_run_close(SEXP handle, bool keep) {
    Rcpp::XPtr<Run> run(handle);
    if (run.get() == nullptr) return Rcpp::List();
    Rcpp::List result;
    if (keep) {
        run->close();
        result = run->totals();
    }
    run.release();
    return result;
}
