# Reference values computed with base R's fft, independently of the
# package's compiled code.

# Smallest power of two >= n, and at least 2.
oracle_nfft <- function(n) {
  nfft <- 2
  while (nfft < n) nfft <- nfft * 2
  nfft
}

# Morlet transform of the complex series z at scale s (a Fourier period),
# normalised by sqrt(a^power * 2 pi / dt) with a = s * omega0 / (2 pi).
oracle_transform <- function(z, dt, omega0, s, power) {
  n <- length(z)
  nfft <- oracle_nfft(n)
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

# n x J matrix of the forward transform on the grid.
oracle_cwt <- function(x, dt, smin, octaves, voices, omega0, power) {
  s <- oracle_grid(smin, octaves, voices)
  sapply(s, function(sj) oracle_transform(x, dt, omega0, sj, power))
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
call_cwtmorlet <- function(x, dt, smin, octaves, voices, omega0, power) {
  n <- length(x)
  J <- octaves * voices + 1
  out <- .C("cwtmorlet", as.double(x), as.integer(n), as.double(dt),
    as.double(smin), as.integer(octaves), as.integer(voices),
    as.double(omega0), as.integer(power), re = double(n * J),
    im = double(n * J), PACKAGE = "talvo")
  matrix(complex(real = out$re, imaginary = out$im), n, J, byrow = TRUE)
}

random_coef <- function(n, J, seed) {
  set.seed(seed)
  matrix(complex(real = rnorm(n * J), imaginary = rnorm(n * J)), n, J)
}

rel_rms <- function(got, want) sqrt(mean((got - want)^2) / mean(want^2))
