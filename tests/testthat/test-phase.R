# The phase difference of two series in a band: the lag of a known lagged
# pair recovered, the confidence band's coverage calibrated by simulation,
# the mask of significance, the coherence object as input, bad bands.

lagged_pair <- function(n, period, lag, sd) {
  t <- 1:n
  start <- stats::runif(1, 0, 2 * pi)
  list(x = sin(2 * pi * t / period + start) + stats::rnorm(n, sd = sd),
       y = sin(2 * pi * (t - lag) / period + start) + stats::rnorm(n, sd = sd))
}

test_that("a lagged pair's lag is recovered within its band, in radians and in time units", {
  set.seed(31)
  period <- 30
  for (case in list(list(lag = 3, dt = 1), list(lag = -5, dt = 0.25),
                    list(lag = 0, dt = 2))) {
    s <- lagged_pair(800, period, case$lag, 0.7)
    # In time units: the period and the lag are dt times the samples'.
    pd <- phase_difference(s$x, s$y, periods = c(24, 36) * case$dt,
                           dt = case$dt, octaves = 7, nsim = 0)
    o <- pd$outside_cone
    want <- case$lag * case$dt
    expect_lt(abs(stats::median(pd$lead[o]) - want), 0.6 * case$dt)
    expect_gt(mean(pd$lead_lower[o] <= want & want <= pd$lead_upper[o]), 0.8)
    expect_equal(pd$phase, pd$lead * 2 * pi / attr(pd, "period"))
    expect_equal(pd$time, (seq_len(800) - 1) * case$dt)
  }
})

test_that("the 95% band covers the true phase at about 95% of the time points", {
  # Calibration by simulation: pairs with a known lag in noise, the share
  # of time points outside the cone whose band holds the true phase.
  set.seed(32)
  period <- 30
  lag <- 3
  for (band in list(c(28, 32), c(15, 60))) {
    hit <- total <- 0
    for (i in 1:25) {
      s <- lagged_pair(600, period, lag, 1)
      pd <- phase_difference(s$x, s$y, periods = band, octaves = 7, nsim = 0)
      o <- pd$outside_cone
      miss <- abs(Arg(exp(1i * (pd$phase[o] - 2 * pi * lag / period))))
      hit <- hit + sum(miss <= (pd$upper - pd$phase)[o])
      total <- total + sum(o)
    }
    expect_gt(hit / total, 0.88)
    expect_lt(hit / total, 0.99)
  }
})

test_that("a coherence is taken as it is; significant_only leaves NA where it is not significant", {
  set.seed(33)
  n <- 500
  t <- 1:n
  # Related only in the first half.
  common <- sin(2 * pi * t / 20) * (t <= n / 2)
  x <- common + rnorm(n, sd = 0.5)
  y <- common + rnorm(n, sd = 0.5)
  wc <- coherence(x, y, octaves = 6, nsim = 100)
  a <- phase_difference(wc, periods = c(16, 25))
  expect_equal(attr(a, "labels"), c("x", "y"))
  b <- phase_difference(wc, periods = c(16, 25), significant_only = TRUE)
  expect_equal(b$phase[!is.na(b$phase)], a$phase[!is.na(b$phase)])
  o <- a$outside_cone
  first <- o & t <= n / 2 - 40
  second <- o & t > n / 2 + 40
  expect_gt(mean(!is.na(b$phase[first])), 0.9)
  expect_lt(mean(!is.na(b$phase[second])), 0.2)
  # The band widens where the coherence is weak.
  expect_gt(stats::median((a$upper - a$lower)[second]),
            2 * stats::median((a$upper - a$lower)[first]))
  # Without a test nothing is significant.
  none <- phase_difference(coherence(x, y, octaves = 6, nsim = 0),
                           periods = c(16, 25), significant_only = TRUE)
  expect_true(all(is.na(none$phase)))
})

test_that("bad bands and arguments are refused with a message naming them", {
  wc <- coherence(sin(1:128), cos(1:128), octaves = 4, nsim = 0)
  cases <- list(
    list(args = list(wc, periods = 5), msg = "`periods` must be two positive finite periods"),
    list(args = list(wc, periods = c(8, 4)), msg = "`periods` must be two positive finite periods"),
    list(args = list(wc, periods = c(100, 200)), msg = "`periods` must be a range that holds a scale"),
    list(args = list(wc, periods = c(4, 8), level = 2), msg = "`level` must be"),
    list(args = list(wc, periods = c(4, 8), significant_only = NA),
         msg = "`significant_only` must be TRUE or FALSE"),
    list(args = list(wc, sin(1:128), periods = c(4, 8)), msg = "`y` must be NULL"),
    list(args = list(sin(1:128), periods = c(4, 8)), msg = "`y` must be a series"))
  for (field in c("coherence", "phase", "period", "time", "outside_cone", "mask")) {
    cut <- wc
    cut[[field]] <- NULL
    cases <- c(cases, list(list(args = list(cut, periods = c(4, 8)),
                                msg = sprintf("`x` must be a result with its field `%s`", field))))
  }
  for (case in cases) {
    expect_error(do.call(phase_difference, case$args), case$msg, fixed = TRUE)
  }
})

test_that("the result prints and plots, restoring the device's par", {
  set.seed(34)
  s <- lagged_pair(300, 20, 2, 0.5)
  pd <- phase_difference(s$x, s$y, periods = c(16, 25), octaves = 6, nsim = 0)
  expect_output(print(pd), "Phase difference of s\\$x and s\\$y")
  expect_output(print(pd), "lead of s\\$x [-0-9.e]+ samples;")
  monthly <- phase_difference(ts(s$x, frequency = 12), ts(s$y, frequency = 12),
                              periods = c(16, 25) / 12, octaves = 6, nsim = 0)
  expect_output(print(monthly), "[-0-9.e]+ years;")
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  plt <- graphics::par("plt")
  expect_identical(plot(pd), pd)
  expect_equal(graphics::par("plt"), plt)
  grDevices::dev.off()
  unlink(file)
})

test_that("surrogates are drawn only where the mask of significance is read", {
  # The phase and its band do not depend on the surrogates: without
  # significant_only none are drawn (the random stream is left where it
  # was) unless nsim is given, and the result is that of any nsim.
  set.seed(34)
  s <- lagged_pair(300, 20, 2, 0.5)
  stream <- .Random.seed
  plain <- phase_difference(s$x, s$y, periods = c(16, 25), octaves = 6)
  expect_identical(.Random.seed, stream)
  tested <- phase_difference(s$x, s$y, periods = c(16, 25), octaves = 6, nsim = 20)
  expect_false(identical(.Random.seed, stream))
  expect_identical(plain$phase, tested$phase)
  expect_identical(plain$upper, tested$upper)
  stream <- .Random.seed
  masked <- phase_difference(s$x, s$y, periods = c(16, 25), octaves = 6,
                             significant_only = TRUE)
  expect_false(identical(.Random.seed, stream))
  kept <- !is.na(masked$phase)
  expect_identical(masked$phase[kept], plain$phase[kept])
})
