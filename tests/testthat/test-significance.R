# Calibration by simulation: seeded, with sizes chosen so that a threshold
# off by a factor of 2 (exceedance 0.25% or 22%), chi-square with 1 instead
# of 2 degrees of freedom (2.6% above the 2-DOF threshold... and so on), or
# the background read at another period (2-5% on the mean power at short
# periods for alpha = 0.7) shows.

# Pooled over `count` series of n points: per scale, the share of the
# coefficients outside the cone above the threshold, and the mean power
# there over the background's expected power.
pointwise_calibration <- function(alpha, count, n, seed, ...) {
  set.seed(seed)
  above <- 0
  power <- 0
  outside <- 0
  for (k in seq_len(count)) {
    x <- if (alpha == 0) rnorm(n) else
      as.numeric(arima.sim(list(ar = alpha), n, sd = sqrt(1 - alpha^2)))
    w <- cwt_morlet(x, ...)
    s <- significance(w, lag1 = alpha)
    keep <- coi_mask(w)
    # Against the true variance 1, so that the test calibrates the
    # background and not the sampling error of the series' variance.
    p <- Mod(unclass(w))^2 * s$variance
    above <- above + colSums(keep & p > rep(s$threshold, each = n))
    power <- power + colSums(ifelse(keep, p / rep(s$expected, each = n), 0))
    outside <- outside + colSums(keep)
  }
  list(rate = above / outside, mean = power / outside)
}

test_that("the pointwise 95% test flags 5% of white and of red noise, scale by scale", {
  for (alpha in c(0, 0.7)) {
    cal <- pointwise_calibration(alpha, count = 32, n = 16384, seed = 11,
                                 octaves = 4, voices = 4)
    expect_true(all(abs(cal$rate - 0.05) < 0.01),
                label = sprintf("alpha %.1f: rates %s", alpha,
                                paste(round(cal$rate, 4), collapse = " ")))
    # The background's mean power, within a few percent at every scale,
    # and within 1.5% at the short periods, where the sampling error is
    # smallest and where, for alpha = 0.7, the background read at the
    # published Fourier period 1.033 a would be 5% off, and read at the
    # scale's period without the average over the wavelet's band 3%.
    label <- sprintf("alpha %.1f: mean power / background %s", alpha,
                     paste(round(cal$mean, 4), collapse = " "))
    expect_true(all(abs(cal$mean - 1) < 0.04), label = label)
    short <- as.numeric(names(cal$mean)) <= 8
    expect_true(all(abs(cal$mean[short] - 1) < 0.015), label = label)
  }
})

test_that("the Monte-Carlo thresholds agree with the chi-square ones and follow set.seed()", {
  set.seed(4)
  x <- as.numeric(arima.sim(list(ar = 0.7), 2048))
  w <- cwt_morlet(x, octaves = 4, voices = 2)
  chisq <- significance(w)
  set.seed(99)
  mc <- significance(w, method = "montecarlo", nsim = 100)
  set.seed(99)
  again <- significance(w, method = "montecarlo", nsim = 100)
  expect_identical(mc$threshold, again$threshold)
  expect_false(identical(
    significance(w, method = "montecarlo", nsim = 100)$threshold, mc$threshold))
  # 100 surrogates of 2048 points: within a few percent where there are
  # many coefficients outside the cone.
  expect_equal(mc$threshold[1:7], chisq$threshold[1:7], tolerance = 0.05)
  expect_equal(mc$lag1, attr(w, "talvo")$lag1)
  expect_identical(significance_mask(mc), significance_ratio(mc) > 1)
})

test_that("the Monte-Carlo quantile is the surrogates' own, for white noise too", {
  # White noise of unit variance: the 95% point of |W|^2 at power 1 is
  # qchisq(0.95, 2) / 2 = 2.996 away from Nyquist.
  set.seed(5)
  w <- cwt_morlet(rnorm(4096), smin = 8, octaves = 2, voices = 2)
  s <- significance(w, lag1 = 0, method = "montecarlo", nsim = 60)
  expect_equal(s$threshold / s$variance, rep(qchisq(0.95, 2) / 2, 5),
               tolerance = 0.03)
})

