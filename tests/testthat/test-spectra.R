# Share of the scales' global spectra above their 95% threshold, pooled
# over `count` series; per scale too.
global_exceedance <- function(alpha, count, n, seed, ...) {
  set.seed(seed)
  above <- NULL
  for (k in seq_len(count)) {
    x <- if (alpha == 0) rnorm(n) else
      as.numeric(arima.sim(list(ar = alpha), n))
    gs <- global_spectrum(cwt_morlet(x, ...), lag1 = alpha, outside_cone = TRUE)
    above <- rbind(above, gs$power > gs$threshold)
  }
  list(pooled = mean(above), scale = colMeans(above), dof = gs$dof)
}

test_that("the global spectrum's 95% test is exceeded at about 5%, for white and red noise", {
  # Degrees of freedom doubled or halved would give 10.5% and 1.2% (red
  # noise case, measured).
  white <- global_exceedance(0, count = 200, n = 512, seed = 31,
                             octaves = 5, voices = 2)
  expect_equal(white$pooled, 0.05, tolerance = 0.01, scale = 1)
  expect_true(all(abs(white$scale - 0.05) < 0.045))
  # Red noise, on series long enough that the sampling error of their
  # variance (which the test takes as known) stays below the spread of
  # the spectrum at these periods.
  red <- global_exceedance(0.7, count = 60, n = 4096, seed = 7, smin = 8,
                           octaves = 3, voices = 4)
  expect_equal(red$pooled, 0.05, tolerance = 0.015, scale = 1)
})

test_that("the global spectrum is the mean power per scale, and outside_cone counts what it keeps", {
  set.seed(2)
  x <- sin(2 * pi * (1:2048) / 40) + rnorm(2048)
  w <- cwt_morlet(x, octaves = 8)
  p <- Mod(unclass(w))^2
  all <- global_spectrum(w)
  expect_equal(all$power, unname(colMeans(p)))
  expect_equal(all$n, rep(2048, ncol(w)))
  # (The noise is white; the sinusoid would make the estimated lag-1
  # coefficient red.)
  cut <- global_spectrum(w, lag1 = 0, outside_cone = TRUE)
  keep <- coi_mask(w)
  expect_equal(cut$n, unname(colSums(keep)))
  expect_equal(cut$power, unname(colSums(p * keep) / colSums(keep)))
  # The sinusoid, and nothing far from it, above the threshold.
  hit <- cut$period[cut$power > cut$threshold]
  expect_true(all(abs(log2(hit / 40)) < 0.7), label = paste(hit, collapse = " "))
  expect_true(any(abs(log2(hit / 40)) < 0.05))
  # eq. 23 with the derived gamma.
  a <- cut$period * 6 / (2 * pi)
  expect_equal(cut$dof, 2 * sqrt(1 + (cut$n / (decorrelation_factor(6) * a))^2))
})

test_that("the scale average of a sinusoid is its variance, on any grid", {
  t <- 0:8191
  # Within the ripple of the grid's response from voice to voice: the
  # Gaussians psi(a_j w)^2 lie du = omega0 ln 2 / voices apart in a_j w,
  # and their sum ripples by about 2 exp(-pi^2 / du^2) (Poisson summation):
  # 1.2% at 3 voices for omega0 = 6, nothing at 12.
  for (p in list(list(voices = 12, omega0 = 6, dt = 1, power = 1),
                 list(voices = 3, omega0 = 6, dt = 0.25, power = 0),
                 list(voices = 8, omega0 = 15, dt = 2, power = 2))) {
    du <- p$omega0 * log(2) / p$voices
    p$tol <- 1.5 * 2 * exp(-pi^2 / du^2) + 0.001  # "about": half again
    x <- 3 * cos(2 * pi * t * p$dt / (40 * p$dt))
    w <- cwt_morlet(x, dt = p$dt, voices = p$voices, omega0 = p$omega0,
                    power = p$power)
    b <- scale_average(w, periods = c(10, 160) * p$dt)
    expect_equal(mean(b$power[2000:6000]), 4.5, tolerance = p$tol,
                 label = paste("voices", p$voices, "omega0", p$omega0))
  }
})

test_that("the scale average's test is exceeded at about 5% of the time, for omega0 6 and 12", {
  # omega0 = 12 checks the scale decorrelation 0.60 * 6 / omega0: the
  # published 0.60 there would give 1.8% (measured).
  for (omega0 in c(6, 12)) {
    set.seed(12)
    above <- NULL
    for (k in 1:40) {
      w <- cwt_morlet(rnorm(4096), voices = 8, omega0 = omega0)
      b <- scale_average(w, periods = c(8, 16), lag1 = 0)
      above <- c(above, b$power[500:3500] > b$threshold)
    }
    expect_equal(mean(above), 0.05, tolerance = 0.012, scale = 1,
                 label = paste("omega0", omega0))
  }
  # T&C eq. 28 for this band (omega0 = 12).
  a <- cwt_periods(w)[cwt_periods(w) >= 8 & cwt_periods(w) <= 16] * 12 / (2 * pi)
  want <- (2 * 9 / sum(1 / a) / sqrt(a[1] * a[9])) * sqrt(1 + (9 / 8 / 0.3)^2)
  expect_equal(b$dof, want)
  expect_output(print(b), "9 scales")
})

test_that("the global spectrum and the scale average print, summarise and give their long form", {
  set.seed(6)
  t <- 1:1024
  x <- ts(sin(2 * pi * t / 50) * (t > 400) + rnorm(1024), frequency = 4)
  w <- cwt_morlet(x, voices = 6)
  gs <- global_spectrum(w, outside_cone = TRUE)
  d <- as.data.frame(gs)
  expect_identical(class(d), "data.frame")
  expect_equal(d$power, gs$power)
  peaks <- summary(gs)
  expect_equal(peaks$period[1], 12.5, tolerance = 0.03)  # 50 samples / 4
  expect_true(peaks$significant[1])
  expect_output(print(gs), "periods above the level")
  b <- scale_average(w, periods = c(10, 16))
  db <- as.data.frame(b)
  expect_named(db, c("time", "power", "threshold", "significant",
                     "outside_cone"))
  expect_identical(db$significant, as.numeric(b$power) > b$threshold)
  expect_identical(db$outside_cone, cone_of_influence(w) >= b$band[2])
  sb <- summary(b)
  # The sinusoid comes in at t = 400 (time 99.75): the first run above
  # the level outside the cone starts near it, not before.
  expect_gt(min(sb$runs$from), 90)
  expect_equal(sb$above, mean(db$significant[db$outside_cone]))
  expect_output(print(sb), "of the time above the level")
})
