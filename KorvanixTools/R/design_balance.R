# Base balance of a barcode set: the order and balance arguments of
# design_barcodes(), the two-colour rule, and balance_report().

# The order of generated candidates: "random" (from the seed) or
# "lexicographic"; the default is the first.
check_order <- function(order, call) {
    choices <- c("random", "lexicographic")
    if (identical(order, choices)) return(choices[1L])
    if (!is.character(order) || length(order) != 1L || is.na(order) || !order %in% choices)
        stop_call(call, "`order` must be \"random\" or \"lexicographic\"")
    order
}

check_balance <- function(balance, call) {
    if (isTRUE(balance) || isFALSE(balance) || identical(balance, "two_colour")) return(balance)
    stop_call(call, "`balance` must be FALSE, TRUE or \"two_colour\"")
}

# The numbers of samples a lab pools at once: 8, 12, 16, 24, 48, 96, then
# every multiple of 96; up to `n`, and `n` itself.
lab_sizes <- function(n) {
    sizes <- c(8, 12, 16, 24, 48, 96, if (n >= 192) seq(192, n, by = 96))
    unique(c(sizes[sizes <= n], n))
}

# Per position of the first `size` barcodes: whether some base is lit in the
# red channel (A or C) and some in the green one (A or T); G is dark in both.
two_colour_lit <- function(barcodes, size) {
    letters <- do.call(rbind, strsplit(barcodes[seq_len(size)], "", fixed = TRUE))
    list(red = apply(letters, 2L, function(b) any(b %in% c("A", "C"))),
         green = apply(letters, 2L, function(b) any(b %in% c("A", "T"))))
}

# The error of a two-colour design whose first `size` members leave a
# position dark in a channel: every later prefix holds them, so this prefix
# settles the rule for all of them.
check_two_colour <- function(barcodes, size, call) {
    size <- min(size, length(barcodes))
    if (size == 0L) return(invisible())
    lit <- two_colour_lit(barcodes, size)
    dark <- function(x) paste(which(!x), collapse = ", ")
    if (all(lit$red) && all(lit$green)) return(invisible())
    stop_call(call, "`balance = \"two_colour\"` cannot be met: the first ", size, " barcodes ",
              "leave ",
              paste(c(if (!all(lit$red)) paste0("position ", dark(lit$red), " without A or C"),
                      if (!all(lit$green)) paste0("position ", dark(lit$green),
                                                  " without A or T")),
                    collapse = " and "),
              " (try more candidates, a looser constraint or balance = TRUE)")
}

balance_report <- function(barcodes, sizes = NULL) {
    call <- sys.call()
    barcodes <- as_texts(barcodes, "barcodes", call, nonempty = 1L)
    width <- nchar(barcodes[1L], type = "bytes")
    check_same_length(barcodes, "barcodes", width, "element 1 of `barcodes`",
                      "a barcode set has one length", call)
    n <- length(barcodes)
    if (is.null(sizes)) sizes <- lab_sizes(n)
    if (!is.numeric(sizes) || !length(sizes) || anyNA(sizes) || any(sizes != trunc(sizes)) ||
        any(sizes < 1) || any(sizes > n))
        stop_call(call, "`sizes` must be whole numbers from 1 to the number of barcodes (", n,
                  ")")
    sizes <- sort(unique(as.integer(sizes)))
    letters <- do.call(rbind, strsplit(unname(barcodes), "", fixed = TRUE))
    rows <- lapply(sizes, function(size) {
        top <- letters[seq_len(size), , drop = FALSE]
        share <- vapply(c("A", "C", "G", "T"), function(b) colSums(top == b) / size,
                        numeric(width))
        share <- matrix(share, nrow = width, dimnames = list(NULL, c("A", "C", "G", "T")))
        data.frame(size = size, position = seq_len(width), share,
                   spread = apply(share, 1L, max) - apply(share, 1L, min),
                   red = share[, "A"] + share[, "C"] > 0,
                   green = share[, "A"] + share[, "T"] > 0)
    })
    structure(do.call(rbind, rows), class = c("korvanix_balance_report", "data.frame"))
}

format.korvanix_balance_report <- function(x, ...) {
    x <- as.data.frame(unclass(x))
    unlist(lapply(split(x, x$size), function(part) {
        shares <- t(as.matrix(part[, c("A", "C", "G", "T")]))
        colnames(shares) <- part$position
        cells <- formatC(round(100 * shares), width = 3L)
        dim(cells) <- dim(shares)
        body <- paste(c("A", "C", "G", "T"), apply(cells, 1L, paste, collapse = " "))
        dark <- which(!part$red | !part$green)
        c(paste0("first ", part$size[1L], ": % of each base per position; widest spread ",
                 round(100 * max(part$spread)), " points; two-colour ",
                 if (length(dark)) paste0("dark at position ", paste(dark, collapse = ", "))
                 else "lit everywhere"),
          paste0("  pos ", paste(formatC(part$position, width = 3L), collapse = " ")),
          paste0("  ", body))
    }), use.names = FALSE)
}

print.korvanix_balance_report <- function(x, ...) {
    cat(format(x), sep = "\n")
    invisible(x)
}

# One panel per prefix size: the base shares at each position, stacked.
plot.korvanix_balance_report <- function(x, ...) {
    table <- as.data.frame(unclass(x))
    parts <- split(table, table$size)
    colours <- c(A = "#1b9e77", C = "#377eb8", G = "#404040", T = "#e41a1c")
    columns <- ceiling(sqrt(length(parts)))
    old <- graphics::par(mfrow = c(ceiling(length(parts) / columns), columns),
                         mar = c(3, 3, 2, 1), mgp = c(1.8, 0.5, 0), oma = c(0, 0, 1.5, 0))
    on.exit(graphics::par(old))
    for (part in parts) {
        shares <- t(as.matrix(part[, c("A", "C", "G", "T")]))
        colnames(shares) <- part$position
        graphics::barplot(shares, col = colours, border = NA, space = 0.1, ylim = c(0, 1),
                          xlab = "position", ylab = "share",
                          main = paste0("first ", part$size[1L]), ...)
        graphics::abline(h = 0.25, lty = 3)
    }
    # The legend goes above all panels, in the outer margin.
    graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
    graphics::plot.new()
    graphics::legend("top", legend = names(colours), fill = colours, bty = "n", horiz = TRUE,
                     cex = 0.8)
    invisible(x)
}