test_that("a sinusoid in red noise is significant at its period and not elsewhere", {
  set.seed(21)
  n <- 4096
  t <- 0:(n - 1)
  x <- 1.5 * sin(2 * pi * t / 50) +
    as.numeric(arima.sim(list(ar = 0.7), n, sd = sqrt(1 - 0.49)))
  w <- cwt_morlet(x, voices = 8)
  s <- significance(w)
  expect_equal(s$lag1, lag1_coefficient(x), tolerance = 1e-12)
  inside <- coi_mask(w)
  share <- colSums(significance_mask(s) & inside) / colSums(inside)
  p <- cwt_periods(w)
  expect_gt(min(share[abs(log2(p / 50)) < 0.1]), 0.9)
  far <- abs(log2(p / 50)) > 1 & colSums(inside) > 0
  expect_lt(max(share[far]), 0.1)
})

test_that("the test does not depend on the transform's power or dt", {
  set.seed(8)
  x <- as.numeric(arima.sim(list(ar = 0.5), 1024))
  one <- significance(cwt_morlet(x, octaves = 6))
  for (p in list(list(power = 0, dt = 0.1), list(power = 2, dt = 7),
                 list(power = -1, dt = 1))) {
    w <- cwt_morlet(x, dt = p$dt, octaves = 6, power = p$power)
    s <- significance(w)
    expect_equal(unname(significance_ratio(s)), unname(significance_ratio(one)),
                 tolerance = 1e-9)
    a <- cwt_periods(w) * 6 / (2 * pi)
    # The background is the power-1 one times a^(power - 1).
    expect_equal(s$expected, one$expected * a^(p$power - 1), tolerance = 1e-9)
  }
})

test_that("the mask goes into reconstruct(), and lag1 = 0 is white noise", {
  set.seed(3)
  x <- sin(2 * pi * (1:1024) / 32) + rnorm(1024, sd = 0.5)
  w <- cwt_morlet(x, octaves = 6)
  s <- significance(w, lag1 = 0)
  expect_equal(s$expected[10:40], rep(attr(w, "talvo")$variance, 31),
               tolerance = 1e-6)
  r <- reconstruct(w, mask = s)
  expect_equal(r, reconstruct(w, mask = significance_mask(s)))
  expect_error(reconstruct(w, mask = significance(w[1:512, ])), "`mask`")
  expect_lt(sqrt(mean((r - sin(2 * pi * (1:1024) / 32))[200:824]^2)), 0.15)
  expect_output(print(s), "white noise")
})

test_that("scales beyond the Nyquist frequency and a constant series test as nothing", {
  set.seed(2)
  # omega0 = 20, period 0.25: the wavelet's band lies 17 of its widths
  # beyond Nyquist.
  expect_warning(w <- cwt_morlet(rnorm(256), smin = 0.25, octaves = 4,
                                 voices = 2, omega0 = 20), "Nyquist")
  for (method in c("chisq", "montecarlo")) {
    s <- significance(w, method = method, nsim = 5)
    expect_equal(s$expected[1], 0)
    expect_true(all(is.finite(significance_ratio(s))))
    expect_false(any(significance_mask(s)[, 1]))
  }
  expect_warning(w <- cwt_morlet(rep(3, 100), octaves = 3), "constant")
  s <- significance(w)
  expect_true(all(significance_ratio(s) == 0))
})

test_that("the result is per scale and refers to the transform it tested", {
  set.seed(5)
  x <- ts(sin(2 * pi * (1:300) / 20) + rnorm(300), start = 1900)
  w <- cwt_morlet(x, voices = 4)
  s <- significance(w)
  expect_identical(s$w, w)
  per_scale <- setdiff(names(s), "w")
  expect_true(all(lengths(s[per_scale]) <= ncol(w)))
  # The ratio, the mask and the long form against the power and the
  # threshold computed here.
  power <- matrix(Mod(as.vector(unclass(w)))^2, nrow(w))
  want <- sweep(power, 2, s$threshold, `/`)
  expect_equal(unname(significance_ratio(s)), unname(want), tolerance = 1e-12)
  expect_identical(unname(significance_mask(s)), unname(want > 1))
  d <- as.data.frame(s)
  expect_named(d, c("time", "period", "power", "threshold", "ratio",
                    "significant", "outside_cone"))
  k <- 5 * 300 + 17
  expect_equal(d$time[k], 1916)
  expect_equal(d$period[k], cwt_periods(w)[6])
  expect_equal(d$ratio[k], unname(want[17, 6]), tolerance = 1e-12)
  expect_identical(d$outside_cone, as.vector(coi_mask(w)))
  # The summary's share above the threshold outside the cone, per scale.
  free <- coi_mask(w)
  share <- colSums((want > 1) & free) / colSums(free)
  share[colSums(free) == 0] <- NA
  sm <- summary(s)
  expect_equal(sm$above, unname(share))
  expect_output(print(sm), "periods have more than twice")
  expect_output(print(s), "300 time points x")
})

