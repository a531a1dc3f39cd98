# Two series: the coherence's identities, its smoothing against a direct
# evaluation, the Monte-Carlo thresholds calibrated by simulation, and the
# cross-wavelet significance against its closed form and published values.

ar1 <- function(n, a) as.numeric(stats::arima.sim(list(ar = a), n))

test_that("coherence with itself, a scaled copy and its negative is 1; the phase is 0 or pi", {
  set.seed(11)
  x <- ar1(300, 0.5)
  for (case in list(list(y = x, phase = 0), list(y = 3.5 * x, phase = 0),
                    list(y = -x, phase = pi))) {
    r <- coherence(x, case$y, octaves = 5, voices = 6, sim = 0)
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
  r <- coherence(x, y, dt = dt, octaves = 7, voices = 8, sim = 0)
  # Periods of 12 to 40 delays: the phase is well inside (-pi, pi) and the
  # smoothing spans many cycles of it.
  for (j in which(r$periods >= 12 * d * dt & r$periods <= 40 * d * dt)) {
    inside <- r$coi[, j]
    want <- 2 * pi * d * dt / r$periods[j]
    expect_lt(abs(stats::median(r$phase[inside, j]) - want), 0.03 * want + 0.01)
    expect_gt(min(r$coherence[inside, j]), 0.9)
  }
})

test_that("swapping the series keeps the coherence and negates the phase", {
  set.seed(13)
  x <- ar1(256, 0.3)
  y <- ar1(256, 0.6)
  a <- coherence(x, y, octaves = 5, sim = 0)
  b <- coherence(y, x, octaves = 5, sim = 0)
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
                 omega0 = omega0, sim = 0)
  expect_equal(unname(r$coherence), Mod(C)^2 / (P * Q), tolerance = 1e-9)
  expect_equal(unname(r$phase), Arg(C), tolerance = 1e-9)
})

test_that("the Monte-Carlo 95% level is exceeded at about 5% of independent AR(1) pairs", {
  set.seed(15)
  n <- 400
  lag1 <- c(0.6, 0.3)
  ref <- coherence(ar1(n, lag1[1]), ar1(n, lag1[2]), octaves = 5, voices = 4,
                   sim = 300, lag1 = lag1)
  expect_true(all(is.finite(ref$threshold)))
  expect_true(all(ref$threshold > 0.3 & ref$threshold < 1))
  # Fresh pairs against those thresholds: the share above them, outside
  # the cone, over all scales.
  above <- total <- 0
  for (i in 1:40) {
    r <- coherence(ar1(n, lag1[1]), ar1(n, lag1[2]), octaves = 5, voices = 4,
                   sim = 0)
    exceed <- sweep(r$coherence, 2, ref$threshold, `>`)
    above <- above + sum(exceed & r$coi)
    total <- total + sum(r$coi)
  }
  expect_gt(above / total, 0.035)
  expect_lt(above / total, 0.065)
})

test_that("the thresholds are reproduced by set.seed() and move with the level", {
  x <- sin(1:200)
  y <- cos(1:200 / 3)
  set.seed(3)
  a <- coherence(x, y, octaves = 4, sim = 30, lag1 = 0.4)
  set.seed(3)
  b <- coherence(x, y, octaves = 4, sim = 30, lag1 = 0.4)
  set.seed(3)
  c90 <- coherence(x, y, octaves = 4, sim = 30, lag1 = 0.4, level = 0.9)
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
                 sim = 200)
  j <- which.min(abs(r$periods - period))
  far <- which(r$periods < period / 3)
  expect_gt(mean(r$mask[r$coi[, j], j]), 0.8)
  expect_lt(mean(r$mask[, far][r$coi[, far]]), 0.1)
  s <- summary(r)
  expect_lt(abs(s$phase[j]), 0.2)
})

