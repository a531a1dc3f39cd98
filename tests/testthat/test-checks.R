# Every bad argument of every exported function stops with an R error that
# names it, before anything reaches compiled code. The table runs in a
# child R process: a crash there is a failed test here, with the row it
# died on.

run_in_child <- function(table_file, result_file) {
  run_child(c(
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
    "close(out)"))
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

# The compiled entries R finds by name, with the number of arguments each
# takes.
entry_arity <- c(cwtmorlet_call = 8L, invmorlet_call = 11L,
                 cone_of_influence_call = 5L, cone_reach_call = 4L,
                 three_series_series_call = 10L, three_series_sim_call = 13L,
                 rednoisequantiles = 16L, binnedlogpower = 2L,
                 coherence_sim_call = 15L, histogram_quantiles_call = 2L,
                 coherence_series_call = 8L, cross_wavelet_call = 7L,
                 column_mask_call = 3L, patches_call = 4L,
                 criticalarea_call = 16L, same_transform_call = 10L,
                 band_pass_call = 12L, sided_share_call = 10L)

test_that("every compiled entry refuses a wrong count of arguments, naming itself", {
  # Every count from 0 to two past the right one, in a child R process (an
  # entry that read arguments it was not given would crash it). At the
  # right count, arguments of the wrong kind (all NULL) are refused by
  # name; so is the list itself when the entry is reached through .Call.
  result_file <- tempfile()
  on.exit(unlink(result_file))
  status <- run_child(c(
    sprintf("arity <- %s", deparse1(entry_arity)),
    sprintf("out <- file(%s, 'w')", deparse(result_file)),
    "for (e in names(arity)) for (k in c(-1L, 0:(arity[[e]] + 2L))) {",
    "  msg <- tryCatch({",
    "    if (k < 0) .Call(e, 1, PACKAGE = 'talvo')",
    "    else do.call(.External, c(list(e), vector('list', k),",
    "                              list(PACKAGE = 'talvo')))",
    "    'no error'",
    "  }, error = function(c) conditionMessage(c))",
    "  writeLines(paste(e, k, gsub('[\\t\\n]', ' ', msg), sep = '\\t'), out)",
    "  flush(out)",
    "}",
    "writeLines('done', out)",
    "close(out)"))
  lines <- if (file.exists(result_file)) readLines(result_file) else character()
  expect_true(status == 0 && identical(tail(lines, 1), "done"),
              label = sprintf("the child ended with status %s after: %s",
                              status, tail(c("nothing", lines), 1)))
  got <- strsplit(setdiff(lines, "done"), "\t", fixed = TRUE)
  expect_equal(length(got), sum(entry_arity + 4L))
  for (g in got) {
    e <- g[1]
    k <- as.integer(g[2])
    want <- if (k < 0) {
      sprintf("%s: an .External entry of %d arguments (", e,
              entry_arity[[e]])
    } else if (k == entry_arity[[e]]) {
      paste0(e, ": `")
    } else {
      sprintf("%s: %d arguments expected (", e, entry_arity[[e]])
    }
    expect_true(startsWith(g[3], want) &&
                  (k < 0 || k == entry_arity[[e]] ||
                     endsWith(g[3], sprintf("), not %d", k))),
                label = sprintf("%s with %d arguments gave \"%s\"", e, k, g[3]))
  }
})

test_that("an interrupt stops every long compiled loop, and R carries on", {
  # SIGINT to a child R process in the middle of each loop: the loop stops
  # with R's own interruption (the condition "interrupt"), well before its
  # end, and the next call works and gives the same as before.
  skip_on_os("windows")
  loops <- list(
    montecarlo = c(
      "w <- cwt_morlet(sin(1:256), octaves = 5, voices = 8)",
      "run <- function() significance(w, method = 'montecarlo', nsim = 1e7)"),
    coherence = c(
      "x <- sin(1:256); y <- cos(1:256) + sin(3:258)",
      "run <- function() coherence(x, y, octaves = 5, voices = 8,",
      "                            nsim = 1e8, progress = FALSE)"),
    three = c(
      "y <- sin(1:256); x <- cos(1:256) + sin(3:258); z <- sin(2:257)",
      "run <- function() partial_coherence(y, x, z, octaves = 5, voices = 8,",
      "                                    nsim = 1e8, progress = FALSE)"),
    many = c(
      "m <- matrix(sin(1:(128 * 5e4)), 128)",
      "run <- function() cwt_many(m, octaves = 4, FUN = function(w) NULL)"))
  for (loop in names(loops)) {
    file <- tempfile()
    run_child(c(
      loops[[loop]],
      "first <- cwt_morlet(cos(1:100), octaves = 3)",
      sprintf("log <- function(...) cat(..., '\\n', file = %s, append = TRUE)",
              deparse(file)),
      "log(Sys.getpid())",
      "log('started')",
      "what <- tryCatch({ run(); 'finished' },",
      "                 interrupt = function(c) 'interrupted')",
      "log(what)",
      "log(if (identical(cwt_morlet(cos(1:100), octaves = 3), first)) 'same'",
      "    else 'different')",
      "log('end')"), wait = FALSE)
    lines <- wait_for_line(file, "started", 60)
    expect_true("started" %in% lines, label = paste(loop, "started"))
    if (!"started" %in% lines) next
    # Into the loop, then the interrupt.
    Sys.sleep(1)
    tools::pskill(as.integer(lines[1]), tools::SIGINT)
    lines <- wait_for_line(file, "end", 120)
    expect_identical(lines[-1], c("started", "interrupted", "same", "end"),
                     label = loop)
    unlink(file)
  }
})

test_that("the compiled entries' own checks name the entry and the argument", {
  # Direct calls with one argument wrong, each against arguments that are
  # otherwise right.
  w <- cwt_morlet(sin(1:64), octaves = 3, voices = 4)
  g <- attr(w, "talvo")
  entry <- function(name, args) {
    function(...) do.call(.External, c(list(name), modifyList(args, list(...)),
                                       list(PACKAGE = "talvo")))
  }
  red <- entry("rednoisequantiles", list(
    n = 64L, dt = 1, omega0 = 6, scales = g$period, power = 1L, alpha = 0.5,
    sd = 1, nsim = 3L, level = 0.95, first = rep(0L, 13),
    last = rep(63L, 13), reference = rep(1, 13), nfft = 0L, series = NULL,
    every = 25L, report = NULL))
  binned <- entry("binnedlogpower", list(w = unclass(w), bins = 4L))
  counts <- structure(matrix(c(1, 3, 0, 2), 2), histogram = c(0, 1, 0))
  quantiles <- entry("histogram_quantiles_call", list(counts = counts,
                                                      level = 0.5))
  x <- sin(1:64)
  from_series <- entry("coherence_series_call", list(
    x = x, y = cos(1:64), dt = 1, omega0 = 6, scales = g$period, voices = 4,
    threshold = rep(0.5, 13), nfft = 0L))
  cross <- entry("cross_wavelet_call", list(
    x = x, y = cos(1:64), dt = 1, omega0 = 6, scales = g$period,
    threshold = rep(0.5, 13), nfft = 0L))
  three <- entry("three_series_series_call", list(
    y = x, x = cos(1:64), z = sin(2:65), dt = 1, omega0 = 6,
    scales = g$period, voices = 4, threshold = rep(0.5, 13), nfft = 0L,
    partial = TRUE))
  column <- entry("column_mask_call", list(
    values = Mod(unclass(w)), limits = rep(0.5, 13), or_equal = FALSE))
  mask <- Mod(unclass(w)) > 0.5
  rows <- list(cell = rep(0.1, 13), first = rep(3L, 13), last = rep(60L, 13))
  patches <- entry("patches_call", c(list(mask = mask), rows))
  area <- entry("criticalarea_call", c(list(
    n = 64L, dt = 1, omega0 = 6, scales = g$period, power = 1L, nfft = 128L,
    alpha = 0.5, series = NULL, nsim = 2L, level = 0.95,
    threshold = rep(3, 13)), rows, list(every = 25L, report = NULL)))
  cases <- list(
    list(from_series, "y", list(y = cos(1:63))),
    list(from_series, "x", list(x = c(x[-1], NA))),
    list(from_series, "x", list(x = 1:64)),
    list(from_series, "threshold", list(threshold = rep(0.5, 12))),
    list(from_series, "scales", list(scales = c(g$period[-1], 0))),
    list(cross, "threshold", list(threshold = rep("a", 13))),
    list(cross, "y", list(y = c(x[-1], Inf))),
    list(from_series, "nfft", list(nfft = 96L)),
    list(cross, "nfft", list(nfft = 32L)),
    list(three, "x", list(x = cos(1:63))),
    list(three, "z", list(z = c(x[-1], NaN))),
    list(three, "y", list(y = as.integer(1:64))),
    list(three, "threshold", list(threshold = rep(0.5, 14))),
    list(three, "nfft", list(nfft = 100L)),
    list(three, "partial", list(partial = NA)),
    list(three, "voices", list(voices = 0.5)),
    list(column, "values", list(values = Mod(unclass(w))[, -1])),
    list(column, "values", list(values = unclass(w))),
    list(column, "or_equal", list(or_equal = NA)),
    list(from_series, "voices", list(voices = 1e300)),
    list(from_series, "voices", list(voices = 2.5)),
    list(from_series, "scales", list(scales = c(g$period[-1], -1))),
    list(red, "nsim", list(nsim = 3)),
    list(red, "n", list(n = 0L)),
    list(red, "alpha", list(alpha = 1)),
    list(red, "last", list(last = rep(64L, 13))),
    list(red, "reference", list(reference = rep(1, 12))),
    list(binned, "bins", list(bins = 65L)),
    list(binned, "w", list(w = Mod(unclass(w)))),
    list(red, "nfft", list(nfft = 96L)), list(red, "nfft", list(nfft = 32L)),
    list(red, "series", list(series = rnorm(10))),
    list(patches, "mask", list(mask = 1 * mask)),
    list(patches, "cell", list(cell = rep(-1, 13))),
    list(patches, "last", list(last = rep(64L, 13))),
    list(area, "nfft", list(nfft = 100L)),
    list(area, "threshold", list(threshold = rep(NA_real_, 13))),
    list(area, "first", list(first = rep(65L, 13))),
    list(red, "every", list(every = 0L)), list(red, "every", list(every = 5)),
    list(red, "report", list(report = "f")),
    list(area, "report", list(report = list(sum))),
    list(quantiles, "counts", list(counts = unclass(counts)[, 1])),
    list(quantiles, "counts", list(counts = structure(
      counts, histogram = c(1, 0, 0)))),
    list(quantiles, "counts", list(counts = -counts)),
    list(quantiles, "level", list(level = 1)))
  for (k in cases) {
    expect_error(do.call(k[[1]], k[[3]]),
                 sprintf(": `%s` must be", k[[2]]), fixed = TRUE,
                 label = paste(k[[2]], deparse1(k[[3]])))
  }
  # Right, they compute.
  expect_equal(dim(red()), c(8192L, 13L))
  expect_equal(sum(red()), 3 * 13 * 64)
  # The median of counts 1 and 3 in the halves of [0, 1]: halfway into the
  # second bin's count; of 0 and 2, the middle of the second bin.
  expect_equal(quantiles(), c(0.5 + 0.5 * 1 / 3, 0.75))
  expect_named(from_series(), c("coherence", "phase", "mask"))
  expect_named(three(), c("coherence", "phase", "mask"))
  expect_named(three(partial = FALSE), c("coherence", "mask"))
  expect_named(patches(), c("label", "area", "cut"))
  expect_equal(dim(area()), c(8192L, 1L))
})

test_that("misuse of methods and results is an error naming the argument or field", {
  w <- cwt_morlet(sin(1:64), octaves = 3, voices = 4)  # 64 rows, 13 columns
  wc <- coherence(sin(1:64), cos(1:64), octaves = 3, voices = 4, nsim = 0)
  xw <- cross_wavelet(sin(1:64), cos(1:64), octaves = 3, voices = 4)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # A transform's `[` fails as base R's does (test-methods.R): out of range
  # is base R's own error, NA gives base R's NA rows.
  for (bad in list(quote(w[60:70, ]), quote(w[, 14]), quote(w[1:3, "none"]))) {
    expect_error(eval(bad), "subscript out of bounds", label = deparse1(bad))
  }
  expect_false(inherits(w[NA, ], "talvo_cwt"))
  cases <- list(
    list(quote(plot(global_spectrum(w), horizontal = NA)), "horizontal"),
    list(quote(print(wc[setdiff(names(wc), "labels")] |>
                       structure(class = "talvo_coherence"))), "labels"),
    list(quote(print(xw[setdiff(names(xw), "lag1")] |>
                       structure(class = "talvo_cross"))), "lag1"))
  for (k in cases) {
    expect_error(eval(k[[1]]), paste0("`", k[[2]], "`"), fixed = TRUE,
                 label = deparse1(k[[1]]))
  }
})

test_that("cwt_many takes a regular zoo series with its own time base", {
  skip_if_not_installed("zoo")
  z <- zoo::zoo(cbind(a = sin(1:96), b = cos(1:96)),
                zoo::as.yearmon(2000 + (0:95) / 12))
  w <- cwt_many(z, octaves = 3, voices = 4)
  expect_identical(w$b, cwt_morlet(z[, "b"], octaves = 3, voices = 4))
  expect_equal(attr(w$a, "talvo")$dt, 1 / 12)
})
