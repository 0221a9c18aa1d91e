test_that("the library registers one .Call routine with five arguments", {
  routines <- getDLLRegisteredRoutines("Korvanix")
  expect_identical(names(routines$.Call), "_Korvanix_distance")
  expect_identical(routines$.Call[[1]]$numParameters, 5L)
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  expect_false(getLoadedDLLs()[["Korvanix"]][["dynamicLookup"]])
  expect_true(is.loaded("_Korvanix_distance", PACKAGE = "Korvanix", type = "Call"))
  expect_error(.Call("_Korvanix_distance", "ACGT", "AGGT", "hamming", 1, PACKAGE = "Korvanix"),
               "Incorrect number of arguments (4), expecting 5", fixed = TRUE)
})

test_that("no other symbol of the library can be reached by .Call", {
  names <- c("R_init_Korvanix", "distance", "create_distance_func",
             "_Z8distanceNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_jj",
             "_ZN8Sequence5parseERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE")
  # Every symbol the shared object defines, where the tools to list them exist.
  nm <- Sys.which("nm")
  if (nzchar(nm)) {
    so <- getLoadedDLLs()[["Korvanix"]][["path"]]
    out <- suppressWarnings(system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE))
    defined <- sub("^\\S*\\s+[TtWw]\\s+", "", grep("^\\S*\\s+[TtWw]\\s+", out, value = TRUE))
    expect_true("R_init_Korvanix" %in% defined)
    expect_true("_ZN8Sequence5parseERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE" %in%
                  defined)
    names <- union(names, defined)
  }
  names <- setdiff(names, "_Korvanix_distance")
  for (name in names) {
    expect_false(is.loaded(name, PACKAGE = "Korvanix"), label = name)
  }
  expect_error(.Call("R_init_Korvanix", NULL, PACKAGE = "Korvanix"),
               "not available for .Call() for package", fixed = TRUE)
  expect_error(.Call(names[[length(names)]], PACKAGE = "Korvanix"),
               "not available for .Call() for package", fixed = TRUE)
})

test_that("the namespace exports distance and the build-flag helpers", {
  expect_setequal(getNamespaceExports("Korvanix"),
                  c("distance", "LdFlags", "CxxFlags", "inlineCxxPlugin"))
  expect_identical(formals(distance),
                   as.pairlist(alist(sequence1 = , sequence2 = , metric = , cost_sub = 1,
                                     cost_indel = 1)))
})