test_that("the cross-wavelet quantiles follow z K1(z) and the published values", {
  tail2 <- function(z) z * besselK(z, 1)
  for (p in c(0.5, 0.9, 0.95, 0.99, 0.999)) {
    z <- talvo:::chisq_product_quantile(p, 2)
    expect_equal(tail2(z), 1 - p, tolerance = 1e-9)
  }
  # Torrence & Compo (1998), table 3 (errata).
  published <- list(`2` = c(3.214, 3.999, 5.767), `1` = c(1.595, 2.182, 3.604))
  for (nu in names(published)) {
    got <- vapply(c(0.9, 0.95, 0.99), talvo:::chisq_product_quantile, 0,
                  nu = as.numeric(nu))
    expect_equal(round(got, 3), published[[nu]])
  }
  # For nu = 1 the product of two squared normals: |N1 N2| has the density
  # 2 K0(u) / pi, an independent closed form for the tail.
  z <- talvo:::chisq_product_quantile(0.95, 1)
  k0 <- 2 / pi * stats::integrate(function(u) besselK(u, 0), z, Inf)$value
  expect_equal(k0, 0.05, tolerance = 1e-7)
  # The numerical path on nu = 2 against the closed form.
  expect_equal(talvo:::chisq_product_tail(3.999, 2.0000001), tail2(3.999),
               tolerance = 1e-5)
})

test_that("the cross-wavelet threshold is exceeded at about its rate for independent series", {
  set.seed(17)
  n <- 2048
  for (lag1 in c(0, 0.5)) {
    above <- total <- 0
    for (i in 1:4) {
      x <- if (lag1 == 0) rnorm(n) else ar1(n, lag1)
      y <- if (lag1 == 0) rnorm(n) else ar1(n, lag1)
      xw <- cross_wavelet(x, y, octaves = 8, voices = 4, lag1 = lag1)
      above <- above + sum(xw$mask & xw$coi)
      total <- total + sum(xw$coi)
    }
    expect_gt(above / total, 0.04)
    expect_lt(above / total, 0.06)
  }
})

test_that("cross_wavelet is W_x Conj(W_y) of the centred series", {
  set.seed(18)
  x <- rnorm(100) + 5
  y <- rnorm(100) - 2
  xw <- cross_wavelet(x, y, octaves = 4, voices = 3)
  wx <- oracle_cwt(x - mean(x), 1, 2, 4, 3, 6, 1, pad = TRUE)
  wy <- oracle_cwt(y - mean(y), 1, 2, 4, 3, 6, 1, pad = TRUE)
  expect_equal(unname(xw$cross), wx * Conj(wy), tolerance = 1e-10)
  expect_equal(unname(xw$phase), Arg(wx * Conj(wy)), tolerance = 1e-10)
  # Each background as significance() has it (the AR(1) spectrum averaged
  # over the wavelet's band), times the published 95% point over 2.
  bx <- significance(cwt_morlet(x, octaves = 4, voices = 3))$expected
  by <- significance(cwt_morlet(y, octaves = 4, voices = 3))$expected
  expect_equal(xw$threshold, 3.998522 / 2 * sqrt(bx * by), tolerance = 1e-6)
  expect_equal(xw$lag1, c(lag1_coefficient(x), lag1_coefficient(y)))
  # And Torrence and Compo's, on request.
  px <- significance(cwt_morlet(x, octaves = 4, voices = 3),
                     background = "peak")$expected
  py <- significance(cwt_morlet(y, octaves = 4, voices = 3),
                     background = "peak")$expected
  expect_equal(cross_wavelet(x, y, octaves = 4, voices = 3,
                             background = "peak")$threshold,
               3.998522 / 2 * sqrt(px * py), tolerance = 1e-6)
})

