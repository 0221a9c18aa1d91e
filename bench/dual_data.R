# The simulated dual-index run of dual_index.R and fastq_profile.R, made once
# and kept (see dual_index.R for its reads). Defines QUICK, n_reads, work
# (BENCH_DIR, default build/dual_index), i7, i5, samples, sheet and files
# (R1, R2, I1, I2); beside them single_R1.fastq.gz (i7 inline), cutadapt_R1.fastq.gz
# (I1 + I2 + R1), sheet.rds and adapters.fasta.

source(file.path("bench", "workloads.R"))
n_reads <- if (QUICK) 1e5 else 1e6
work <- Sys.getenv("BENCH_DIR", file.path("build", "dual_index"))
dir.create(work, recursive = TRUE, showWarnings = FALSE)
work <- normalizePath(work)

# Name fields: truth (sample, "hop" or "random"), the true i7 and i5
# samples, and the samples whose i7 / i5 lie within distance 1 of the
# observed index (0 when none), then the UMI.
Sys.setenv(PKG_LIBS = "-lz")
Rcpp::cppFunction('
void simulate_dual(std::string dir, std::vector<std::string> i7, std::vector<std::string> i5,
                   double n, int seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> base(0, 3), score(0, 9), shift(1, 3);
    std::uniform_int_distribution<std::size_t> pick(0, i7.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::string bases = "ACGT";
    auto open = [&](const char* name) { return gzopen((dir + "/" + name).c_str(), "wb1"); };
    gzFile r1 = open("R1.fastq.gz"), r2 = open("R2.fastq.gz"), f1 = open("I1.fastq.gz"),
           f2 = open("I2.fastq.gz"), cut = open("cutadapt_R1.fastq.gz"), one = open("single_R1.fastq.gz");
    auto random_bases = [&](int length) {
        std::string s(length, \'A\');
        for (char& c : s) c = bases[base(rng)];
        return s;
    };
    auto quality = [&](int length) {
        std::string q(length, \'I\');
        for (char& c : q) c = static_cast<char>(\'@\' + score(rng));
        return q;
    };
    auto substitute = [&](std::string s) {
        for (char& c : s)
            if (unit(rng) < 0.01) c = bases[(bases.find(c) + shift(rng)) % 4];
        return s;
    };
    auto within_one = [](const std::string& s, const std::vector<std::string>& set) {
        for (std::size_t b = 0; b < set.size(); ++b) {
            int d = 0;
            for (std::size_t k = 0; k < s.size(); ++k) d += s[k] != set[b][k];
            if (d <= 1) return static_cast<long>(b + 1);
        }
        return 0L;
    };
    auto put = [](gzFile f, const std::string& name, const std::string& s, const std::string& q) {
        std::string record = name + "\\n" + s + "\\n+\\n" + q + "\\n";
        gzwrite(f, record.data(), record.size());
    };
    for (double i = 0; i < n; ++i) {
        double u = unit(rng);
        std::size_t a = pick(rng), b = a;
        std::string x7, x5, truth;
        if (u < 0.01) {
            x7 = random_bases(8); x5 = random_bases(8); truth = "random";
        } else {
            if (u < 0.03) { while (b == a) b = pick(rng); truth = "hop"; }
            else truth = "S" + std::to_string(a + 1);
            x7 = substitute(i7[a]); x5 = substitute(i5[b]);
        }
        std::string umi = random_bases(8), t1 = random_bases(92), t2 = random_bases(100);
        std::string name = "@r" + std::to_string(static_cast<long long>(i)) + " " + truth + " " +
            std::to_string(a + 1) + " " + std::to_string(b + 1) + " " +
            std::to_string(within_one(x7, i7)) + " " + std::to_string(within_one(x5, i5)) + " " + umi;
        std::string q1 = quality(100), q2 = quality(100), q7 = quality(8), q5 = quality(8);
        put(r1, name, umi + t1, q1);
        put(r2, name, t2, q2);
        put(f1, name, x7, q7);
        put(f2, name, x5, q5);
        put(cut, name, x7 + x5 + umi + t1, q7 + q5 + q1);
        put(one, name, x7 + umi + t1, q7 + q1);
    }
    for (gzFile f : {r1, r2, f1, f2, cut, one}) gzclose(f);
}', includes = c("#include <zlib.h>", "#include <random>"))

set.seed(7)
pool <- KorvanixTools::design_barcodes(192, 8, 3, metric = "hamming", seed = 7)
pool <- sample(unname(as.character(pool)))
stopifnot(length(pool) >= 192)
i7 <- pool[1:96]
i5 <- pool[97:192]
samples <- sprintf("S%d", 1:96)
sheet <- data.frame(sample = samples, index = i7, index2 = i5)
files <- file.path(work, c("R1", "R2", "I1", "I2"), fsep = "/")
files <- setNames(paste0(files, ".fastq.gz"), c("R1", "R2", "I1", "I2"))
if (!file.exists(file.path(work, "single_R1.fastq.gz")) ||
    !identical(readLines(file.path(work, "n")), as.character(n_reads))) {
    simulate_dual(work, i7, i5, n_reads, 7)
    writeLines(as.character(n_reads), file.path(work, "n"))
}
saveRDS(sheet, file.path(work, "sheet.rds"))
writeLines(paste0(">", samples, "\n", i7, i5), file.path(work, "adapters.fasta"))
