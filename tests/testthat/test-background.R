test_that("the published constants come out of the formulas", {
  # Torrence & Compo (1998), eq. 28 and section 5: n_a = 16 scales,
  # S_avg = 0.221 yr, S_mid = 3.83 yr at dj = 0.125 give nu = 6.44; their
  # sample program, 8 scales at dj = 0.25 from dilation 2 to 6.73, 6.441.
  expect_equal(talvo:::scale_average_dof(16, 0.221, 3.83, 0.125, 0.60), 6.43,
               tolerance = 0.002)
  a <- 2 * 2^(0.25 * (0:7))
  expect_equal(talvo:::scale_average_dof(8, 1 / sum(1 / a), sqrt(a[1] * a[8]), 0.25,
                                 talvo:::scale_decorrelation(6)), 6.441,
               tolerance = 1e-4)
  # gamma: 2.32 for omega0 = 6 (T&C Table 2), from the wavelet's own time
  # autocorrelation of power; the same for other omega0 above about 3.
  expect_equal(decorrelation_factor(6), 2.32, tolerance = 0.015)
  # ... up to the largest omega0 a double holds.
  for (omega0 in c(12, 1e6, 1e100, 1e300)) {
    expect_equal(decorrelation_factor(omega0), decorrelation_factor(6),
                 tolerance = 1e-6, label = paste("omega0", omega0))
  }
})

test_that("the time autocorrelation of Morlet power is the Gaussian exp(-tau^2/2)", {
  tau <- c(0, 0.5, 1, 2, 3)
  for (omega0 in c(6, 40, 1e6, 1e300)) {
    expect_equal(talvo:::power_autocorrelation(tau, omega0), exp(-tau^2 / 2),
                 tolerance = 1e-6, label = paste("omega0", omega0))
  }
})

test_that("the AR(1) spectrum has unit mean over the frequencies and the closed forms", {
  expect_equal(red_noise_spectrum(0, c(2, 7, 100), 1), c(1, 1, 1))
  # Long periods: (1 + alpha) / (1 - alpha); Nyquist: (1 - alpha) / (1 + alpha).
  expect_equal(red_noise_spectrum(0.7, c(1e9, 2), 1), c(1.7 / 0.3, 0.3 / 1.7))
  # Mean over angular frequency from 0 to Nyquist is the variance's 1.
  f <- (seq_len(20000) - 0.5) / 20000 * 0.5          # cycles per sample
  expect_equal(mean(red_noise_spectrum(0.7, 1 / f, 1)), 1, tolerance = 1e-6)
  expect_equal(red_noise_spectrum(0.4, 6, 0.5), red_noise_spectrum(0.4, 12, 1))
})

test_that("the lag-1 coefficient estimates alpha", {
  set.seed(1)
  for (alpha in c(0, 0.3, 0.7, -0.4)) {
    x <- if (alpha == 0) rnorm(20000) else
      as.numeric(arima.sim(list(ar = alpha), 20000))
    expect_equal(lag1_coefficient(x), alpha, tolerance = 0.02, scale = 1)
  }
  expect_equal(lag1_coefficient(c(1, 2, 3, 4)), stats::acf(1:4, plot = FALSE)$acf[2])
  expect_equal(lag1_coefficient(rep(5, 10)), 0)
})

test_that("white noise's expected power is a^(power - 1), halved where the band meets Nyquist", {
  # Closed form: a^(p - 1) (erf(a pi / dt - omega0) + erf(omega0)) / 2.
  erf <- function(z) 2 * pnorm(z * sqrt(2)) - 1
  for (p in list(list(omega0 = 6, power = 1, dt = 1),
                 list(omega0 = 10, power = 0, dt = 0.1),
                 list(omega0 = 3, power = 2, dt = 3))) {
    g <- list(period = morlet_scales(2 * p$dt, 5, 4), dt = p$dt,
              omega0 = p$omega0, power = p$power)
    a <- g$period * p$omega0 / (2 * pi)
    want <- a^(p$power - 1) * (erf(a * pi / p$dt - p$omega0) + erf(p$omega0)) / 2
    expect_equal(talvo:::background_power(g, 0), want, tolerance = 2e-5)
  }
})

test_that("the scale average's constant is the grid's response, and its fine-grid limit", {
  # (pi / ln 2) integral_0^inf psi(u)^2 / u du, psi the Morlet spectrum.
  limit <- function(omega0) {
    pi / log(2) * integrate(function(u) exp(-(u - omega0)^2) / sqrt(pi) / u,
                            max(1e-9, omega0 - 12), omega0 + 12)$value
  }
  fine <- list(period = morlet_scales(2, 10, 48), omega0 = 6, voices = 48)
  expect_equal(talvo:::band_constant(fine), limit(6), tolerance = 1e-6)
  expect_equal(talvo:::band_constant(fine), 0.766, tolerance = 0.001)
  fine$omega0 <- 20
  expect_equal(talvo:::band_constant(fine), limit(20), tolerance = 1e-6)
})

