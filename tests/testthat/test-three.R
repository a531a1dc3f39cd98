# Three series: the partial and multiple coherence against a regression
# computed here from the pairs' smoothed coherencies, the identities they
# hold, their behaviour with an independent and with a redundant driver,
# and the Monte-Carlo thresholds calibrated by simulation.

# The smoothed coherency g_ab = S(W_a Conj(W_b)) / sqrt(S|W_a|^2 S|W_b|^2)
# of a pair, complex, from coherence() (whose smoothing is checked against
# a direct evaluation in test-coherence.R): sqrt(R^2) exp(i phase).
coherency <- function(a, b, ...) {
  r <- coherence(a, b, nsim = 0, ...)
  sqrt(r$coherence) * exp(1i * r$phase)
}

test_that("the measures are a regression's R^2 and a partial correlation of the smoothed coherencies", {
  set.seed(21)
  n <- 240
  x <- ar1(n, 0.5)
  z <- rnorm(n) + 0.6 * x
  y <- x - z + ar1(n, 0.3)
  grid <- list(octaves = 5, voices = 5)
  pc <- do.call(partial_coherence, c(list(y, x, z, nsim = 0), grid))
  mc <- do.call(multiple_coherence, c(list(y, x, z, nsim = 0), grid))
  gyx <- do.call(coherency, c(list(y, x), grid))
  gyz <- do.call(coherency, c(list(y, z), grid))
  gxz <- do.call(coherency, c(list(x, z), grid))
  r2 <- partial <- phase <- array(NA_real_, dim(gyx))
  for (i in seq_along(gyx)) {
    # Sigma[a, b] = E[W_a Conj(W_b)] for (y, x, z), unit diagonal.
    S <- matrix(c(1, Conj(gyx[i]), Conj(gyz[i]),
                  gyx[i], 1, Conj(gxz[i]),
                  gyz[i], gxz[i], 1), 3)
    # Multiple R^2: the least-squares prediction of y from x and z.
    beta <- solve(S[2:3, 2:3], S[2:3, 1])
    r2[i] <- Re(sum(Conj(S[2:3, 1]) * beta))
    # Partial coherency from the precision matrix: -K_yx / sqrt(K_yy K_xx).
    K <- solve(S)
    rho <- -K[1, 2] / sqrt(Re(K[1, 1]) * Re(K[2, 2]))
    partial[i] <- Mod(rho)^2
    phase[i] <- Arg(rho)
  }
  expect_equal(unname(mc$coherence), r2, tolerance = 1e-9)
  expect_equal(unname(pc$coherence), partial, tolerance = 1e-9)
  strong <- partial > 0.05
  expect_equal(unname(pc$phase)[strong], phase[strong], tolerance = 1e-7)
  # 1 - R^2_y.xz = (1 - R^2_yz) (1 - partial R^2_yx.z).
  expect_equal(1 - as.vector(mc$coherence),
               as.vector((1 - Mod(gyz)^2) * (1 - pc$coherence)),
               tolerance = 1e-9)
})

test_that("the multiple coherence is a multiple R^2: above both coherences, at most 1, symmetric in its drivers", {
  set.seed(22)
  n <- 300
  cases <- list(
    independent = list(x = rnorm(n), z = rnorm(n), y = rnorm(n)),
    related = local({
      x <- ar1(n, 0.7)
      z <- ar1(n, 0.2) + 0.5 * x
      list(x = x, z = z, y = x + z + rnorm(n))
    }),
    shared_cycle = local({
      s <- sin(2 * pi * (1:n) / 16)
      list(x = s + rnorm(n), z = rnorm(n), y = s + rnorm(n))
    }))
  for (case in cases) {
    a <- multiple_coherence(case$y, case$x, case$z, octaves = 5, voices = 6,
                            nsim = 0)
    b <- multiple_coherence(case$y, case$z, case$x, octaves = 5, voices = 6,
                            nsim = 0)
    ryx <- coherence(case$y, case$x, octaves = 5, voices = 6, nsim = 0)$coherence
    ryz <- coherence(case$y, case$z, octaves = 5, voices = 6, nsim = 0)$coherence
    expect_true(all(a$coherence >= pmax(ryx, ryz) - 1e-10))
    expect_true(all(a$coherence <= 1))
    expect_equal(a$coherence, b$coherence, tolerance = 1e-10)
    p <- partial_coherence(case$y, case$x, case$z, octaves = 5, voices = 6,
                           nsim = 0)
    expect_true(all(p$coherence >= 0 & p$coherence <= 1))
  }
})

