# The red-noise (AR(1)) background against which wavelet power is tested,
# and the constants of the Morlet wavelet that its tests need. References:
# Torrence, C. and Compo, G. P. (1998), "A practical guide to wavelet
# analysis", Bull. Amer. Meteor. Soc. 79, 61-78 (T&C below, equation
# numbers theirs, with the errata).

#' Red-noise background
#'
#' `lag1_coefficient()` estimates the lag-1 autocorrelation of a series (the
#' AR(1) coefficient of its red-noise model); `red_noise_spectrum()` is the
#' normalised spectrum of AR(1) noise,
#' `(1 - lag1^2) / (1 + lag1^2 - 2 * lag1 * cos(2 * pi * dt / periods))`,
#' whose mean over the frequencies from 0 to Nyquist is 1, so that times the
#' variance it is the noise's power at each period (Torrence and Compo 1998,
#' eq. 16). `lag1 = 0` gives white noise, a flat spectrum of 1.
#'
#' The estimate (`method = "sample"`) is the sample autocorrelation at lag 1
#' of the series about its mean, as [stats::acf()] computes it: consistent,
#' and without the upward bias that averaging with the square root of the
#' lag-2 autocorrelation gives white noise. On a short series it is biased
#' low, by about `-(1 + 4 * alpha) / n` (Kendall 1954, Biometrika 41,
#' 403-404: -0.014 at `alpha = 0.9`, `n = 256`); `method = "kendall"`
#' removes that bias, `(n * r + 1) / (n - 4)`, and `method = "ml"` is the
#' maximum-likelihood AR(1) coefficient of [stats::arima()] with the mean
#' estimated (less biased than `"sample"` for red series, more variable
#' than `"kendall"` for short ones).
#'
#' The tests ([significance()], [global_spectrum()], [scale_average()])
#' take the estimate by name through their `lag1`. Whatever the estimate,
#' the variance and the lag-1 coefficient come from the series that is
#' tested, which takes the test's own sampling error into the background:
#' with the sample estimate the pointwise 95% test of 256 points of AR(1)
#' noise of `alpha = 0.9` flags 4.35% at periods of 2 to 8 samples, and
#' the global spectrum's test, exact for a lag-1 coefficient given, is
#' conservative at short periods: at periods 2 to 3 samples it flags 1.1%
#' of 1000 points of white noise, 0.2-0.4% at `alpha = 0.7` and none at
#' 0.9 (256 points) whichever the estimator, since the estimate moves with
#' the short periods' power (a series with more of it has a lower lag-1
#' and so a higher background there); `method = "montecarlo"` bootstraps
#' the estimate with the test. The sample variance of such a series is itself 7% low
#' (`(1 + alpha) / (n (1 - alpha))`), which the low lag-1 estimate offsets
#' at short periods: with `"kendall"` the lag-1 bias goes but the
#' variance's stays, and the same test flags 7.5%; with `"ml"` 5.05%
#' (400 series, `bench/analyses.R`). Use `"ml"` where the size of the test
#' on short red series matters.
#'
#' @param x A numeric vector or `ts`, finite, of at least 3 values.
#' @param method `"sample"`, `"kendall"` or `"ml"`, as above.
#' @param lag1 The lag-1 coefficient, in (-1, 1).
#' @param periods Periods, in the time unit of `dt`.
#' @param dt The sampling interval.
#' @return `lag1_coefficient()`: a number in (-1, 1).
#'   `red_noise_spectrum()`: the spectrum at each period.
#' @examples
#' set.seed(1)
#' x <- arima.sim(list(ar = 0.7), 2000)
#' lag1_coefficient(x)
#' red_noise_spectrum(0.7, c(2, 10, 100), dt = 1)
#' @export
lag1_coefficient <- function(x, method = c("sample", "kendall", "ml")) {
  x <- check_series(x)
  method <- check_choice(method, c("sample", "kendall", "ml"), "method")
  if (length(x) < 3L) stop_arg("x", "a series of at least 3 values")
  lag1_estimate(x - mean(x), method)
}

# The lag-1 coefficient of the centred series d by `method`, inside
# (-1, 1).
lag1_estimate <- function(d, method) {
  r <- lag1(d)
  if (method == "kendall") {
    r <- kendall(r, length(d))
  } else if (method == "ml" && r != 0) {
    fit <- tryCatch(suppressWarnings(stats::arima(
      d, order = c(1L, 0L, 0L), method = "ML")), error = function(e) NULL)
    if (!is.null(fit)) r <- unname(stats::coef(fit)[1])
  }
  max(-0.999, min(0.999, r))
}

