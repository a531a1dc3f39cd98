# The two-series results' long form, summaries and pictures, and the
# level of the time-averaged coherence calibrated by simulation.

test_that("the results carry times, long form, summaries and pictures", {
  set.seed(19)
  x <- ts(rnorm(96) + sin(2 * pi * (1:96) / 12), start = 1990, frequency = 12)
  y <- ts(rnorm(96) + sin(2 * pi * (1:96) / 12), start = 1990, frequency = 12)
  r <- coherence(x, y, nsim = 20)
  xw <- cross_wavelet(x, y)
  expect_equal(r$time, as.numeric(time(x)))
  expect_equal(dim(r$coherence), dim(r$phase))
  expect_equal(dim(xw$power), dim(r$coherence))
  d <- as.data.frame(r)
  expect_equal(nrow(d), length(r$coherence))
  expect_named(d, c("time", "period", "coherence", "phase", "significant",
                    "outside_cone"))
  expect_equal(d$coherence[d$time == r$time[5] & d$period == r$period[7]],
               unname(r$coherence[5, 7]))
  expect_named(as.data.frame(xw), c("time", "period", "power", "phase",
                                    "significant", "outside_cone"))
  s <- summary(r)
  expect_equal(nrow(s), length(r$period))
  expect_named(s, c("period", "coherence", "threshold", "significant",
                    "phase", "lead"))
  expect_equal(s$threshold, r$average_threshold)
  # The averages and the circular mean phase, from the long form.
  out <- d[d$outside_cone, ]
  j <- 9
  at <- out$period == r$period[j]
  expect_equal(s$coherence[j], mean(out$coherence[at]))
  expect_equal(s$phase[j], Arg(mean(exp(1i * out$phase[at]))))
  expect_equal(s$lead[j], s$phase[j] / (2 * pi) * r$period[j])
  expect_identical(s$significant, s$coherence > s$threshold)
  # Without a test, coherence, phase and lead are there all the same.
  s0 <- summary(coherence(x, y, nsim = 0))
  expect_true(all(is.na(s0$threshold) & is.na(s0$significant)))
  expect_equal(s0[c("coherence", "phase", "lead")],
               s[c("coherence", "phase", "lead")])
  expect_output(print(s0), "no significance test was run")
  expect_lt(length(capture.output(print(s))), 15)
  expect_output(print(s), "coherence of x and y")
  expect_output(print(r), "Wavelet coherence of x and y")
  expect_output(print(summary(xw)), "cross-wavelet power")
  expect_plots_return_themselves(r, xw)
})

test_that("the level of the time-averaged coherence holds on independent AR(1) pairs", {
  # Two independent AR(1) series: a period's coherence averaged over time
  # outside the cone exceeds the level of the same average over the
  # surrogate pairs (of the same AR(1) model) with probability 1 - level.
  set.seed(41)
  lag1 <- 0.5
  marked <- vapply(1:60, function(k) {
    x <- as.numeric(arima.sim(list(ar = lag1), 128))
    y <- as.numeric(arima.sim(list(ar = lag1), 128))
    s <- summary(coherence(x, y, octaves = 4, voices = 4, nsim = 200,
                           lag1 = lag1, level = 0.9))
    mean(s$significant, na.rm = TRUE)
  }, numeric(1))
  # 60 pairs x 17 periods, strongly correlated across neighbouring
  # periods: the share's standard error is about 0.02.
  expect_equal(mean(marked), 0.1, tolerance = 0.05, scale = 1)
})

test_that("on mdeaths and fdeaths the annual period is coherent, in phase", {
  set.seed(1974)
  s <- summary(coherence(datasets::mdeaths, datasets::fdeaths, nsim = 200))
  year <- which.min(abs(s$period - 1))
  expect_true(s$significant[year])
  expect_gt(s$coherence[year], 0.95)
  expect_lt(abs(s$lead[year]), 0.05)  # years: within a few weeks
})

test_that("a result whose fields disagree in shape is refused by every method, naming the field", {
  # A hand-cut field made print, summary and the long form give a result
  # of the wrong size, or fail deep inside with a message about arrays.
  set.seed(7)
  x <- rnorm(96)
  y <- rnorm(96)
  results <- list(coherence = coherence(x, y, octaves = 3, nsim = 0),
                  cross = cross_wavelet(x, y, octaves = 3))
  cuts <- list(
    list(field = "phase", value = function(v) v[1:10, ], msg = "`phase` is a 96 x 37 matrix"),
    list(field = "mask", value = function(v) as.vector(v), msg = "`mask` is a 96 x 37 matrix .*not a vector"),
    list(field = "period", value = function(v) v[-1], msg = "is a 96 x 36 matrix"),
    list(field = "time", value = function(v) v[-1], msg = "is a 95 x 37 matrix"),
    list(field = "threshold", value = function(v) v[1], msg = "`threshold` has 37 values"),
    list(field = "cone", value = function(v) v[-1], msg = "`cone` has 96 values"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (kind in names(results)) {
    for (cut in cuts) {
      bad <- results[[kind]]
      bad[[cut$field]] <- cut$value(bad[[cut$field]])
      label <- paste(kind, cut$field)
      expect_error(print(bad), paste0("`x` must be a result whose field ", ".*", cut$msg), label = label)
      expect_error(summary(bad), "`object` must be a result whose field", label = label)
      expect_error(plot(bad), cut$msg, label = label)
      expect_error(as.data.frame(bad), cut$msg, label = label)
    }
  }
})
