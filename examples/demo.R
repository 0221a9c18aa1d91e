library(Korvanix); print(distance("ACGT", "AGGT", "hamming"))
