# The simulated run of the FASTQ benchmarks (fastq.R, fastq_input.R), made
# once and kept: 96 random barcodes of 12 (seed 6) at the start of 100-base
# reads, 10 % random reads, the rest with 0 to 2 edits in the barcode,
# gzipped at level 1. Defines work (BENCH_DIR, default build/w6), barcodes,
# fasta (the barcodes as FASTA) and reads_file(n), the path of the n-read file.

work <- Sys.getenv("BENCH_DIR", file.path("build", "w6"))
dir.create(work, recursive = TRUE, showWarnings = FALSE)
work <- normalizePath(work)

Sys.setenv(PKG_LIBS = "-lz")
# Qualities drawn from ten Illumina-like letters, so that compression has
# work to do.
Rcpp::cppFunction('
void simulate_run(std::string path, std::vector<std::string> barcodes, double n, int length,
                  double random_share, int seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> base(0, 3), edits(0, 2), kind(0, 2);
    std::uniform_int_distribution<std::size_t> pick(0, barcodes.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* bases = "ACGT";
    gzFile out = gzopen(path.c_str(), "wb1");
    std::string read, quality(length, \'I\');
    std::uniform_int_distribution<int> score(0, 9);
    for (double i = 0; i < n; ++i) {
        std::size_t truth = pick(rng);
        bool random = unit(rng) < random_share;
        read.clear();
        if (random) {
            for (std::size_t k = 0; k < barcodes[0].size(); ++k) read += bases[base(rng)];
        } else {
            read = barcodes[truth];
            for (int e = edits(rng); e > 0; --e) {
                std::size_t at = std::uniform_int_distribution<std::size_t>(0, read.size() - 1)(rng);
                switch (kind(rng)) {
                    case 0: read[at] = bases[(std::string("ACGT").find(read[at]) + 1 + base(rng) % 3) % 4]; break;
                    case 1: read.insert(read.begin() + at, bases[base(rng)]); break;
                    default: read.erase(read.begin() + at);
                }
            }
        }
        while (read.size() < static_cast<std::size_t>(length)) read += bases[base(rng)];
        read.resize(length);
        for (char& q : quality) q = static_cast<char>(\'@\' + score(rng));
        std::string name = "@r" + std::to_string(static_cast<long long>(i)) + " " +
                           (random ? std::string("random") : "b" + std::to_string(truth + 1));
        std::string record = name + "\\n" + read + "\\n+\\n" + quality + "\\n";
        gzwrite(out, record.data(), record.size());
    }
    gzclose(out);
}', includes = c("#include <zlib.h>", "#include <random>"))

set.seed(6)
barcodes <- vapply(1:96, function(i) paste(sample(c("A", "C", "G", "T"), 12, TRUE), collapse = ""), "")
names(barcodes) <- sprintf("b%d", 1:96)
fasta <- file.path(work, "barcodes.fasta")
writeLines(paste0(">", names(barcodes), "\n", barcodes), fasta)

reads_file <- function(n) {
    path <- file.path(work, sprintf("reads_1e%d.fastq.gz", round(log10(n))))
    if (!file.exists(path)) simulate_run(path, unname(barcodes), n, 100, 0.1, 6)
    path
}

