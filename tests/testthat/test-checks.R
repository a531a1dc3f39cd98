# Every bad argument of every exported function stops with an R error that
# names it, before anything reaches compiled code. The table runs in a
# child R process: a crash there is a failed test here, with the row it
# died on.

run_in_child <- function(table_file, result_file) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "suppressPackageStartupMessages(library(talvo))",
    sprintf("source(%s)", deparse(table_file)),
    "rows <- bad_input_table()",
    sprintf("out <- file(%s, 'w')", deparse(result_file)),
    "for (i in seq_along(rows)) {",
    "  r <- rows[[i]]",
    "  msg <- tryCatch({",
    "    grDevices::pdf(NULL)",
    "    on.exit(grDevices::dev.off())",
    "    do.call(get(r$fun, asNamespace('talvo')), r$args)",
    "    'no error'",
    "  }, error = function(e) paste('error:', conditionMessage(e)),",
    "     warning = function(w) paste('warning:', conditionMessage(w)))",
    "  while (!is.null(grDevices::dev.list())) grDevices::dev.off()",
    "  writeLines(paste(i, gsub('[\\t\\n]', ' ', msg), sep = '\\t'), out)",
    "  flush(out)",
    "}",
    "writeLines('done', out)",
    "close(out)"), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))
  # Under `make valgrind` the child runs under the same memcheck command,
  # whose error exit code then fails the test.
  memcheck <- Sys.getenv("TALVO_CHILD_VALGRIND")
  if (nzchar(memcheck)) {
    return(system2(file.path(R.home("bin"), "R"),
                   c("-d", shQuote(memcheck), "--vanilla", "--slave", "-f",
                     shQuote(script)),
                   env = env, stdout = FALSE, stderr = FALSE))
  }
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
          env = env, stdout = FALSE, stderr = FALSE)
}

test_that("every bad argument of every exported function is an R error naming it", {
  table_file <- normalizePath(test_path("bad-input-table.R"))
  source(table_file, local = TRUE)
  rows <- bad_input_table()
  exported <- getNamespaceExports("talvo")
  expect_setequal(unique(vapply(rows, `[[`, "", "fun")), exported)

  result_file <- tempfile()
  on.exit(unlink(result_file))
  status <- run_in_child(table_file, result_file)
  lines <- if (file.exists(result_file)) readLines(result_file) else character(0)
  reached <- length(setdiff(lines, "done"))
  expect_true(status == 0 && identical(tail(lines, 1), "done"),
              label = sprintf(
                "the child R process ended with status %s after %d of %d rows%s",
                status, reached, length(rows),
                if (reached < length(rows)) sprintf(" (next: %s, %s = %s)",
                  rows[[reached + 1]]$fun, rows[[reached + 1]]$arg,
                  rows[[reached + 1]]$kind) else ""))
  got <- strsplit(setdiff(lines, "done"), "\t", fixed = TRUE)
  for (g in got) {
    r <- rows[[as.integer(g[1])]]
    expect_true(startsWith(g[2], "error:") &&
                  grepl(paste0("`", r$arg, "`"), g[2], fixed = TRUE),
                label = sprintf("%s(%s = <%s>) gave \"%s\"", r$fun, r$arg,
                                r$kind, g[2]))
  }
  expect_equal(length(got), length(rows))
})

test_that("a choice is taken as match.arg() takes it, its errors naming the argument", {
  w <- cwt_morlet(sin(1:128), octaves = 3, voices = 4)
  expect_identical(significance(w, method = "monte", nsim = 5)$method,
                   "montecarlo")
  expect_identical(significance(w)$method, "chisq")
  for (bad in list("bootstrap", c("montecarlo", "chisq"), NULL, NA_character_, 1)) {
    expect_error(significance(w, method = bad), "`method` must be one of",
                 label = deparse(bad))
  }
})