# Kendall's correction of the sample lag-1 coefficient r of n points: E r
# = alpha - (1 + 4 alpha) / n to order 1 / n, solved for alpha; r itself
# for a constant series (r = 0 exactly) and for n <= 4.
kendall <- function(r, n) {
  if (n <= 4L || r == 0) return(r)
  max(-0.999, min(0.999, (n * r + 1) / (n - 4)))
}

# The lag-1 coefficient a test uses: the recorded sample estimate (NULL),
# a number given, or an estimator named, applied to the transformed
# series that the record holds.
test_lag1 <- function(lag1, g) {
  if (is.null(lag1)) return(g$lag1)
  if (is.character(lag1)) {
    method <- check_choice(lag1, c("sample", "kendall", "ml"), "lag1")
    if (method == "sample") return(g$lag1)
    if (method == "kendall") return(kendall(g$lag1, g$n))
    if (is.null(g$series)) {
      stop_arg("lag1", "a number, or \"sample\" or \"kendall\", for a transform that does not hold its series")
    }
    return(lag1_estimate(g$series - mean(g$series), "ml"))
  }
  check_lag1(lag1)
}

#' @rdname lag1_coefficient
#' @export
red_noise_spectrum <- function(lag1, periods, dt) {
  lag1 <- check_lag1(lag1)
  if (!is.numeric(periods) || length(periods) < 1L ||
      !all(is.finite(periods)) || any(periods <= 0)) {
    stop_arg("periods", "positive finite periods")
  }
  dt <- check_number(dt, "dt")
  ar1_spectrum(lag1, 2 * pi * dt / periods)
}

# The AR(1) spectrum at the angle w dt per sample, unchecked.
ar1_spectrum <- function(alpha, angle) {
  (1 - alpha^2) / (1 + alpha^2 - 2 * alpha * cos(angle))
}

# Lag-1 autocorrelation about the mean, clamped inside (-1, 1); 0 for a
# constant series.
lag1 <- function(x) {
  d <- x - mean(x)
  n <- length(d)
  # In units of the largest departure, so that no square overflows.
  d <- d / max(abs(d))
  ss <- sum(d^2)
  if (n < 3L || !is.finite(ss) || !(ss > 0)) return(0)
  r <- sum(d[-1] * d[-n]) / ss
  max(-0.999, min(0.999, r))
}

# Expected |W|^2 of AR(1) noise of unit variance at each scale of the grid,
# in the units of the transform's own `power`.
#
# With talvo's factor sqrt(a^p 2 pi / dt) on the wavelet spectrum psi(a w)
# (a the dilation), a stationary series of spectrum sigma^2 P(w) has, away
# from the ends,
#   E |W|^2 = sigma^2 a^p (2 pi / (dt N)) sum_k psi(a w_k)^2 P(w_k),
# over the bins k = 1 ... N/2 - 1 of the transform's FFT of N points that
# it keeps (w_k = 2 pi k / (N dt); the Nyquist bin k = N/2 gets no weight),
# exactly for white noise by Parseval's theorem. The sum is the midpoint
# rule of the integral over [w_(1/2), w_(N/2 - 1/2)], which is what is
# integrated here:
#   E |W|^2 = sigma^2 a^(p-1) integral_0^(a pi (1 - 1/N) / dt) psi(u)^2
#             P(u / a) du,
# the upper end half a bin below the Nyquist frequency (where the wavelet
# of a period of two samples peaks, the last half bin holds 2.6% of its
# power at N = 256). dt cancels; for white noise and power 1 this is
# sigma^2 (Torrence and Compo's normalisation), less only where the band
# runs past the Nyquist frequency. The midpoint rule of a Gaussian is the
# integral up to terms of order exp(-(N dt)^2 / (4 a^2)): below 1e-4 for a
# transform padded three dilations beyond the series (cwt_morlet(pad =
# TRUE)), whose wavelets do not overlap themselves around the circle.
#
# The scale stands for the period s = 2 pi a / omega0: psi(a w)^2 is a
# Gaussian in w centred on omega0 / a, so 2 pi / s is both the peak and the
# centroid of the band the coefficient sees. The background "band" is P
# averaged over that band rather than P at s alone: at the shortest periods
# and alpha = 0.7 the two differ by 3.6%, since P is curved across the
# band. The background "peak" is Torrence and Compo's (eq. 16 and their
# software): P read at the Fourier period 4 pi a / (omega0 + sqrt(2 +
# omega0^2)), times the white-noise level a^(p-1), with no cut at the
# Nyquist frequency.
background_power <- function(g, alpha, kind = "band") {
  a <- g$period * g$omega0 / (2 * pi)
  if (kind == "peak") {
    fourier <- 4 * pi * a / (g$omega0 + sqrt(2 + g$omega0^2))
    return(ar1_spectrum(alpha, 2 * pi * (g$dt / fourier)) * a^(g$power - 1))
  }
  top <- a * kept_nyquist(g) / g$dt
  lo <- max(0, g$omega0 - 9)
  # Midpoint rule on [lo, min(top, omega0 + 9)]: beyond 9 from omega0
  # psi^2 is below e^-81.
  k <- (seq_len(256) - 0.5) / 256
  vapply(seq_along(a), function(j) {
    hi <- min(top[j], g$omega0 + 9)
    if (hi <= lo) return(0)
    u <- lo + (hi - lo) * k
    psi2 <- exp(-(u - g$omega0)^2) / sqrt(pi)
    (hi - lo) * mean(psi2 * ar1_spectrum(alpha, u / a[j] * g$dt))
  }, numeric(1)) * a^(g$power - 1)
}

