# Two series: the coherence's identities, its smoothing against a direct
# evaluation, and the Monte-Carlo thresholds calibrated by simulation.

test_that("coherence with itself, a scaled copy and its negative is 1; the phase is 0 or pi", {
  set.seed(11)
  x <- ar1(300, 0.5)
  for (case in list(list(y = x, phase = 0), list(y = 3.5 * x, phase = 0),
                    list(y = -x, phase = pi))) {
    r <- coherence(x, case$y, octaves = 5, voices = 6, nsim = 0)
    expect_equal(range(r$coherence), c(1, 1), tolerance = 1e-12)
    expect_equal(range(abs(r$phase)), c(case$phase, case$phase),
                 tolerance = 1e-12)
  }
})

test_that("a delayed copy has the phase 2 pi d dt / period at long periods", {
  set.seed(12)
  # Long enough that the median is steady: the phase of each coefficient
  # follows the frequency of the noise the wavelet sees, which spreads
  # about its centre by the wavelet's relative bandwidth 1 / omega0 (at
  # 1024 points the median's spread is about the tolerance).
  n <- 8192
  d <- 3
  dt <- 0.5
  z <- rnorm(n + d)
  x <- z[(d + 1):(n + d)]  # y(t) = x(t - d dt): y is x delayed, x leads
  y <- z[1:n]
  r <- coherence(x, y, dt = dt, octaves = 7, voices = 8, nsim = 0)
  # Periods of 12 to 40 delays: the phase is well inside (-pi, pi) and the
  # smoothing spans many cycles of it.
  for (j in which(r$period >= 12 * d * dt & r$period <= 40 * d * dt)) {
    inside <- r$outside_cone[, j]
    want <- 2 * pi * d * dt / r$period[j]
    expect_lt(abs(stats::median(r$phase[inside, j]) - want), 0.03 * want + 0.01)
    expect_gt(min(r$coherence[inside, j]), 0.9)
  }
})

test_that("swapping the series keeps the coherence and negates the phase", {
  set.seed(13)
  x <- ar1(256, 0.3)
  y <- ar1(256, 0.6)
  a <- coherence(x, y, octaves = 5, nsim = 0)
  b <- coherence(y, x, octaves = 5, nsim = 0)
  expect_equal(a$coherence, b$coherence, tolerance = 1e-12)
  expect_equal(a$phase, -b$phase, tolerance = 1e-12)
  expect_true(all(a$coherence >= 0 & a$coherence <= 1))
})

test_that("the smoothing agrees with a direct evaluation in the time domain", {
  # The transforms by base R's fft, the Gaussian exp(-t^2 / (2 a^2)) as a
  # sum over all samples (the series zero beyond its ends), of unit sum over
  # all integers, so scales beyond the series' length too; the boxcar of
  # 0.6 octaves with fractional end weights, written out here.
  set.seed(14)
  n <- 60
  dt <- 0.25
  octaves <- 3
  voices <- 5
  omega0 <- 6
  x <- rnorm(n)
  y <- cumsum(rnorm(n))
  xs <- (x - mean(x)) / sd(x)
  ys <- (y - mean(y)) / sd(y)
  smin <- 2 * dt
  wx <- oracle_cwt(xs, dt, smin, octaves, voices, omega0, 1, pad = TRUE)
  wy <- oracle_cwt(ys, dt, smin, octaves, voices, omega0, 1, pad = TRUE)
  s <- oracle_grid(smin, octaves, voices)
  a <- s * omega0 / (2 * pi)
  time_smooth <- function(v, aj) {
    g <- exp(-(outer(1:n, 1:n, `-`) * dt)^2 / (2 * aj^2))
    # weights of unit sum over all integers, a share of which is on the series
    m <- seq(-ceiling(40 * aj / dt), ceiling(40 * aj / dt))
    drop(g %*% v) / sum(exp(-(m * dt)^2 / (2 * aj^2)))
  }
  J <- length(s)
  cs <- ps <- qs <- matrix(0, n, J)
  cs <- matrix(0i, n, J)
  for (j in seq_len(J)) {
    cs[, j] <- time_smooth(wx[, j] * Conj(wy[, j]) / a[j], a[j])
    ps[, j] <- time_smooth(Mod(wx[, j])^2 / a[j], a[j])
    qs[, j] <- time_smooth(Mod(wy[, j])^2 / a[j], a[j])
  }
  h <- 0.6 * voices / 2
  k <- -4:4
  wk <- pmax(0, pmin(k + 0.5, h) - pmax(k - 0.5, -h))
  B <- matrix(0, J, J)
  for (j in seq_len(J)) for (i in seq_along(k)) {
    if (j + k[i] >= 1 && j + k[i] <= J) B[j + k[i], j] <- wk[i]
  }
  C <- cs %*% B
  P <- ps %*% B
  Q <- qs %*% B
  r <- coherence(x, y, dt = dt, octaves = octaves, voices = voices,
                 omega0 = omega0, nsim = 0)
  expect_equal(unname(r$coherence), Mod(C)^2 / (P * Q), tolerance = 1e-9)
  expect_equal(unname(r$phase), Arg(C), tolerance = 1e-9)
})

