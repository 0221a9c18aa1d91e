# Barcode sets of several lengths. The edit metrics measure a read against
# barcodes of any length, so a set may mix lengths under them; the native
# side groups it by length (src/lengths.h) and combines the groups by one
# rule: the smallest distance, then the longest barcode, then the earliest.
# Hamming and phaseshift compare texts of one length and keep one-length sets.

# Whether a set of `metric` (a metric object) may hold several lengths.
lengths_allowed <- function(metric) metric$metric %in% edit_metric_names
