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
                        talvo:::equaliser_floor(g))
  2 * Re(z)
}

# The inverse with every column's spectrum summed in the frequency domain
# and divided there by the whole grid's response to a power-1 transform,
# (2 pi / dt) sum_j sqrt(a_j / s_j) psi(a_j w)^2, floored at eps times its
# largest value.
oracle_equalised <- function(coef, dt, smin, octaves, voices, omega0, eps,
                             columns = seq_len(ncol(coef))) {
  n <- nrow(coef)
  nfft <- oracle_nfft(n)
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