test_that("the Monte-Carlo 95% level is exceeded at about 5% of independent AR(1) pairs", {
  set.seed(15)
  n <- 400
  lag1 <- c(0.6, 0.3)
  ref <- coherence(ar1(n, lag1[1]), ar1(n, lag1[2]), octaves = 5, voices = 4,
                   nsim = 300, lag1 = lag1)
  expect_true(all(is.finite(ref$threshold)))
  expect_true(all(ref$threshold > 0.3 & ref$threshold < 1))
  # Fresh pairs against those thresholds: the share above them, outside
  # the cone, over all scales.
  above <- total <- 0
  for (i in 1:40) {
    r <- coherence(ar1(n, lag1[1]), ar1(n, lag1[2]), octaves = 5, voices = 4,
                   nsim = 0)
    exceed <- sweep(r$coherence, 2, ref$threshold, `>`)
    above <- above + sum(exceed & r$outside_cone)
    total <- total + sum(r$outside_cone)
  }
  expect_gt(above / total, 0.035)
  expect_lt(above / total, 0.065)
})

test_that("the thresholds are reproduced by set.seed() and move with the level", {
  x <- sin(1:200)
  y <- cos(1:200 / 3)
  set.seed(3)
  a <- coherence(x, y, octaves = 4, nsim = 30, lag1 = 0.4)
  set.seed(3)
  b <- coherence(x, y, octaves = 4, nsim = 30, lag1 = 0.4)
  set.seed(3)
  c90 <- coherence(x, y, octaves = 4, nsim = 30, lag1 = 0.4, level = 0.9)
  expect_identical(a$threshold, b$threshold)
  expect_true(all(c90$threshold < a$threshold))
  expect_identical(a$mask, sweep(a$coherence, 2, a$threshold, `>`))
})

test_that("a sinusoid shared in independent noises is significantly coherent at its period only", {
  set.seed(16)
  n <- 600
  period <- 24
  common <- sin(2 * pi * (1:n) / period)
  r <- coherence(common + rnorm(n), common + rnorm(n), octaves = 6, voices = 8,
                 nsim = 200)
  j <- which.min(abs(r$period - period))
  far <- which(r$period < period / 3)
  expect_gt(mean(r$mask[r$outside_cone[, j], j]), 0.8)
  expect_lt(mean(r$mask[, far][r$outside_cone[, far]]), 0.1)
  s <- summary(r)
  expect_lt(abs(s$phase[j]), 0.2)
})

test_that("Fourier surrogate pairs give the AR(1) pairs' thresholds for AR(1) series", {
  # Each series' phase randomisation keeps its periodogram, which for AR(1)
  # series is their AR(1) spectrum up to sampling error: the thresholds
  # agree within the two runs' sampling error (a few percent each from 100
  # pairs) where many coefficients lie outside the cone.
  set.seed(5)
  x <- ar1(512, 0.6)
  y <- ar1(512, 0.3)
  a <- coherence(x, y, octaves = 5, voices = 4, nsim = 100)
  set.seed(6)
  f <- coherence(x, y, octaves = 5, voices = 4, nsim = 100,
                 surrogates = "fourier")
  short <- a$period <= 16
  expect_lt(max(abs(f$threshold[short] / a$threshold[short] - 1)), 0.1)
  set.seed(6)
  expect_identical(coherence(x, y, octaves = 5, voices = 4, nsim = 100,
                             surrogates = "fourier")$threshold, f$threshold)
})

test_that("the coherence's area-wise test keeps 1 - level of the noise patches, and a shared sinusoid's", {
  # Maraun, Kurths and Holschneider (2007), on the coherence's mask: the
  # critical area from a second run of pairs at the first run's thresholds.
  set.seed(8)
  patches <- NULL
  for (k in 1:6) {
    r <- coherence(ar1(1024, 0.5), ar1(1024, 0.5), voices = 8, nsim = 40,
                   areawise = TRUE)
    patches <- rbind(patches, r$patches[!r$patches$cut, ])
  }
  se <- sqrt(0.05 * 0.95 / nrow(patches))
  expect_lt(abs(mean(patches$significant) - 0.05), 3 * se + 0.005,
            label = sprintf("%d patches: %.3f", nrow(patches),
                            mean(patches$significant)))
  t <- 0:1023
  common <- sin(2 * pi * t / 32) * (t > 300 & t < 700)
  r <- coherence(common + rnorm(1024), common + rnorm(1024), voices = 8,
                 nsim = 40, areawise = TRUE)
  j <- which.min(abs(r$period - 32))
  expect_true(all(r$areawise[350:650, j]))
  expect_true(all(r$patches$significant == (r$patches$area > r$critical_area)))
})
