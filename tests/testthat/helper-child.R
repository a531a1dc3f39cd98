# R code in a child R process with talvo loaded, so that a crash or a hang
# there is a failed test here instead of a dead run. Under `make valgrind`
# the child runs under the same memcheck command, whose error exit code then
# fails the test. With wait = FALSE the call returns at once.
run_child <- function(lines, wait = TRUE) {
  script <- tempfile(fileext = ".R")
  writeLines(c("suppressPackageStartupMessages(library(talvo))", lines), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))
  memcheck <- Sys.getenv("TALVO_CHILD_VALGRIND")
  if (nzchar(memcheck)) {
    return(system2(file.path(R.home("bin"), "R"),
                   c("-d", shQuote(memcheck), "--vanilla", "--slave", "-f",
                     shQuote(script)),
                   env = env, stdout = FALSE, stderr = FALSE, wait = wait))
  }
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
          env = env, stdout = FALSE, stderr = FALSE, wait = wait)
}

# Waits up to `seconds` for a file to hold a line `last`; its lines, trimmed.
wait_for_line <- function(file, last, seconds) {
  end <- Sys.time() + seconds
  repeat {
    lines <- if (file.exists(file)) trimws(readLines(file, warn = FALSE))
             else character()
    if (last %in% lines || Sys.time() > end) return(lines)
    Sys.sleep(0.05)
  }
}