# Per scale, the share of each series' coefficients outside the cone above
# the 95% threshold (known variance and lag-1): its mean over the series
# and the standard error from their spread, and the mean power over the
# background's.
per_series_rates <- function(alpha, count, n, seed, ...) {
  set.seed(seed)
  rates <- NULL
  ratio <- 0
  for (k in seq_len(count)) {
    x <- as.numeric(arima.sim(list(ar = alpha), n, sd = sqrt(1 - alpha^2)))
    w <- cwt_morlet(x, ...)
    s <- significance(w, lag1 = alpha)
    keep <- coi_mask(w)
    p <- Mod(unclass(w))^2
    relative <- s$threshold / s$variance
    rates <- rbind(rates, colSums(keep & p > rep(relative, each = n)) /
                     colSums(keep))
    ratio <- ratio + colSums(ifelse(keep, p, 0)) / colSums(keep) /
      (s$expected / s$variance)
  }
  ok <- colSums(is.finite(rates)) == count
  list(period = cwt_periods(w)[ok], rate = colMeans(rates[, ok]),
       se = apply(rates[, ok], 2, stats::sd) / sqrt(count),
       ratio = ratio[ok] / count)
}

test_that("the pointwise test is calibrated at every scale outside the cone, for omega0 6 and 12", {
  # Red noise of known parameters, 1024 points on the default grid: the
  # largest wavelets on the series' own circle ran 2-15% above the
  # background (5.3-6% flagged); padded, every scale is within 3 standard
  # errors of 5%.
  for (omega0 in c(6, 12)) {
    cal <- per_series_rates(0.7, count = 300, n = 1024, seed = 40 + omega0,
                            omega0 = omega0, voices = 4)
    z <- (cal$rate - 0.05) / cal$se
    expect_true(all(abs(z) < 3), label = sprintf(
      "omega0 %d: z %s", omega0, paste(round(z, 1), collapse = " ")))
  }
  # 256 points, the shortest periods: the period of two samples ran at
  # 4.6% (its background 1.7% too high, the Nyquist bin counted); now
  # within 0.3 points of 5% (the standard error is 0.085), and every mean
  # power within 1.5% of the background (the cut band's slowly decaying
  # tails lose 1.2% at the ends of 256 points).
  cal <- per_series_rates(0.7, count = 1500, n = 256, seed = 3, octaves = 2,
                          voices = 4)
  z <- (cal$rate - 0.05) / cal$se
  expect_true(all(abs(z) < 3), label = paste(round(z, 1), collapse = " "))
  expect_lt(abs(cal$rate[1] - 0.05), 0.003)
  expect_true(all(abs(cal$ratio - 1) < 0.015),
              label = paste(round(cal$ratio, 4), collapse = " "))
})

test_that("Fourier surrogates keep the series' spectrum: an AR(2) peak is flagged by the AR(1) test, at the level's rate by the Fourier one", {
  # AR(2) noise with a spectral peak at a period of 16 samples (poles at
  # radius 0.95): against the AR(1) background the band around 16 is
  # mostly significant; against the series' own phase-randomised
  # surrogates (Theiler et al. 1992) it is flagged at about 1 - level.
  set.seed(23)
  phi <- c(2 * 0.95 * cos(2 * pi / 16), -0.95^2)
  rates <- vapply(1:4, function(k) {
    x <- as.numeric(arima.sim(list(ar = phi), 2048))
    w <- cwt_morlet(x, octaves = 5, voices = 4)
    band <- abs(log2(cwt_periods(w) / 16)) < 0.3
    keep <- coi_mask(w)[, band]
    ar1 <- significance(w)
    fourier <- significance(w, method = "montecarlo", nsim = 50,
                            surrogates = "fourier")
    c(mean(significance_mask(ar1)[, band][keep]),
      mean(significance_mask(fourier)[, band][keep]))
  }, numeric(2))
  expect_gt(min(rates[1, ]), 0.5)
  expect_equal(mean(rates[2, ]), 0.05, tolerance = 0.015, scale = 1)
  # R's random numbers feed them.
  w <- cwt_morlet(rnorm(300), octaves = 3)
  set.seed(2)
  one <- significance(w, method = "montecarlo", nsim = 5, surrogates = "fourier")
  set.seed(2)
  expect_identical(significance(w, method = "montecarlo", nsim = 5,
                                surrogates = "fourier")$threshold,
                   one$threshold)
  expect_error(significance(w, method = "montecarlo", surrogates = "ar2"),
               "`surrogates` must be one of")
})

