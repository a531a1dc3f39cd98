# Reference values computed with base R's fft, independently of the
# package's compiled code.

# Smallest power of two >= n, and at least 2.
oracle_nfft <- function(n) {
  nfft <- 2
  while (nfft < n) nfft <- nfft * 2
  nfft
}

# The FFT length of cwt_morlet(pad = TRUE): the smallest power of two that
# holds n samples and three dilations of the largest scale beyond them, or
# 8 n if that is less.
oracle_padded_nfft <- function(n, dt, smax, omega0) {
  oracle_nfft(min(n + ceiling(3 * smax * omega0 / (2 * pi) / dt - 1e-9), 8 * n))
}

# Morlet transform of the complex series z at scale s (a Fourier period),
# normalised by sqrt(a^power * 2 pi / dt) with a = s * omega0 / (2 pi), on
# an FFT of nfft points.
oracle_transform <- function(z, dt, omega0, s, power,
                             nfft = oracle_nfft(length(z))) {
  n <- length(z)
  spectrum <- fft(c(z, rep(0, nfft - n)))
  j <- 0:(nfft - 1)
  w <- ifelse(j < nfft / 2, 2 * pi * j, -2 * pi * (nfft - j)) / (dt * nfft)
  a <- s * omega0 / (2 * pi)
  psi <- ifelse(a * w > 0, pi^-0.25 * exp(-(a * w - omega0)^2 / 2), 0)
  back <- fft(psi * sqrt(a^power * 2 * pi / dt) * spectrum, inverse = TRUE) / nfft
  back[seq_len(n)]
}

oracle_grid <- function(smin, octaves, voices) {
  smin * 2^((seq_len(octaves * voices + 1) - 1) / voices)
}

# n x J matrix of the forward transform on the grid; with pad, on the FFT
# length of cwt_morlet(pad = TRUE), else on that of the .C entries.
oracle_cwt <- function(x, dt, smin, octaves, voices, omega0, power,
                       pad = FALSE) {
  s <- oracle_grid(smin, octaves, voices)
  nfft <- if (pad) oracle_padded_nfft(length(x), dt, max(s), omega0) else
    oracle_nfft(length(x))
  sapply(s, function(sj) oracle_transform(x, dt, omega0, sj, power, nfft))
}

# sum_j s_j^(-1/2) T_{s_j}[column j], columns of the n x J complex matrix.
oracle_invmorlet <- function(coef, dt, smin, octaves, voices, omega0) {
  s <- oracle_grid(smin, octaves, voices)
  rec <- complex(nrow(coef))
  for (j in seq_along(s)) {
    rec <- rec + s[j]^-0.5 * oracle_transform(coef[, j], dt, omega0, s[j], 0)
  }
  rec
}

# The raw .C call; coef is an n x J complex matrix, flattened time-major.
call_invmorlet <- function(coef, dt, smin, octaves, voices, omega0,
                           PACKAGE = "talvo") {
  n <- nrow(coef)
  out <- .C("invmorlet",
    coef_re = as.double(t(Re(coef))), coef_im = as.double(t(Im(coef))),
    n = as.integer(n), dt = as.double(dt), smin = as.double(smin),
    octaves = as.integer(octaves), voices = as.integer(voices),
    omega0 = as.double(omega0), rec_re = double(n), rec_im = double(n),
    PACKAGE = PACKAGE
  )
  complex(real = out$rec_re, imaginary = out$rec_im)
}

# The raw forward .C call, returned as an n x J complex matrix.
call_cwtmorlet <- function(x, dt, smin, octaves, voices, omega0, power,
                           PACKAGE = "talvo") {
  n <- length(x)
  J <- octaves * voices + 1
  out <- .C("cwtmorlet", as.double(x), as.integer(n), as.double(dt),
    as.double(smin), as.integer(octaves), as.integer(voices),
    as.double(omega0), as.integer(power), re = double(n * J),
    im = double(n * J), PACKAGE = PACKAGE)
  matrix(complex(real = out$re, imaginary = out$im), n, J, byrow = TRUE)
}

random_coef <- function(n, J, seed) {
  set.seed(seed)
  matrix(complex(real = rnorm(n * J), imaginary = rnorm(n * J)), n, J)
}

rel_rms <- function(got, want) sqrt(mean((got - want)^2) / mean(want^2))

