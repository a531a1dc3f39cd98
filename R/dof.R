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

# Per scale j of the grid, the time average of the coefficients at the
# consecutive rows rows[[j]] (from 1): `dof`, nu of the average away from
# the ends (m = length(rows[[j]]) consecutive coefficients, NA where m is
# 0); `mean`, its expected value over the background's, with the rows'
# own E |W_t|^2 (row_power(): lower where the wavelet reaches into the
# padding, higher at short periods of red noise, where the step to the
# padding adds power); and `dof_rows`, nu with the rows' own power, 2 (sum
# v_t)^2 / sum_(t,u) v_t v_u |C(t - u)|^2 / C(0)^2, the correlation taken
# as away from the ends (NA where the FFT is too long for row_power(): the
# ends are then left out, `mean` 1 and `dof_rows` = `dof`).
global_moments <- function(g, alpha, rows) {
  J <- length(g$period)
  out <- list(dof = rep(NA_real_, J), mean = rep(NA_real_, J),
              dof_rows = rep(NA_real_, J))
  power_at <- row_power(g, alpha)
  for (j in seq_len(J)) {
    m <- length(rows[[j]])
    if (m < 1) next
    r2 <- coefficient_correlation(g, g$period[j], alpha, m - 1)
    out$dof[j] <- time_average_dof(m, r2)
    if (is.null(power_at)) {
      out$mean[j] <- 1
      out$dof_rows[j] <- out$dof[j]
      next
    }
    v <- power_at(g$period[j])[rows[[j]]]
    # sum_(t,u) v_t v_u r2(|t - u|) from the autocorrelation of v at the
    # lags r2 holds.
    L <- length(r2) - 1
    size <- power_of_two_above(m + L + 1)
    f <- stats::fft(c(v, numeric(size - m)))
    acf <- Re(stats::fft(Mod(f)^2, inverse = TRUE))[seq_len(L + 1)] / size
    out$mean[j] <- mean(v)
    out$dof_rows[j] <- 2 * sum(v)^2 /
      (acf[1] * r2[1] + 2 * sum(acf[-1] * r2[-1]))
  }
  out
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

# ---- The test of an average of power over the series' own variance ----
#
# Every test divides by the series' sample variance s^2 = x' H x / (n - 1)
# (H takes the mean off), an estimate with its own scatter: at short
# periods a time average A of |W|^2 has hundreds of degrees of freedom, as
# many as s^2, and s^2 moves with it (the short periods' power is part of
# the variance) or, for red noise, is set by the long periods and adds
# scatter of its own. The statistic users compute is A / s^2, and its
# exceedance P(A > t s^2) is what the threshold must hold at 1 - level.
#
# A and s^2 are quadratic forms of the same Gaussian series. Their exact
# joint first moments are known: E A and Var A (Satterthwaite's nu above),
# E s^2, Var s^2 and the third cumulant of s^2 in closed form for AR(1)
# (ar1_variance_cumulants()), and Cov(A, s^2) = (2 / (n - 1)) sum_s |E[W_t
# x_s]|^2 averaged over t (Isserlis' theorem for the real and imaginary
# parts: Cov(|W|^2, x^2) = 2 |E W x|^2), whose sum over s is, away from
# the ends, the band integral of the squared background, a^(p-1) integral
# psi(u)^2 P(u / a)^2 du (Parseval, as for E|W|^2 with P). The exceedance
# then follows from the decomposition s^2 = c A + E with c = Cov(A, s^2) /
# Var A, so that E is uncorrelated with A, and taken as independent of it:
#   P(A > t s^2) = P(A (1 - c t) > t E) = P(A / E > q),  t = q / (1 + c q),
# with A as Satterthwaite's scaled chi-square and E of its exact mean and
# variance and of the skewness of s^2, a Pearson type III (shifted,
# scaled chi-square) law. It is exact in the two limits: a band that holds
# the whole variance (E = 0, t = 1 / c) and a band that holds none of it
# (c = 0, E = s^2, A / s^2 a ratio of independent forms). The
# alternatives the literature offers were measured against it on 4000
# series a case (AR(1) of lag-1 0.9, 256 points, periods 2 to 8, outside
# the cone): the delta method on the ratio with these moments and a
# chi-square of its variance flags 6.3-6.6%, a scaled F of the two
# Satterthwaite counts (E as chi-square) 4.0-4.4%, the form here 5.0-5.1%:
# the sample variance of a short red series has a few large eigenvalues
# and many small ones, so its left tail, which sets the ratio's right
# one, is lighter than a chi-square of the same two moments (Satterthwaite
# 1946; Imhof 1961, Biometrika 48, 419-426, whose exact inversion needs
# the eigenvalues of an n x n form per scale and per trial threshold).

# E s^2, Var s^2 and the third cumulant of s^2 for n points of AR(1)
# noise of lag-1 alpha and unit variance, s^2 = x' H x / (n - 1), H = I -
# 11' / n: with R the correlation matrix (R_uv = alpha^|u - v|) and M =
# H R H, E s^2 = tr(M) / (n - 1) and the r-th cumulant is 2^(r-1) (r -
# 1)! tr(M^r) / (n - 1)^r. The traces come from those of R, whose
# products with a vector are two exponential filters, and from
# tr((HR)^k) = tr(R^k) - k 1'R^k 1 / n + ... (H idempotent, traces
# cyclic).
ar1_variance_cumulants <- function(n, alpha) {
  if (n < 2L) return(list(mean = NA_real_, var = NA_real_, k3 = NA_real_))
  one <- rep(1, n)
  r1 <- ar1_multiply(one, alpha)
  r2 <- ar1_multiply(r1, alpha)
  s1 <- sum(r1)           # 1'R1
  s2 <- sum(r1^2)         # 1'R^2 1
  s3 <- sum(r1 * r2)      # 1'R^3 1
  d <- seq_len(n - 1)
  b <- alpha^(2 * d)
  tr2 <- n + 2 * sum((n - d) * b)
  # tr(R^3) = sum_(u,v) alpha^|u-v| (R^2)_uv, (R^2)_uv summed in closed
  # form over the lags d = |u - v|: T_d below.
  g <- if (alpha == 0) 0 else alpha^2 / (1 - alpha^2)
  geo <- function(m) if (alpha == 0) rep(1, length(m)) else
    (1 - alpha^(2 * m)) / (1 - alpha^2)
  tcount <- function(dd) {
    (n - dd) * (dd + 1) + g * (2 * (n - dd) - 2 * geo(n - dd))
  }
  tr3 <- tcount(0) + 2 * sum(b * tcount(d))
  m1 <- n - s1 / n
  m2 <- tr2 - 2 * s2 / n + (s1 / n)^2
  m3 <- tr3 - 3 * s3 / n + 3 * s1 * s2 / n^2 - (s1 / n)^3
  list(mean = m1 / (n - 1), var = 2 * m2 / (n - 1)^2,
       k3 = 8 * m3 / (n - 1)^3)
}

# R v for the AR(1) correlation matrix R_uv = alpha^|u - v|: the causal
# and the anticausal exponential filters of v, less v counted twice.
ar1_multiply <- function(v, alpha) {
  if (alpha == 0) return(v)
  f <- as.numeric(stats::filter(v, alpha, method = "recursive"))
  b <- rev(as.numeric(stats::filter(rev(v), alpha, method = "recursive")))
  f + b - v
}

# a^(p-1) integral psi(u)^2 P(u / a dt)^k du at each scale of the grid g,
# over the frequencies the transform keeps: k = 1 is background_power()'s
# "band" (E |W|^2 per unit variance), k = 2 the sum over the series'
# samples of |E[W_t x_s]|^2 (per unit variance squared).
band_moment <- function(g, alpha, k) {
  a <- g$period * g$omega0 / (2 * pi)
  top <- a * kept_nyquist(g) / g$dt
  lo <- max(0, g$omega0 - 9)
  u0 <- (seq_len(256) - 0.5) / 256
  vapply(seq_along(a), function(j) {
    hi <- min(top[j], g$omega0 + 9)
    if (hi <= lo) return(0)
    u <- lo + (hi - lo) * u0
    psi2 <- exp(-(u - g$omega0)^2) / sqrt(pi)
    (hi - lo) * mean(psi2 * ar1_spectrum(alpha, u / a[j] * g$dt)^k)
  }, numeric(1)) * a^(g$power - 1)
}

# The level-p threshold t of A / s^2, per unit variance: P(A > t s^2) = 1
# - level, for averages of expected value `mean`, Satterthwaite's `dof`
# and covariance `cov` with s^2 (per unit variance squared), s^2 of the
# cumulants `s2` (ar1_variance_cumulants()). The Pearson type III law of
# E = s^2 - c A is integrated on 161 points of its normal score z from -8
# to 8 (the trapezoid rule of a smooth integrand against the normal
# density, exact to far below the level's own rounding), and
#   P(A / E > q) = E_z[ P(chi2_nu > nu q E(z) / E A) ]
# is solved for log q by uniroot(). 0 where `mean` is 0 (a scale that
# sees nothing), NA where `dof` is.
ratio_threshold <- function(mean, dof, cov, s2, level) {
  z <- seq(-8, 8, length.out = 161)
  wz <- stats::dnorm(z)
  wz <- wz / sum(wz)
  # Pearson type III: E = shift + scale * chi2_h, the skewness that of
  # s^2, the same at every scale.
  skew <- s2$k3 / s2$var^1.5
  h <- 8 / skew^2
  y <- stats::qchisq(stats::pnorm(z), h)
  vapply(seq_along(mean), function(j) {
    ea <- mean[j]
    nu <- dof[j]
    if (!is.finite(nu) || !is.finite(ea)) return(NA_real_)
    if (!(ea > 0)) return(0)
    va <- 2 * ea^2 / nu
    cc <- max(0, cov[j] / va)
    ee <- s2$mean - cc * ea
    ve <- s2$var - cc^2 * va
    if (!(ee > 0) || !(ve > 0)) {
      # E has no scatter (a band that holds the whole variance): s^2 = c A
      # + E E, a fixed part.
      q <- ea * stats::qchisq(level, nu) / nu / max(ee, .Machine$double.xmin)
      return(if (ee > 0) q / (1 + cc * q) else 1 / cc)
    }
    scale <- sqrt(ve / (2 * h))
    e <- pmax(ee - scale * h + scale * y, 0)
    excess <- function(lq) sum(wz * stats::pchisq(nu * exp(lq) * e / ea, nu,
                                                  lower.tail = FALSE)) -
      (1 - level)
    # Start from the scaled F of the two moments' counts, which is also
    # the answer where the law of E reaches 0 with a probability above 1
    # - level (a series of a few points: s^2 of a few degrees of freedom
    # and skewed beyond what a shifted chi-square of its three moments
    # holds above 0).
    q0 <- ea / ee * stats::qf(level, nu, 2 * ee^2 / ve)
    q <- if (excess(log(q0) + 30) < 0) {
      exp(stats::uniroot(excess, log(q0) + c(-0.05, 0.05),
                         extendInt = "yes", tol = 1e-9)$root)
    } else q0
    q / (1 + cc * q)
  }, numeric(1))
}

# E |W_t|^2 at the rows t = 0 ... n-1 of each scale of the grid g under
# AR(1) noise of lag-1 alpha, the series centred as cwt_morlet() centres
# it, over its value far from the ends (the background): the ends' share
# of the wavelet sees the padding's zeros, and the mean taken off is a
# step at each end. Exact on the transform's FFT of N points, where the
# transform is a circular convolution with the kernel k (its spectrum
# psi(a w) on the bins 1 ... N/2 - 1). With the innovations of AR(1)
# noise, x_u = sum_(v <= u) L_uv e_v (L_u0 = alpha^u, L_uv = alpha^(u - v)
# c for v >= 1, c^2 = 1 - alpha^2),
#   W_t = sum_v e_v c_v (phi(t - v) - alpha^(n - v) phi(t - n)),
# phi = k filtered by 1 / (1 - alpha z^-1) (on the bins: k's spectrum over
# 1 - alpha e^(-i w)), so E |W_t|^2 = sum_v c_v^2 |phi(t - v) - alpha^(n -
# v) phi(t - n)|^2: circular convolutions. The mean x_bar adds -kappa_t
# x_bar, kappa = k convolved with the series' support, with E[W_t x_bar]
# = (k * R1)_t / n and E x_bar^2 = 1'R1 / n^2. The reference is the
# stationary sum_b |psi_b|^2 P_b / N. Returns a function of the scale (a
# period), or NULL where the FFT is longer than 2^16: there the ends'
# share of an average is left out.
row_power <- function(g, alpha) {
  n <- g$n
  N <- transform_fft_length(g)
  if (N > 2^16 || n < 2L) return(NULL)
  b <- seq_len(N / 2 - 1)
  angle <- 2 * pi * b / N
  P <- ar1_spectrum(alpha, angle)
  v1 <- seq_len(n)
  pad <- numeric(N - n)
  c2 <- c(1, rep(1 - alpha^2, n - 1))
  C2 <- stats::fft(c(c2, pad))
  Tail <- stats::fft(c(c2 * alpha^(n - v1 + 1), pad))
  s3 <- sum(c2 * alpha^(2 * (n - v1 + 1)))
  Support <- stats::fft(c(rep(1, n), pad))
  r1 <- ar1_multiply(rep(1, n), alpha)
  R1 <- stats::fft(c(r1, pad))
  z <- exp(-1i * 2 * pi * (seq_len(N) - 1) / N)
  back <- function(x) stats::fft(x, inverse = TRUE)[v1] / N
  shifted <- ((v1 - 1 - n) %% N) + 1
  function(scale) {
    a <- scale * g$omega0 / (2 * pi) / g$dt
    K <- complex(N)
    K[b + 1] <- exp(-(a * angle - g$omega0)^2 / 2)
    reference <- sum(Mod(K[b + 1])^2 * P) / N
    if (!(reference > 0)) return(rep(1, n))
    Phi <- K / (1 - alpha * z)
    phi <- stats::fft(Phi, inverse = TRUE) / N
    t1 <- Re(back(stats::fft(Mod(phi)^2) * C2))
    t2 <- back(Phi * Tail)
    phin <- phi[shifted]
    kappa <- back(K * Support)
    cross <- back(K * R1) / n
    v <- t1 - 2 * Re(Conj(phin) * t2) + Mod(phin)^2 * s3 -
      2 * Re(Conj(kappa) * cross) + Mod(kappa)^2 * sum(r1) / n^2
    v / reference
  }
}