# The highest angular frequency the transform keeps, times dt: half a bin
# of its FFT below the Nyquist frequency pi / dt. A grid without an FFT
# length (a bare list of scales) is taken at the continuum's pi.
kept_nyquist <- function(g) {
  nfft <- if (is.null(g$n) && is.null(g$nfft)) Inf else transform_fft_length(g)
  pi * (1 - 1 / nfft)
}

# The level-p threshold of |W|^2 for a complex wavelet: |W|^2 / E|W|^2 is
# chi-square with 2 degrees of freedom over 2 (T&C eqs. 17-18, errata).
pointwise_threshold <- function(expected, level) {
  expected * stats::qchisq(level, 2) / 2
}

# Time autocorrelation of |W|^2 under white noise at lag tau (in units of
# the dilation): |rho(tau)|^2, with rho the normalised Fourier transform of
# psi(u)^2 (for a Gaussian psi, exp(-tau^2 / 2) whatever omega0). The
# frequency is taken from the wavelet's centre, v = u - omega0: the factor
# exp(i omega0 tau) that this takes out of the transform has modulus 1, and
# the grid keeps its resolution for any omega0 (on u itself, omega0 = 1e300
# leaves no two distinct points in [omega0 - 9, omega0 + 9]). psi is 0 at
# negative frequencies, u < 0.
power_autocorrelation <- function(tau, omega0) {
  v <- seq(max(-omega0, -9), 9, length.out = 513)
  psi2 <- exp(-v^2)
  vapply(tau, function(tk) {
    Mod(sum(psi2 * exp(1i * v * tk)))^2
  }, numeric(1)) / sum(psi2)^2
}

#' Decorrelation factor of the global wavelet spectrum
#'
#' The factor `gamma` of the degrees of freedom of a time average of Morlet
#' wavelet power over `n_a` points, `nu = 2 * sqrt(1 + (n_a * dt / (gamma *
#' a))^2)` (Torrence and Compo 1998, eq. 23; `a` the dilation). Torrence and
#' Compo give 2.32 for `omega0 = 6`, found by Monte-Carlo. Here it is
#' derived: under white noise the power at lags `tau` apart is correlated
#' by `|rho(tau)|^2`, the squared transform of the wavelet's squared
#' spectrum; the mean of `n_a` such exponential variables has
#' `2 n_a^2 / sum_(k, l) |rho((k - l) dt / a)|^2` equivalent degrees of
#' freedom (matching its variance), and `gamma` is the value for which
#' eq. 23 fits those in the least-squares sense in `log(nu)` over `n_a dt /
#' a` from 1 to 10. For the Gaussian part of the Morlet wavelet `|rho|^2`
#' does not depend on `omega0`, so neither does `gamma` once `omega0` is
#' above about 3.
#'
#' @param omega0 The wavelet's centre frequency.
#' @return `gamma`.
#' @examples
#' decorrelation_factor(6)
#' @export
decorrelation_factor <- function(omega0 = 6) {
  omega0 <- check_number(omega0, "omega0")
  gamma_for(omega0)
}

