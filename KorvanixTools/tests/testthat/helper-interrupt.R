# Ctrl-C from a test.

# Sends SIGINT to this process from a forked child after `delay` seconds, as
# Ctrl-C would, while `call` runs; whether `call` ended in an interrupt.
interrupted_by_ctrl_c <- function(call, delay = 0.5) {
  parent <- Sys.getpid()
  child <- parallel::mcparallel({
    Sys.sleep(delay)
    tools::pskill(parent, tools::SIGINT)
  })
  outcome <- tryCatch({
    force(call)
    "finished"
  }, interrupt = function(condition) "interrupted")
  parallel::mccollect(child)
  outcome == "interrupted"
}
