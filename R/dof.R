# Degrees of freedom of averages of wavelet power, from the exact
# covariance of the coefficients under the background.
#
# For a zero-mean circular complex Gaussian field W, Cov(|W_t|^2, |W_u|^2)
# = |C(t, u)|^2 with C(t, u) = E[W_t Conj(W_u)] (Isserlis' theorem). An
# average A = sum_t c_t |W_t|^2 has E A = sum_t c_t C(t, t) and Var A =
# sum_t sum_u c_t c_u |C(t, u)|^2; Satterthwaite's approximation
# (Satterthwaite 1946, Biometrics Bulletin 2, 110-114) takes A / E A as
# chi2_nu / nu with nu = 2 (E A)^2 / Var A, matching the first two moments
# (exact when the terms are independent: nu = 2 per coefficient). Torrence
# and Compo's eqs. 23 and 28 are fits of the same quantity (their gamma =
# 2.32 for averages of 1 to 10 dilations; its limit for long averages is
# sqrt(2 pi) = 2.507 under white noise, where |C(tau)|^2 / C(0)^2 =
# exp(-tau^2 / (2 a^2))).

# |C(d)|^2 / C(0)^2 at the lags d = 0 ... lags (samples) for the
# coefficients of scale `scale` of the grid g under AR(1) noise of lag-1
# alpha: C(d) is the inverse Fourier transform of the wavelet's squared
# spectrum times the background, psi(a w)^2 P(w), over the positive bins
# k = 1 ... M/2 - 1 of an FFT of M points (the Nyquist bin has no weight,
# as in the transform). M is the transform's own FFT length up to 2^16,
# else the smallest power of two that holds 16 dilations (|C|^2 is
# exp(-32) of its peak 8 dilations out) and 4096 lags, within the
# transform's length: C on M points is the continuum's periodised with
# period M, so the lags up to M/2 are exact to that. Returns lags + 1
# values (at most M/2 of them: the rest are taken as 0).
coefficient_correlation <- function(g, scale, alpha, lags) {
  a <- scale * g$omega0 / (2 * pi) / g$dt  # the dilation in samples
  nfft <- transform_fft_length(g)
  M <- if (nfft <= 2^16) nfft else
    min(nfft, max(4096, power_of_two_above(16 * a)))
  k <- seq_len(M / 2 - 1)
  angle <- 2 * pi * k / M  # w dt
  u <- a * angle
  spectrum <- numeric(M)
  spectrum[k + 1] <- exp(-(u - g$omega0)^2) * ar1_spectrum(alpha, angle)
  if (!(max(spectrum) > 0)) return(c(1, numeric(min(lags, M / 2 - 1))))
  C <- stats::fft(spectrum, inverse = TRUE)
  keep <- seq_len(min(lags, M / 2 - 1) + 1)
  Mod(C[keep])^2 / Mod(C[1])^2
}

# nu of the mean of m consecutive coefficients of one scale whose power
# correlates as r2 (|C(d)|^2 / C(0)^2 from lag 0): 2 m^2 / (m + 2
# sum_(d >= 1) (m - d) r2(d)).
time_average_dof <- function(m, r2) {
  d <- seq_len(min(m - 1, length(r2) - 1))
  2 * m^2 / (m + 2 * sum((m - d) * r2[d + 1]))
}

# nu per scale of the time averages of m[j] consecutive coefficients of
# each scale j of the grid (NA where m is 0).
exact_global_dof <- function(g, alpha, m) {
  vapply(seq_along(g$period), function(j) {
    if (m[j] < 1) return(NA_real_)
    time_average_dof(m[j], coefficient_correlation(g, g$period[j], alpha,
                                                   m[j] - 1))
  }, numeric(1))
}

# nu of sum_j c_j |W_j|^2 over the scales of the grid g at one time. The
# covariance of two scales' coefficients at one time is (power 1, unit
# variance)
#   C_jk = integral sqrt(a_j a_k) psi(a_j w) psi(a_k w) P(w dt) dw
# over the frequencies the transform keeps (up to half a bin below the
# Nyquist frequency); it is integrated on a grid in log w, where every
# scale's psi has the same width 1 / omega0, at 20 points per width.
exact_band_dof <- function(g, alpha, c) {
  a <- g$period * g$omega0 / (2 * pi)
  u_hi <- g$omega0 + 6
  u_lo <- max(g$omega0 - 6, 1e-3)
  v_lo <- log(u_lo / max(a))
  v_hi <- min(log(u_hi / min(a)), log(kept_nyquist(g) / g$dt))
  if (!(v_hi > v_lo)) return(NA_real_)
  K <- ceiling((v_hi - v_lo) * 20 * u_hi)
  v <- v_lo + (v_hi - v_lo) * (seq_len(K) - 0.5) / K
  w <- exp(v)
  # Columns psi(a_j w) sqrt(a_j), rows weighted by sqrt(P(w dt) w dv) so
  # that the cross-product is the integral.
  psi <- exp(-(outer(w, a) - g$omega0)^2 / 2) * rep(sqrt(a), each = K)
  psi <- psi * sqrt(ar1_spectrum(alpha, w * g$dt) * w * (v_hi - v_lo) / K)
  C <- crossprod(psi)
  2 * sum(c * diag(C))^2 / sum(outer(c, c) * C^2)
}
