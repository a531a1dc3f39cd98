# The cross-wavelet transform: its significance against its closed form
# and published values, calibrated by simulation, and its definition.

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
      above <- above + sum(xw$mask & xw$outside_cone)
      total <- total + sum(xw$outside_cone)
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
  # Its modulus, the mask against the thresholds column by column and the
  # cone as a transform of x has them, on the transform's dimnames.
  expect_equal(unname(xw$power), Mod(wx * Conj(wy)), tolerance = 1e-10)
  expect_identical(xw$mask, sweep(xw$power, 2, xw$threshold, `>`))
  w <- cwt_morlet(x, octaves = 4, voices = 3)
  expect_identical(xw$outside_cone,
                   outer(cone_of_influence(w), cwt_periods(w), `>=`))
  for (k in c("cross", "power", "phase", "mask")) {
    expect_identical(dimnames(xw[[k]]), dimnames(w), label = k)
  }
  # And Torrence and Compo's, on request.
  px <- significance(cwt_morlet(x, octaves = 4, voices = 3),
                     background = "peak")$expected
  py <- significance(cwt_morlet(y, octaves = 4, voices = 3),
                     background = "peak")$expected
  expect_equal(cross_wavelet(x, y, octaves = 4, voices = 3,
                             background = "peak")$threshold,
               3.998522 / 2 * sqrt(px * py), tolerance = 1e-6)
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
    outside <- xw$outside_cone
    rates <- rbind(rates, colSums(outside & xw$power > rep(relative, each = 1024)) /
                     colSums(outside))
  }
  ok <- colSums(is.finite(rates)) == nrow(rates)
  z <- (colMeans(rates[, ok]) - 0.05) / (apply(rates[, ok], 2, sd) / sqrt(200))
  expect_true(all(abs(z) < 3), label = paste(round(z, 1), collapse = " "))
})
