library(testthat)
library(KorvanixTools)

test_check("KorvanixTools")
