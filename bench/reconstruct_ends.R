# The reconstruction near the ends of a padded transform, measured (not
# asserted): relative RMS error against the series over the middle 60% and
# over the first and last 50 points, with the coefficients at the padded
# times taken as zero (padding = "zero") or filled (reconstruct()'s
# default, padding = "filled"), without padding (pad = FALSE, its 24
# padded points of 1024 taken as zero, as the issue's table has it), and
# Torrence & Compo's local delta-function synthesis (1998, eq. 11, its one
# constant C_delta from a unit impulse, eq. 13); then the sparse grid's
# gains, 4 against 24 voices, short series at omega0 = 30 and the time
# taken. Run with the package installed:
#   R_LIBS=build/Rlib Rscript bench/reconstruct_ends.R
suppressPackageStartupMessages(library(talvo))

say <- function(...) cat(sprintf(...), "\n", sep = "")
rel <- function(got, want, at) sqrt(mean((got - want)[at]^2) / mean(want[at]^2))

# T&C eq. 11 with eq. 13's constant: sum_j Re W_n(s_j) / sqrt(a_j), divided
# by the same sum for the transform of a unit impulse at its own time.
local_synthesis <- function(w) {
  g <- attr(w, "talvo")
  a <- g$period * g$omega0 / (2 * pi)
  m <- 2^ceiling(log2(8 * max(a) / g$dt + 64))
  impulse <- numeric(m)
  impulse[m / 2] <- 1
  wi <- cwt_morlet(impulse, dt = g$dt, smin = g$smin, octaves = g$octaves,
                   voices = g$voices, omega0 = g$omega0, demean = FALSE,
                   pad = FALSE)
  c_delta <- sum(Re(wi[m / 2, ]) / sqrt(a))
  as.vector(Re(unclass(w)) %*% (1 / sqrt(a))) / c_delta
}

t <- 1:1000
x <- cos(2 * pi * t / 7.3) + cos(2 * pi * t / 20 + 1) +
  cos(2 * pi * t / 55 + 2) + cos(2 * pi * t / 140 + 3)
middle <- 201:800
ends <- c(1:50, 951:1000)
say("four sinusoids (periods 7.3 to 140) on 1000 points, voices = max(12, omega0): middle 60%% / first and last 50")
say("omega0 | padded, zero | padded, filled (default) | pad = FALSE, zero | local synthesis, padded")
for (omega0 in c(6, 12, 30)) {
  w <- cwt_morlet(x, omega0 = omega0, voices = max(12, omega0))
  wn <- cwt_morlet(x, omega0 = omega0, voices = max(12, omega0), pad = FALSE)
  zero <- reconstruct(w, padding = "zero")
  filled <- reconstruct(w, padding = "filled")
  nopad <- reconstruct(wn, padding = "zero")
  local <- local_synthesis(w) + mean(x)
  say("%6d | %5.1f%% / %5.1f%% | %5.1f%% / %5.1f%% | %5.1f%% / %5.1f%% | %5.1f%% / %5.1f%%",
      omega0, 100 * rel(zero, x, middle), 100 * rel(zero, x, ends),
      100 * rel(filled, x, middle), 100 * rel(filled, x, ends),
      100 * rel(nopad, x, middle), 100 * rel(nopad, x, ends),
      100 * rel(local, x, middle), 100 * rel(local, x, ends))
}

# Cosines on 4096 points, voices = 2, omega0 = 20, octaves = 7: amplitude
# fitted over the middle half.
n <- 4096
t <- 1:n
half <- 1025:3072
gains <- sapply(c(6, 10, 20, 35, 60, 100, 150, 200), function(period) {
  x <- cos(2 * pi * t / period)
  w <- suppressWarnings(cwt_morlet(x, voices = 2, omega0 = 20, octaves = 7))
  fit <- function(r) {
    b <- qr.solve(cbind(cos(2 * pi * half / period), sin(2 * pi * half / period)), r[half])
    sqrt(sum(b^2))
  }
  c(period, fit(suppressWarnings(reconstruct(w, padding = "zero"))),
    fit(suppressWarnings(reconstruct(w, padding = "filled"))))
})
say("voices 2, omega0 20, 4096 points: gain over the middle half, zero / filled")
for (k in seq_len(ncol(gains))) {
  say("  period %5.0f: %.5f / %.5f", gains[1, k], gains[2, k], gains[3, k])
}

# AR(1) noise (lag-1 0.7) on 4096 points, 4 against 24 voices, middle 60%;
# as it is and band-limited to periods 2.5 to 800 (base R's fft).
set.seed(3)
x <- as.numeric(arima.sim(list(ar = 0.7), n))
spectrum <- fft(x)
k <- pmin(0:(n - 1), n - 0:(n - 1))
spectrum[!(n / k >= 2.5 & n / k <= 800)] <- 0
limited <- Re(fft(spectrum, inverse = TRUE)) / n
middle <- 820:3277
for (series in list(list("AR(1)", x), list("AR(1) band-limited", limited))) {
  v <- series[[2]]
  for (padding in c("zero", "filled")) {
    r4 <- reconstruct(cwt_morlet(v, voices = 4), padding = padding)
    r24 <- reconstruct(cwt_morlet(v, voices = 24), padding = padding)
    say("%s, 4 against 24 voices, %s: %.1e relative RMS in the middle",
        series[[1]], padding, rel(r4, r24, middle))
  }
}

# One sinusoid on 512 points, omega0 = 30 (voices 30), middle 60%.
t <- 1:512
for (period in c(32, 37)) {
  x <- sin(2 * pi * t / period)
  w <- cwt_morlet(x, omega0 = 30, voices = 30)
  say("period %d on 512 points, omega0 30: zero %.1f%%, filled %.1f%%, pad = FALSE %.1f%%",
      period, 100 * rel(reconstruct(w, padding = "zero"), x, 103:410),
      100 * rel(reconstruct(w, padding = "filled"), x, 103:410),
      100 * rel(reconstruct(cwt_morlet(x, omega0 = 30, voices = 30, pad = FALSE)), x, 103:410))
}

# Time, default grid, white noise: medians of 3.
for (n in c(1000, 4096, 16384, 65536)) {
  set.seed(1)
  w <- cwt_morlet(rnorm(n))
  time <- function(padding) median(replicate(3, system.time(
    reconstruct(w, padding = padding))[["elapsed"]]))
  say("n %6d, %3d scales, FFT %6d: zero %.3f s, filled %.3f s", n, ncol(w),
      attr(w, "talvo")$nfft, time("zero"), time("filled"))
}