gamma_for <- function(omega0) {
  a <- 16  # the dilation in samples: fine enough for the continuum
  ratio <- exp(seq(log(1), log(10), length.out = 12))
  na <- round(ratio * a)
  rho2 <- power_autocorrelation(seq(0, max(na)) / a, omega0)
  nu <- vapply(na, function(m) {
    k <- seq(0, m - 1)
    2 * m^2 / (m * rho2[1] + 2 * sum((m - k[-1]) * rho2[k[-1] + 1]))
  }, numeric(1))
  misfit <- function(gamma) sum((log(nu) - log(global_dof(na, a, gamma)))^2)
  stats::optimize(misfit, c(1, 5), tol = 1e-8)$minimum
}

# Degrees of freedom of a time average of n_a points at dilation a
# (time units): T&C eq. 23.
global_dof <- function(na_dt, a, gamma) {
  2 * sqrt(1 + (na_dt / (gamma * a))^2)
}

# Scale decorrelation of the Morlet wavelet in octaves: T&C Table 2 gives
# 0.60 for omega0 = 6. The correlation between scales depends on omega0
# times the log-ratio of the scales (the wavelet's relative bandwidth is
# 1 / omega0), so for other omega0 the published value scales as 6 / omega0.
scale_decorrelation <- function(omega0) 0.60 * 6 / omega0

# Degrees of freedom of a scale average of n_a scales (T&C eq. 28):
# S_avg = (sum 1 / a_j)^-1, S_mid the dilation of the band's middle.
scale_average_dof <- function(na, s_avg, s_mid, dj, dj0) {
  (2 * na * s_avg / s_mid) * sqrt(1 + (na * dj / dj0)^2)
}

# The constant of the scale average (T&C eq. 24) that makes it the band's
# variance on this grid: a sinusoid A cos(w t) has |W|^2 = (A/2)^2 a (2 pi /
# dt) psi(a w)^2 at power 1, so (dj dt / C) sum_j |W_j|^2 / a_j = A^2 / 2
# exactly when C = pi dj sum_j psi(a_j w)^2, the grid's own response (the
# sum that its reconstruction divides by). It ripples with the voice
# spacing; this is its mean over one voice step in log frequency about the
# middle of the grid. On a fine grid it tends to (pi / ln 2) integral
# psi(u)^2 / u du, 0.766 for omega0 = 6: not T&C's tabled 0.776, which is
# the delta-function constant of their eq. 13 (a sum of psi, not of psi^2).
band_constant <- function(g) {
  pi * mean_grid_response(g) / g$voices
}

# The mean of sum_j psi(a_j w)^2 over one voice step in v = log(w) about
# the grid's middle w_c = 2 pi / sqrt(smin smax). With u = a_j e^v it is
#   (1 / step) sum_j integral of psi(u)^2 / u du,
# u from a_j w_c e^(-step/2) to a_j w_c e^(step/2), where a_j w_c = omega0
# s_j / sqrt(smin smax) holds no dt, and psi(u)^2 = exp(-(u - omega0)^2) /
# sqrt(pi) is below e^-100 of its peak beyond |u - omega0| = 10, so each
# integral runs over at most 20 units of u whatever the size of omega0 (a
# fixed sampling in v would miss a peak of width 1 / omega0 once omega0 is
# large).
mean_grid_response <- function(g) {
  step <- log(2) / g$voices
  centre <- g$omega0 * (g$period / sqrt(min(g$period)) / sqrt(max(g$period)))
  lo <- pmax(centre * exp(-step / 2), g$omega0 - 10)
  hi <- pmin(centre * exp(step / 2), g$omega0 + 10)
  psi2_per_u <- function(u) exp(-(u - g$omega0)^2) / (sqrt(pi) * u)
  parts <- vapply(which(lo < hi), function(j) stats::integrate(
    psi2_per_u, lo[j], hi[j], rel.tol = 1e-10)$value, numeric(1))
  sum(parts) / step
}

# sum_j psi(a_j w)^2 at the angular frequencies w = r 2 pi / s_c, s_c the
# grid's middle period sqrt(smin smax): dimensionless, a_j w = omega0
# (s_j / s_c) r, so that no magnitude of dt or of the scales enters.
# Terms with |a_j w - omega0| > 9 (below e^-81) are left out. (Sampled, for
# the floor of the reconstruction, whose minimum lies in the broad dips
# between voices; its mean is mean_grid_response().)
grid_response <- function(g, r) {
  ratio <- g$period / sqrt(min(g$period)) / sqrt(max(g$period))
  vapply(r, function(rk) {
    u <- g$omega0 * ratio * rk
    u <- u[abs(u - g$omega0) < 9]
    sum(exp(-(u - g$omega0)^2)) / sqrt(pi)
  }, numeric(1))
}
