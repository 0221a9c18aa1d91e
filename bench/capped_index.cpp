// Capped search on large barcode sets, one thread, the index build included:
// a client of the class-level interface, compiled with Rcpp::sourceCpp
// against the installed package. Run one case per R process, so that the
// process's peak memory is the case's:
//   R_LIBS=.lib Rscript -e 'Rcpp::sourceCpp("bench/capped_index.cpp");
//       print(kx_capped_bench("hamming", 1e6, 1e6, 1, 2000))'
// Barcodes of 16 random bases (A, C, G, T); 90 % of the reads are barcodes
// with 0 to k planted errors (substitutions for Hamming; substitutions,
// insertions and deletions otherwise), 10 % random. Sequence-Levenshtein
// reads are the barcode window of a FASTQ run: L + k bases, the planted
// barcode followed by random bases. The plain demultiplexer, capped the
// same way, runs on the first `plain_reads` reads for the speed-up and the
// check that both give the same answers.
// [[Rcpp::depends(Korvanix)]]
// [[Rcpp::plugins(cpp17)]]
#include <Korvanix.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's resident high-water mark, in MB.
double peak_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return NA_REAL;
}

std::string random_bases(std::mt19937& rng, std::size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
}

std::string planted(std::mt19937& rng, std::string b, unsigned errors, bool substitutions_only) {
    for (unsigned e = 0; e < errors; ++e) {
        const char c = "ACGT"[rng() % 4];
        switch (substitutions_only ? 0 : rng() % 3) {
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

// [[Rcpp::export]]
Rcpp::List kx_capped_bench(std::string metric, double barcode_count, double read_count,
                           unsigned int max_distance, double plain_reads) {
    const std::size_t count = static_cast<std::size_t>(barcode_count);
    const std::size_t n = static_cast<std::size_t>(read_count);
    const std::size_t L = 16;
    const bool hamming = metric == "hamming";
    std::mt19937 rng(20261221u);
    std::vector<std::string> barcodes(count);
    for (std::string& b : barcodes) b = random_bases(rng, L);
    std::vector<std::string> reads(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string r = i % 10 == 9 ? random_bases(rng, L)
                                    : planted(rng, barcodes[rng() % count],
                                              static_cast<unsigned>(rng() % (max_distance + 1)),
                                              hamming);
        if (metric == "seqlev") {
            if (r.size() < L + max_distance) r += random_bases(rng, L + max_distance - r.size());
            r.resize(L + max_distance);
        }
        reads[i] = r;
    }
    const double before_mb = peak_mb();
    boost::shared_ptr<Distance> d = create_distance_func(metric, 1, 1);
    korvanix::NoInterrupt none;

    const double t0 = now();
    std::unique_ptr<korvanix::Demultiplexer> capped = d->capped_demultiplexer(barcodes, max_distance);
    const double t1 = now();
    std::vector<korvanix::Assignment> out(n);
    capped->assign(reads, 0, n, out.data(), none);
    const double t2 = now();
    const double index_peak_mb = peak_mb();

    // The plain scan, capped, on a subsample.
    const std::size_t p = static_cast<std::size_t>(plain_reads) < n ? static_cast<std::size_t>(plain_reads) : n;
    setenv("KORVANIX_CAPPED_INDEX", "scan", 1);
    const double t3 = now();
    std::unique_ptr<korvanix::Demultiplexer> scan = d->capped_demultiplexer(barcodes, max_distance);
    std::vector<korvanix::Assignment> plain(p);
    scan->assign(reads, 0, p, plain.data(), none);
    const double t4 = now();
    unsetenv("KORVANIX_CAPPED_INDEX");
    std::size_t differ = 0, assigned = 0;
    for (std::size_t i = 0; i < p; ++i)
        differ += out[i].barcode != plain[i].barcode || out[i].distance != plain[i].distance ||
                  out[i].runner_up != plain[i].runner_up;
    for (const korvanix::Assignment& a : out) assigned += a.barcode != korvanix::kNoBarcode;

    const double total = t2 - t0;
    return Rcpp::List::create(
        Rcpp::Named("metric") = metric, Rcpp::Named("barcodes") = barcode_count,
        Rcpp::Named("reads") = read_count, Rcpp::Named("max_distance") = max_distance,
        Rcpp::Named("build_s") = t1 - t0, Rcpp::Named("assign_s") = t2 - t1,
        Rcpp::Named("total_s") = total, Rcpp::Named("reads_per_s") = double(n) / total,
        Rcpp::Named("assigned_share") = double(assigned) / double(n),
        Rcpp::Named("plain_us_per_read") = 1e6 * (t4 - t3) / double(p),
        Rcpp::Named("index_us_per_read") = 1e6 * total / double(n),
        Rcpp::Named("speed_up") = ((t4 - t3) / double(p)) / (total / double(n)),
        Rcpp::Named("peak_mb_before") = before_mb, Rcpp::Named("peak_mb") = index_peak_mb,
        Rcpp::Named("differ_from_plain") = double(differ));
}
