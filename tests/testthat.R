library(testthat)
library(Korvanix)

test_check("Korvanix")