test_that("an independent third series leaves the coherence; a redundant one takes it away", {
  set.seed(23)
  n <- 600
  period <- 24
  common <- sin(2 * pi * (1:n) / period)
  y <- common + rnorm(n)
  x <- common + rnorm(n)
  args <- list(octaves = 6, voices = 8)
  pair <- do.call(coherence, c(list(y, x, nsim = 0), args))
  # z independent of both: the partial coherence is the coherence within
  # the noise of the smoothing (the estimated g_yz, g_xz are not exactly
  # 0, and conditioning on them spends a little of the smoothing's degrees
  # of freedom: a small upward bias), and the shared cycle stays
  # significant.
  z <- ar1(n, 0.5)
  pc <- do.call(partial_coherence, c(list(y, x, z, nsim = 100), args))
  out <- pc$outside_cone
  j <- which.min(abs(pc$period - period))
  expect_lt(abs(mean((pc$coherence - pair$coherence)[out])), 0.05)
  expect_lt(mean(abs(pc$coherence - pair$coherence)[out[, j], j]), 0.05)
  expect_gt(mean(pc$mask[out[, j], j]), 0.9)
  # x = z + small noise: what y shares with x it shares with z; what is
  # left of x given z is that small noise, and the partial coherence falls
  # to the level of noise: significant about as often as 1 - level.
  z <- x + 0.05 * rnorm(n)
  pc <- do.call(partial_coherence, c(list(y, x, z, nsim = 100), args))
  expect_gt(mean(pair$coherence[out[, j], j]), 0.9)
  expect_lt(mean(pc$coherence[out[, j], j]), 0.5)
  expect_lt(mean(pc$mask[out[, j], j]), 0.15)
  expect_lt(mean(pc$mask[out]), 0.1)
  # ... while the multiple coherence keeps what x explains.
  mc <- do.call(multiple_coherence, c(list(y, x, z, nsim = 0), args))
  expect_gt(mean(mc$coherence[out[, j], j]), 0.8)
})

test_that("a driver that is the other, exactly, leaves nothing to relate: partial 0, multiple the pair's coherence", {
  set.seed(29)
  n <- 400
  common <- sin(2 * pi * (1:n) / 20)
  x <- common + rnorm(n)
  related <- common + rnorm(n)
  args <- list(octaves = 5, voices = 6)
  # The residual powers 1 - |g_xz|^2 of these triples are rounding alone;
  # their ratios would be one rounding over another.
  cases <- list(list(y = x, x = x, z = x, label = "y = x = z"),
                list(y = related, x = x, z = x, label = "x = z"),
                list(y = related, x = x, z = -3 * x, label = "x = -z / 3"),
                list(y = rnorm(n), x = x, z = x, label = "x = z, y unrelated"))
  for (case in cases) {
    pc <- do.call(partial_coherence, c(list(case$y, case$x, case$z, nsim = 0), args))
    expect_identical(max(pc$coherence), 0, label = case$label)
    mc <- do.call(multiple_coherence, c(list(case$y, case$x, case$z, nsim = 0), args))
    pair <- do.call(coherence, c(list(case$y, case$x, nsim = 0), args))
    expect_equal(mc$coherence, pair$coherence, tolerance = 1e-9,
                 ignore_attr = TRUE, label = case$label)
  }
})

test_that("the Monte-Carlo 95% levels are exceeded at about 5% of independent AR(1) triples", {
  set.seed(24)
  n <- 400
  lag1 <- c(0.6, 0.3, 0)
  grid <- list(octaves = 5, voices = 4)
  gen <- function() list(ar1(n, lag1[1]), ar1(n, lag1[2]), rnorm(n))
  s <- gen()
  ref_p <- do.call(partial_coherence, c(s, list(nsim = 300, lag1 = lag1), grid))
  ref_m <- do.call(multiple_coherence, c(s, list(nsim = 300, lag1 = lag1), grid))
  for (ref in list(ref_p, ref_m)) {
    expect_true(all(is.finite(ref$threshold)))
    expect_true(all(ref$threshold > 0.3 & ref$threshold < 1))
  }
  above <- c(partial = 0, multiple = 0)
  total <- 0
  for (i in 1:40) {
    s <- gen()
    p <- do.call(partial_coherence, c(s, list(nsim = 0), grid))
    m <- do.call(multiple_coherence, c(s, list(nsim = 0), grid))
    above["partial"] <- above["partial"] +
      sum(sweep(p$coherence, 2, ref_p$threshold, `>`) & p$outside_cone)
    above["multiple"] <- above["multiple"] +
      sum(sweep(m$coherence, 2, ref_m$threshold, `>`) & m$outside_cone)
    total <- total + sum(p$outside_cone)
  }
  expect_true(all(above / total > 0.035))
  expect_true(all(above / total < 0.065))
})

test_that("the thresholds follow set.seed(), the level and the mask; nsim = 0 tests nothing", {
  y <- sin(1:200)
  x <- cos(1:200 / 3)
  z <- sin(1:200 / 7)
  run <- function(f, ...) {
    set.seed(3)
    f(y, x, z, octaves = 4, lag1 = c(0.4, 0.2, 0.1), ...)
  }
  a <- run(partial_coherence, nsim = 30)
  expect_identical(run(partial_coherence, nsim = 30)$threshold, a$threshold)
  expect_true(all(run(partial_coherence, nsim = 30, level = 0.9)$threshold <
                    a$threshold))
  expect_identical(a$mask, sweep(a$coherence, 2, a$threshold, `>`))
  # One loop serves both measures: the same draws give the multiple's.
  m <- run(multiple_coherence, nsim = 30)
  expect_false(isTRUE(all.equal(m$threshold, a$threshold)))
  none <- run(multiple_coherence, nsim = 0)
  expect_true(all(is.na(none$threshold)))
  expect_false(any(none$mask))
  expect_output(print(summary(none)), "the average is not tested")
})