test_that("the results carry times, long form, summaries and pictures", {
  set.seed(19)
  x <- ts(rnorm(96) + sin(2 * pi * (1:96) / 12), start = 1990, frequency = 12)
  y <- ts(rnorm(96) + sin(2 * pi * (1:96) / 12), start = 1990, frequency = 12)
  r <- coherence(x, y, sim = 20)
  xw <- cross_wavelet(x, y)
  expect_equal(r$times, as.numeric(time(x)))
  expect_equal(dim(r$coherence), dim(r$phase))
  expect_equal(dim(xw$power), dim(r$coherence))
  d <- as.data.frame(r)
  expect_equal(nrow(d), length(r$coherence))
  expect_named(d, c("time", "period", "coherence", "phase", "significant",
                    "outside_coi"))
  expect_equal(d$coherence[d$time == r$times[5] & d$period == r$periods[7]],
               unname(r$coherence[5, 7]))
  expect_named(as.data.frame(xw), c("time", "period", "power", "phase",
                                    "significant", "outside_coi"))
  s <- summary(r)
  expect_equal(nrow(s), length(r$periods))
  expect_output(print(s), "coherence of x and y")
  expect_output(print(r), "Wavelet coherence of x and y")
  expect_output(print(summary(xw)), "cross-wavelet power")
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  expect_identical(plot(r), r)
  expect_identical(plot(xw), xw)
  grDevices::dev.off()
  unlink(file)
})

test_that("Fourier surrogate pairs give the AR(1) pairs' thresholds for AR(1) series", {
  # Each series' phase randomisation keeps its periodogram, which for AR(1)
  # series is their AR(1) spectrum up to sampling error: the thresholds
  # agree within the two runs' sampling error (a few percent each from 100
  # pairs) where many coefficients lie outside the cone.
  set.seed(5)
  x <- ar1(512, 0.6)
  y <- ar1(512, 0.3)
  a <- coherence(x, y, octaves = 5, voices = 4, sim = 100)
  set.seed(6)
  f <- coherence(x, y, octaves = 5, voices = 4, sim = 100,
                 surrogates = "fourier")
  short <- a$periods <= 16
  expect_lt(max(abs(f$threshold[short] / a$threshold[short] - 1)), 0.1)
  set.seed(6)
  expect_identical(coherence(x, y, octaves = 5, voices = 4, sim = 100,
                             surrogates = "fourier")$threshold, f$threshold)
})

test_that("the coherence's area-wise test keeps 1 - level of the noise patches, and a shared sinusoid's", {
  # Maraun, Kurths and Holschneider (2007), on the coherence's mask: the
  # critical area from a second run of pairs at the first run's thresholds.
  set.seed(8)
  patches <- NULL
  for (k in 1:6) {
    r <- coherence(ar1(1024, 0.5), ar1(1024, 0.5), voices = 8, sim = 40,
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
                 sim = 40, areawise = TRUE)
  j <- which.min(abs(r$periods - 32))
  expect_true(all(r$areawise[350:650, j]))
  expect_true(all(r$patches$significant == (r$patches$area > r$critical_area)))
})

test_that("the cross-wavelet test is calibrated at every scale outside the cone", {
  # Independent AR(1) pairs of known parameters (Torrence and Compo 1998,
  # eq. 31): per scale the mean over 200 pairs of the share of
  # coefficients above the 95% threshold, within 3 standard errors (from
  # the pairs' spread) of 5%.
  set.seed(9)
  rates <- NULL
  for (k in 1:200) {
    x <- ar1(1024, 0.7) * sqrt(1 - 0.49)
    y <- ar1(1024, 0.4) * sqrt(1 - 0.16)
    xw <- cross_wavelet(x, y, voices = 4, lag1 = c(0.7, 0.4))
    relative <- xw$threshold / prod(xw$sd)
    rates <- rbind(rates, colSums(xw$coi & xw$power > rep(relative, each = 1024)) /
                     colSums(xw$coi))
  }
  ok <- colSums(is.finite(rates)) == nrow(rates)
  z <- (colMeans(rates[, ok]) - 0.05) / (apply(rates[, ok], 2, sd) / sqrt(200))
  expect_true(all(abs(z) < 3), label = paste(round(z, 1), collapse = " "))
})