test_that("the background is the exact expected power of the coefficients, the Nyquist bin left out", {
  # E |W_t|^2 = (M R M^H)_tt at the middle of the series, from the
  # transform's impulse response on its own FFT length (base R's fft) and
  # the AR(1) covariance R: the exact expectation, far from the ends. At a
  # period of two samples the wavelet peaks at the Nyquist frequency, whose
  # bin the transform gives no weight: integrating up to the Nyquist
  # frequency itself would be 0.6-0.9% above it (N = 1024 and 2048). On the
  # series' own circle, and on the padded one; within 0.3%, since the band
  # cut at the Nyquist frequency has slowly decaying tails in time, which
  # 1024 points truncate by 0.2% at omega0 = 12.
  n <- 1024
  for (p in list(list(omega0 = 6, alpha = 0, pad = FALSE),
                 list(omega0 = 6, alpha = 0.7, pad = FALSE),
                 list(omega0 = 12, alpha = 0.7, pad = TRUE))) {
    w <- cwt_morlet(rnorm(n), octaves = 4, voices = 2, omega0 = p$omega0,
                    pad = p$pad)
    g <- attr(w, "talvo")
    R <- oracle_ar1_covariance(n, p$alpha)
    exact <- vapply(g$period, function(s) {
      m <- oracle_rows(n, g$nfft, 1, p$omega0, s, n / 2)
      Re(sum(m[1, ] * (R %*% Conj(m[1, ]))))
    }, numeric(1))
    label <- sprintf("omega0 %d, alpha %.1f", p$omega0, p$alpha)
    expect_lt(max(abs(talvo:::background_power(g, p$alpha) / exact - 1)),
              3e-3, label = label)
  }
})

test_that("the published background reads the spectrum at the Fourier period", {
  # Torrence and Compo's eq. 16 at 4 pi a / (omega0 + sqrt(2 + omega0^2))
  # (1.033 a at omega0 = 6), against the band's exact expectation: up to
  # 6% apart at lag-1 0.72 between 4 and 8 sampling intervals.
  g <- list(period = morlet_scales(4, 1, 12), dt = 1, omega0 = 6, power = 1,
            n = 4096, nfft = 8192L)
  a <- g$period * 6 / (2 * pi)
  peak <- talvo:::background_power(g, 0.72, "peak")
  expect_equal(peak, red_noise_spectrum(0.72, 1.0330 * a, 1), tolerance = 1e-4)
  gap <- max(abs(peak / talvo:::background_power(g, 0.72) - 1))
  expect_gt(gap, 0.04)
  expect_lt(gap, 0.065)
})

test_that("the bias-corrected lag-1 estimates remove the short series' bias", {
  # Kendall (1954): E r = alpha - (1 + 4 alpha) / n; 128 points of alpha
  # = 0.7 give -0.030. Means over 400 series (standard error 0.003).
  set.seed(17)
  est <- vapply(1:400, function(k) {
    x <- as.numeric(arima.sim(list(ar = 0.7), 128))
    c(sample = lag1_coefficient(x), kendall = lag1_coefficient(x, "kendall"),
      ml = lag1_coefficient(x, "ml"))
  }, numeric(3))
  bias <- rowMeans(est) - 0.7
  expect_equal(unname(bias["sample"]), -(1 + 4 * 0.7) / 128, tolerance = 0.01,
               scale = 1)
  expect_lt(abs(bias["kendall"]), 0.01)
  expect_lt(abs(bias["ml"]), abs(bias["sample"]) - 0.004)
  # The closed form, and the maximum-likelihood fit with its mean.
  x <- as.numeric(arima.sim(list(ar = 0.5), 60))
  r <- lag1_coefficient(x)
  expect_equal(lag1_coefficient(x, "kendall"), (60 * r + 1) / 56)
  expect_equal(lag1_coefficient(x, "ml"), unname(coef(arima(
    x - mean(x), order = c(1, 0, 0), method = "ML"))[1]), tolerance = 1e-10)
  # The tests take them by name.
  w <- cwt_morlet(x, octaves = 3)
  expect_equal(significance(w, lag1 = "kendall")$lag1, (60 * r + 1) / 56)
  expect_equal(significance(w, lag1 = "ml")$lag1, lag1_coefficient(x, "ml"))
  expect_equal(attr(global_spectrum(w, lag1 = "sample"), "lag1"), r)
  expect_error(significance(w, lag1 = "acf"), "`lag1` must be one of")
  expect_error(lag1_coefficient(x, "mle"), "`method` must be one of")
})