test_that("the area-wise test keeps 1 - level of the noise patches at every scale, and a sinusoid's patch", {
  # Maraun, Kurths and Holschneider (2007): the error is the share of the
  # patches of noise (outside the cone) that survive. In the kernel's
  # units the areas of noise patches have one distribution at short and
  # long periods alike (in samples x voices a patch grows with its
  # period, and one critical size would keep the long ones only).
  set.seed(3)
  patches <- NULL
  for (k in 1:10) {
    x <- as.numeric(arima.sim(list(ar = 0.7), 2048, sd = sqrt(1 - 0.49)))
    s <- significance(cwt_morlet(x, voices = 8), lag1 = 0.7, areawise = TRUE,
                      nsim = 30)
    patches <- rbind(patches, s$patches[!s$patches$cut, ])
  }
  for (band in list(c(2, 16), c(16, 1000))) {
    p <- patches[patches$period >= band[1] & patches$period < band[2], ]
    se <- sqrt(0.05 * 0.95 / nrow(p))
    expect_lt(abs(mean(p$significant) - 0.05), 3 * se + 0.005,
              label = sprintf("periods %g to %g, %d patches: %.3f", band[1],
                              band[2], nrow(p), mean(p$significant)))
  }
  # A sinusoid of variance half the noise's over 800 samples: its patch
  # survives whole; elsewhere outside the cone a few percent.
  set.seed(4)
  t <- 0:2047
  x <- sin(2 * pi * t / 40) * (t > 600 & t < 1400) +
    as.numeric(arima.sim(list(ar = 0.7), 2048, sd = sqrt(1 - 0.49)))
  w <- cwt_morlet(x, voices = 8)
  s <- significance(w, lag1 = 0.7, areawise = TRUE, nsim = 30)
  j <- which.min(abs(cwt_periods(w) - 40))
  expect_identical(s$areawise[700:1300, j], significance_mask(s)[700:1300, j])
  expect_gt(mean(s$areawise[700:1300, j]), 0.7)
  elsewhere <- coi_mask(w)
  elsewhere[550:1450, abs(log2(cwt_periods(w) / 40)) < 1] <- FALSE
  expect_lt(mean(s$areawise[elsewhere]), 0.03)
  expect_true(all(s$patches$significant == (s$patches$area > s$critical_area)))
  expect_error(significance(w[1:100, ], areawise = TRUE, nsim = 2),
               "a whole transform")
})

# The Monte-Carlo test reduces each scale over the rows that coi_mask() has
# TRUE in its column: both come from the library's cone. The grids put
# scales exactly on the periods the cone reaches at some distance (smin one
# of them), where an independent rounding of the reach would step past.
test_that("the Monte-Carlo rows are the rows coi_mask() keeps", {
  grids <- list(list(n = 200, dt = 1, omega0 = 6, smin = sqrt(2) * pi * 10 / 6),
                list(n = 300, dt = 0.25, omega0 = 6, smin = 0.5),
                list(n = 97, dt = 1 / 12, omega0 = 5, smin = 1 / 6),
                list(n = 64, dt = 2, omega0 = 8, smin = 4))
  for (p in grids) {
    w <- cwt_morlet(rnorm(p$n), dt = p$dt, smin = p$smin, octaves = 4,
                    voices = 6, omega0 = p$omega0)
    g <- attr(w, "talvo")
    reach <- .External("cone_reach_call", as.integer(p$n), g$dt, g$omega0,
                       g$period, PACKAGE = "talvo")
    mask <- coi_mask(w)
    for (j in seq_along(reach)) {
      rows <- if (2 * reach[j] < p$n) (reach[j] + 1):(p$n - reach[j]) else integer()
      expect_identical(which(mask[, j]), rows, label = sprintf("n %d, column %d", p$n, j))
    }
  }
})
