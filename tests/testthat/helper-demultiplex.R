# Compiles the native client used by the demultiplexing tests, once per run.
demultiplex_client <- local({
  env <- NULL
  function() {
    if (is.null(env)) {
      env <<- new.env()
      Rcpp::sourceCpp(test_path("demultiplex-client.cpp"), env = env)
    }
    env
  }
})