# reconstruct() in base R: the coefficients brought to power 1 and masked
# in R, then the inverse summed and divided by the grid's response in the
# frequency domain with base R's fft (oracle_equalised below), at the floor
# reconstruct() picks.
reconstruct_oracle <- function(coef, periods = NULL, mask = NULL) {
  g <- attr(coef, "talvo")
  keep <- matrix(TRUE, nrow(coef), ncol(coef))
  if (!is.null(periods)) {
    keep[, !(g$period >= periods[1] * (1 - 1e-9) &
               g$period <= periods[2] * (1 + 1e-9))] <- FALSE
  }
  if (!is.null(mask)) keep <- keep & mask
  w <- unclass(coef)
  attributes(w) <- list(dim = dim(coef))
  w <- sweep(w, 2, (g$period * g$omega0 / (2 * pi))^((1 - g$power) / 2), `*`)
  w[!keep] <- 0
  z <- oracle_equalised(w, g$dt, g$smin, g$octaves, g$voices, g$omega0,
                        talvo:::equaliser_floor(g),
                        nfft = oracle_padded_nfft(g$n, g$dt, max(g$period),
                                                  g$omega0))
  2 * Re(z)
}

# The inverse with every column's spectrum summed in the frequency domain
# and divided there by the whole grid's response to a power-1 transform,
# (2 pi / dt) sum_j sqrt(a_j / s_j) psi(a_j w)^2, floored at eps times its
# largest value.
oracle_equalised <- function(coef, dt, smin, octaves, voices, omega0, eps,
                             columns = seq_len(ncol(coef)),
                             nfft = oracle_nfft(nrow(coef))) {
  n <- nrow(coef)
  s <- oracle_grid(smin, octaves, voices)
  a <- s * omega0 / (2 * pi)
  j <- 0:(nfft - 1)
  w <- ifelse(j < nfft / 2, 2 * pi * j, -2 * pi * (nfft - j)) / (dt * nfft)
  psi <- function(aj) ifelse(aj * w > 0, pi^-0.25 * exp(-(aj * w - omega0)^2 / 2), 0)
  response <- Reduce(`+`, lapply(seq_along(s), function(k)
    (2 * pi / dt) * sqrt(a[k] / s[k]) * psi(a[k])^2))
  total <- complex(nfft)
  for (k in columns) {
    spectrum <- fft(c(coef[, k], rep(0, nfft - n)))
    total <- total + s[k]^-0.5 * psi(a[k]) * sqrt(2 * pi / dt) * spectrum
  }
  d <- pmax(response, eps * max(response))
  total <- ifelse(d > 0, total / d, 0)
  fft(total / nfft, inverse = TRUE)[seq_len(n)]
}

# The impulse response of the transform at scale s on an FFT of nfft
# points (power 1), from base R's fft: h[m + 1] is the coefficient at time
# t of a unit impulse at time t - m (mod nfft).
oracle_impulse <- function(nfft, dt, omega0, s) {
  a <- s * omega0 / (2 * pi)
  j <- 0:(nfft - 1)
  w <- ifelse(j < nfft / 2, 2 * pi * j, -2 * pi * (nfft - j)) / (dt * nfft)
  psi <- ifelse(a * w > 0, pi^-0.25 * exp(-(a * w - omega0)^2 / 2), 0)
  fft(psi * sqrt(a * 2 * pi / dt), inverse = TRUE) / nfft
}

# The rows `times` (from 0) of the matrix that maps a series of n points to
# its coefficients at scale s: W_t = sum_u M[t, u] x_u.
oracle_rows <- function(n, nfft, dt, omega0, s, times) {
  h <- oracle_impulse(nfft, dt, omega0, s)
  t(vapply(times, function(t) h[((t - 0:(n - 1)) %% nfft) + 1], complex(n)))
}

# Covariance matrix of n points of AR(1) noise of unit variance.
oracle_ar1_covariance <- function(n, alpha) {
  alpha^abs(outer(seq_len(n), seq_len(n), `-`))
}

# n points of AR(1) noise with coefficient a.
ar1 <- function(n, a) as.numeric(stats::arima.sim(list(ar = a), n))

# Each result's plot() draws on a PNG device and returns the result.
expect_plots_return_themselves <- function(...) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  for (result in list(...)) testthat::expect_identical(plot(result), result)
}
