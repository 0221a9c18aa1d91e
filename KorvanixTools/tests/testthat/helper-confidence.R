# A plain reference of the posterior from base qualities: absolute
# probabilities, every hypothesis listed, no rescaling.

cf_error <- function(quality) pmin(10^(-(utf8ToInt(quality) - 33) / 10), 0.75)

cf_letters <- function(text) strsplit(text, "")[[1]]

# P(read | barcode): Hamming, the product over bases; the edit metrics, the
# sum over alignments, each aligned base at 1 - 2 delta, an inserted base
# (delta, any of four) or a deleted position (delta); under "seqlev" the
# bases after the barcode are template (any of four) and a read may end
# inside the barcode.
cf_likelihood <- function(read, quality, barcode, metric, delta) {
    r <- cf_letters(read)
    b <- cf_letters(barcode)
    e <- cf_error(quality)
    if (metric == "hamming") return(prod(ifelse(r == b, 1 - e, e / 3)))
    seqlev <- metric == "seqlev"
    L <- length(b)
    W <- length(r)
    f <- matrix(0, L + 1, W + 1)  # f[i + 1, j + 1]: j read bases, i barcode positions
    f[1, 1] <- 1
    for (j in 0:W) for (i in 0:L) {
        if (i == 0 && j == 0) next
        v <- 0
        if (i > 0 && j > 0) v <- v + f[i, j] * (1 - 2 * delta) * (if (b[i] == r[j]) 1 - e[j] else e[j] / 3)
        if (j > 0) v <- v + f[i + 1, j] * (if (i == L && seqlev) 1 else delta) / 4
        if (i > 0 && !(seqlev && j == W)) v <- v + f[i, j + 1] * delta
        f[i + 1, j + 1] <- v
    }
    if (seqlev) sum(f[, W + 1]) else f[L + 1, W + 1]
}

cf_likelihoods <- function(read, quality, barcodes, metric, delta = 0.001) {
    vapply(barcodes, function(b) cf_likelihood(read, quality, b, metric, delta), 0, USE.NAMES = FALSE)
}

# One read: the barcodes share 0.99, a random read (each base one of four) 0.01.
cf_single <- function(lik, width) {
    best <- which.max(lik)
    weights <- c(0.99 / length(lik) * lik, 0.01 * 4^-width)
    list(best = best, confidence = weights[best] / sum(weights))
}

# Two reads: every pair of (barcodes or none) x (barcodes or none); the
# samples share 0.98, the other pairs of known barcodes 0.01, the pairs with
# no barcode 0.01.
cf_dual <- function(lik, lik2, width, width2, first, second) {
    n1 <- length(lik)
    n2 <- length(lik2)
    is_sample <- matrix(FALSE, n1 + 1, n2 + 1)
    is_sample[cbind(first, second)] <- TRUE
    prior <- matrix(0.01 / (n1 + n2 + 1), n1 + 1, n2 + 1)
    prior[1:n1, 1:n2] <- 0.01 / (n1 * n2 - length(first))
    prior[is_sample] <- 0.98 / length(first)
    weight <- prior * outer(c(lik, 4^-width), c(lik2, 4^-width2))
    samples <- weight[cbind(first, second)]
    best <- which.max(samples)
    list(best = best, confidence = samples[best] / sum(weight))
}

# Reads with qualities where low quality marks the errors: each base draws
# a quality from `qualities`, and is wrong with its error probability.
cf_read <- function(barcode, qualities = c(2, 8, 15, 25, 38)) {
    q <- sample(qualities, nchar(barcode), TRUE)
    b <- cf_letters(barcode)
    wrong <- runif(length(b)) < pmin(10^(-q / 10), 0.75)
    b[wrong] <- vapply(b[wrong], function(x) sample(setdiff(c("A", "C", "G", "T"), x), 1), "")
    c(read = paste(b, collapse = ""), quality = intToUtf8(q + 33))
}

# Writes FASTQ records with their qualities.
cf_write_fastq <- function(path, names, bases, quality) {
    writeLines(rbind(paste0("@", names), bases, "+", quality), path)
    path
}