test_that("bad arguments are refused with a message naming them", {
  y <- rnorm(64)
  cases <- list(
    list(args = list(y, rnorm(63), rnorm(64)), msg = "`x` must be a series of the length of `y`"),
    list(args = list(y, rnorm(64), rnorm(65)), msg = "`z` must be a series of the length of `y`"),
    list(args = list(y, rnorm(64), rep(1, 64)), msg = "`z` must be a series that is not constant"),
    list(args = list(y, rnorm(64), c(NA, rnorm(63))), msg = "`z` must be free of NA"),
    list(args = list(y, rnorm(64), rnorm(64), lag1 = c(0.1, 0.2)), msg = "`lag1` must be"),
    list(args = list(y, rnorm(64), rnorm(64), nsim = -1), msg = "`nsim` must be"),
    list(args = list(y, rnorm(64), rnorm(64), level = 1), msg = "`level` must be"),
    list(args = list(ts(y, frequency = 4), ts(rnorm(64), frequency = 12), rnorm(64)),
         msg = "`x` must be a ts on the time base of `y`"))
  for (case in cases) {
    for (f in list(partial_coherence, multiple_coherence)) {
      expect_error(do.call(f, case$args), case$msg, fixed = TRUE)
    }
  }
})

test_that("the results carry times, long form, summaries and pictures", {
  set.seed(25)
  s <- sin(2 * pi * (1:96) / 12)
  y <- ts(rnorm(96) + s, start = 1990, frequency = 12)
  x <- ts(rnorm(96) + s, start = 1990, frequency = 12)
  z <- ts(rnorm(96), start = 1990, frequency = 12)
  p <- partial_coherence(y, x, z, nsim = 20)
  m <- multiple_coherence(y, x, z, nsim = 20)
  expect_equal(p$time, as.numeric(time(y)))
  expect_equal(m$period, p$period)
  d <- as.data.frame(p)
  expect_named(d, c("time", "period", "coherence", "phase", "significant",
                    "outside_cone"))
  expect_equal(d$coherence[d$time == p$time[5] & d$period == p$period[7]],
               unname(p$coherence[5, 7]))
  expect_named(as.data.frame(m), c("time", "period", "coherence",
                                   "significant", "outside_cone"))
  expect_named(summary(p), c("period", "coherence", "threshold",
                             "significant", "phase", "lead"))
  expect_named(summary(m), c("period", "coherence", "threshold",
                             "significant"))
  expect_output(print(p), "Partial wavelet coherence of y with x given z")
  expect_output(print(m), "Multiple wavelet coherence of y with x and z")
  expect_plots_return_themselves(p, m)
})

test_that("the summaries test the time average against the same surrogates' averages", {
  set.seed(8)
  y <- rnorm(160)
  x <- rnorm(160)
  z <- rnorm(160)
  for (f in list(partial_coherence, multiple_coherence)) {
    r <- f(y, x, z, octaves = 4, nsim = 40)
    s <- summary(r)
    expect_equal(s$threshold, r$average_threshold)
    expect_identical(s$significant, s$coherence > s$threshold)
    # An average over many coefficients spreads less than one coefficient:
    # its level lies below the pointwise one.
    expect_true(all(r$average_threshold < r$threshold))
    expect_output(print(s), "Monte-Carlo level of that average from 40 surrogate triples")
  }
})

test_that("the level of the time-averaged partial and multiple coherence holds on independent AR(1) triples", {
  # Three independent AR(1) series of the loop's own model: a period's
  # measure averaged over time outside the cone exceeds the level of the
  # same average over the surrogate triples with probability 1 - level.
  set.seed(43)
  lag1 <- c(0.5, 0.3, 0.2)
  marked <- vapply(1:30, function(k) {
    s <- lapply(lag1, function(a) as.numeric(arima.sim(list(ar = a), 128)))
    c(mean(summary(partial_coherence(s[[1]], s[[2]], s[[3]], octaves = 4,
                                     voices = 4, nsim = 150, lag1 = lag1,
                                     level = 0.9))$significant, na.rm = TRUE),
      mean(summary(multiple_coherence(s[[1]], s[[2]], s[[3]], octaves = 4,
                                      voices = 4, nsim = 150, lag1 = lag1,
                                      level = 0.9))$significant, na.rm = TRUE))
  }, numeric(2))
  # 30 triples x 17 periods, strongly correlated across neighbouring
  # periods: each share's standard error is about 0.03.
  expect_equal(rowMeans(marked), c(0.1, 0.1), tolerance = 0.06, scale = 1)
})
