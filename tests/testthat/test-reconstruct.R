# Acceptance: away from the ends (10% of the length at each end, beyond
# the cone of influence of the periods used) the reconstruction is within
# 1% relative RMS.
core <- function(n) seq(ceiling(0.1 * n), floor(0.9 * n))

test_that("a sum of sinusoids inside the grid comes back", {
  cases <- list(
    list(n = 4096, dt = 1, periods = c(20, 50, 150), voices = 12),
    list(n = 3000, dt = 0.25, periods = c(2, 7), voices = 8),
    list(n = 1500, dt = 1, periods = c(6, 40), voices = 24)
  )
  for (p in cases) {
    t <- (0:(p$n - 1)) * p$dt
    x <- rowSums(sapply(seq_along(p$periods), function(k)
      cos(2 * pi * t / p$periods[k] + k) / k))
    r <- reconstruct(cwt_morlet(x, dt = p$dt, voices = p$voices))
    k <- core(p$n)
    expect_lt(rel_rms(r[k], x[k]), 0.01, label = paste("n", p$n))
  }
})

test_that("a chirp comes back, and a power-0 transform too", {
  t <- 1:4096
  x <- sin(2 * pi * cumsum(1 / (10 + 90 * t / 4096)))
  k <- core(4096)
  for (power in c(1, 0, 2)) {
    r <- reconstruct(cwt_morlet(x, power = power))
    expect_lt(rel_rms(r[k], x[k]), 0.01, label = paste("power", power))
  }
})

test_that("a band of periods rebuilds that component alone", {
  t <- 0:4095
  slow <- 0.5 * sin(2 * pi * t / 90)
  x <- sin(2 * pi * t / 12) + slow
  band <- reconstruct(cwt_morlet(x), periods = c(45, 180))
  expect_lt(rel_rms(band[core(4096)], slow[core(4096)]), 0.02)
})

test_that("a mask keeps only its coefficients", {
  set.seed(9)
  x <- rnorm(512)
  w <- cwt_morlet(x, octaves = 5)
  none <- matrix(FALSE, nrow(w), ncol(w))
  expect_equal(reconstruct(w, mask = none), numeric(512))
  # Masking the columns of a band is the band.
  cols <- matrix(cwt_periods(w) >= 8 & cwt_periods(w) <= 16, nrow(w), ncol(w),
                 byrow = TRUE)
  expect_equal(reconstruct(w, mask = cols), reconstruct(w, periods = c(8, 16)))
  expect_equal(dim(coi_mask(w)), dim(w))
})

test_that("a ts comes back as a ts on the same time base", {
  x <- ts(sin(2 * pi * (1:600) / 24), start = c(1950, 1), frequency = 12)
  r <- reconstruct(cwt_morlet(x))
  expect_true(is.ts(r))
  expect_equal(tsp(r), tsp(x))
})

test_that("the cone of influence grows from the ends inwards", {
  w <- cwt_morlet(rnorm(101), omega0 = 6)
  coi <- cone_of_influence(w)
  expect_equal(coi[c(1, 101)], c(0, 0))
  expect_equal(coi[51], sqrt(2) * pi * 50 / 6)
  expect_equal(coi, rev(coi))
})

test_that("the reconstruction does not depend on the size of dt, and stays finite for any omega0", {
  t <- 0:511
  x <- sin(2 * pi * t / 20) + 0.5 * cos(2 * pi * t / 70)
  at_one <- reconstruct(cwt_morlet(x))
  # The grid follows dt (smin = 2 dt), so the same bins carry the same
  # coefficients: the reconstruction is the same series whatever dt is.
  for (dt in c(1e-200, 1e-300, 1e300)) {
    expect_equal(reconstruct(cwt_morlet(x, dt = dt)), at_one,
                 tolerance = 1e-12, label = paste("dt", dt))
  }
  # Scales far below the sampling interval: nothing of the series is in
  # their band, and nothing infinite comes back either.
  expect_equal(reconstruct(cwt_morlet(x, smin = 1e-300, octaves = 8)),
               numeric(512))
  # A wavelet so narrow (relative width 1 / omega0) that few scales meet a
  # frequency bin: a poor reconstruction, but a finite one.
  for (omega0 in c(1e5, 1e6)) {
    expect_true(all(is.finite(reconstruct(cwt_morlet(x, omega0 = omega0)))),
                label = paste("omega0", omega0))
  }
})

test_that("a reconstruction beyond the range of doubles is an error, not an Inf", {
  x <- sin(2 * pi * (0:255) / 20)
  # dt = 1e-310: the raw inverse carries 2 pi / dt, beyond the doubles.
  expect_error(reconstruct(cwt_morlet(x, dt = 1e-310)), "could not compute")
  # omega0 = 1e-300 with dt = 1e300: the factor itself underflows to 0.
  expect_error(reconstruct(cwt_morlet(x, dt = 1e300, omega0 = 1e-300)),
               "could not compute")
})
