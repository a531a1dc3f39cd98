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

test_that("the whole grid's reconstruction puts back the mean or the line, a band does not", {
  k <- 0:2047
  wave <- sin(2 * pi * k / 30)
  for (detrend in c(FALSE, TRUE)) {
    x <- 1000 + (if (detrend) 0.05 * k else 0) + wave
    w <- cwt_morlet(x, detrend = detrend)
    r <- reconstruct(w)
    inner <- core(2048)
    expect_lt(sqrt(mean((r - x)[inner]^2) / mean(wave[inner]^2)), 0.01)
    band <- reconstruct(w, periods = c(15, 60))
    expect_lt(rel_rms(band[inner], wave[inner]), 0.01)
  }
})

test_that("reconstruct(padding = \"zero\") gives the base-R oracle's numbers: whole grid, band and mask, every power", {
  set.seed(9)
  for (n in c(1, 2, 3, 64, 1000, 8192)) {
    x <- rnorm(n)
    for (power in -3:3) {
      # (The mean kept: the whole grid's reconstruction would add back
      # what cwt_morlet() took off, a step the oracle does not take.)
      w <- cwt_morlet(x, octaves = 4, voices = 3, power = power,
                      demean = FALSE)
      label <- sprintf("n %d, power %d", n, power)
      bound <- 1e-12 * max(1, sqrt(sum(x^2)))
      expect_lt(max(abs(reconstruct(w, padding = "zero") -
                          reconstruct_oracle(w))), bound, label = label)
      expect_lt(max(abs(reconstruct(w, periods = c(4, 16), padding = "zero") -
                          reconstruct_oracle(w, periods = c(4, 16)))), bound,
                label = label)
      mask <- coi_mask(w)
      expect_lt(max(abs(reconstruct(w, mask = mask, padding = "zero") -
                          reconstruct_oracle(w, mask = mask))), bound,
                label = label)
    }
  }
})

test_that("the transform costs its result and the reconstruction little more", {
  # In an R process of its own, so that its peak resident size (reset
  # through /proc/self/clear_refs) is the calls' alone: the rise of one
  # cwt_morlet over what was resident before is its result plus the
  # engine's few spectra (below 12 doubles per point of its FFT, and 8 MB
  # of R's copies of the series); that of reconstruct, of the whole grid
  # and with a mask, is a small part of the coefficients' size.
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TALVO_SANITIZED")),
          "a sanitizer's allocator keeps freed memory in quarantine")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "suppressPackageStartupMessages(library(talvo))",
    "kb <- function(key) as.numeric(strsplit(trimws(sub(key, '',",
    "  grep(key, readLines('/proc/self/status'), value = TRUE))), ' +')[[1]][1]) * 1024",
    "reset <- function() if (inherits(try(writeLines('5', '/proc/self/clear_refs'),",
    "  silent = TRUE), 'try-error')) { cat('no reset\\n'); quit() }",
    "rise <- function(f) { invisible(gc()); reset(); before <- kb('VmRSS:')",
    "  r <- f(); list(r = r, rise = kb('VmHWM:') - before) }",
    "set.seed(1); x <- rnorm(2^17)",
    "invisible(cwt_morlet(x[1:512], octaves = 2))",
    "fw <- rise(function() cwt_morlet(x, octaves = 8, voices = 12))",
    "w <- fw$r; size <- 16 * length(w)",
    "m <- coi_mask(w)",
    "inv <- rise(function() reconstruct(w))$rise",
    "inv_mask <- rise(function() reconstruct(w, mask = m))$rise",
    "spectra <- 96 * attr(w, 'talvo')$nfft + 8e6",
    "cat(fw$rise / size, inv / size, inv_mask / size, (fw$rise - size) / spectra, '\\n')"), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                 env = env, stdout = TRUE, stderr = FALSE)
  skip_if(identical(tail(out, 1), "no reset"),
          "the peak resident size cannot be reset here")
  ratio <- as.numeric(strsplit(trimws(tail(out, 1)), " ")[[1]])
  expect_length(ratio, 4)
  expect_lt(ratio[4], 1)
  expect_gt(ratio[1], 0.95)  # the result itself is resident: the reading works
  expect_lt(ratio[2], 0.1)
  expect_lt(ratio[3], 0.1)
})

# A series with every FFT bin between the periods lo and hi filled with a
# random amplitude and phase (n a power of two, transformed on its own
# circle, pad = FALSE: no padding and no leakage), the gain of
# reconstruct() per bin measured against the series' own spectrum from
# base R's fft.
bin_gain <- function(n, smin, octaves, voices, omega0, lo, hi, seed = 1) {
  set.seed(seed)
  k <- seq_len(n / 2 - 1)
  band <- k[n / k >= lo & n / k <= hi]
  spectrum <- complex(n)
  spectrum[band + 1] <- complex(modulus = runif(length(band), 0.5, 1.5),
                                argument = runif(length(band), 0, 2 * pi))
  x <- Re(fft(spectrum, inverse = TRUE)) * 2 / n
  w <- cwt_morlet(x, smin = smin, octaves = octaves, voices = voices,
                  omega0 = omega0, pad = FALSE)
  r <- reconstruct(w)
  list(gain = Mod(fft(r)[band + 1] / fft(x)[band + 1]), periods = n / band)
}

test_that("the whole grid's gain is 1 within 0.1% at every period inside it, for any density and omega0", {
  # Every grid that reaches the periods between its voices: voices from 1,
  # omega0 up to 100 (the old single factor was 18% off at 2 voices, 5.6%
  # at 4 voices with omega0 = 10, 63% at omega0 = 50).
  cases <- expand.grid(voices = c(1, 2, 4, 12, 24), omega0 = c(6, 10, 30, 50, 100))
  reach <- cases$omega0 * log(2) / cases$voices <= 7
  for (k in which(reach)) {
    p <- cases[k, ]
    g <- bin_gain(4096, smin = 4, octaves = 6, voices = p$voices,
                  omega0 = p$omega0, lo = 4, hi = 256)
    expect_lt(max(abs(g$gain - 1)), 1e-3,
              label = sprintf("voices %d, omega0 %d", p$voices, p$omega0))
  }
  expect_equal(sum(reach), 17)
})

test_that("outside the grid the gain falls off, and a grid too sparse for omega0 says so", {
  # Periods 4 to 256, omega0 = 6: whole to 5% beyond either end, below 1%
  # from two thirds of an octave beyond.
  near <- bin_gain(4096, 4, 6, 12, 6, lo = 4 / 1.05, hi = 256 * 1.05)
  expect_lt(max(abs(near$gain - 1)), 1e-3)
  far <- bin_gain(4096, 4, 6, 12, 6, lo = 2, hi = 4 * 2^(-2 / 3))
  expect_lt(max(far$gain), 1e-2)
  far <- bin_gain(4096, 4, 6, 12, 6, lo = 256 * 2^(2 / 3), hi = 2048)
  expect_lt(max(far$gain), 1e-2)
  expect_warning(
    reconstruct(cwt_morlet(rnorm(256), octaves = 3, voices = 1, omega0 = 30)),
    "do not cover the periods between them")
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
  # Scales far below the sampling interval: every bin lies in the far tail
  # of every wavelet, psi = exp(-omega0^2 / 2) there, flat; dividing by the
  # grid's response gives the series back whole (but for its Nyquist bin,
  # which the analytic wavelet never sees), and nothing infinite.
  expect_warning(w <- cwt_morlet(x, smin = 1e-300, octaves = 8), "Nyquist")
  expect_equal(reconstruct(w), x, tolerance = 5e-3)
  # A wavelet so narrow (relative width 1 / omega0) that few scales meet a
  # frequency bin: a poor reconstruction, said so, but a finite one.
  for (omega0 in c(1e5, 1e6)) {
    expect_warning(r <- reconstruct(cwt_morlet(x, omega0 = omega0)),
                   "do not cover the periods between them")
    expect_true(all(is.finite(r)), label = paste("omega0", omega0))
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

test_that("a part of a transform reconstructs as a part, and says so", {
  w <- cwt_morlet(sunspot.year)
  expect_warning(part <- reconstruct(w[101:200, ]), "part alone")
  expect_length(part, 100)
  expect_warning(reconstruct(w), NA)
})

test_that("a period of exactly two samples is outside what the transform sees", {
  # The Nyquist bin is no positive frequency: cos(pi t), on its own circle
  # (pad = FALSE: 256 points are exactly that bin), transforms to zero and
  # nothing of it comes back; a period just above it does.
  t <- 0:255
  w <- cwt_morlet(cos(pi * t), octaves = 5, pad = FALSE)
  expect_equal(max(Mod(w)), 0)
  expect_equal(max(abs(reconstruct(w))), 0)
  x <- cos(2 * pi * t / 2.2)
  back <- reconstruct(cwt_morlet(x, octaves = 5))
  expect_lt(sqrt(mean((back - x)[50:200]^2)), 0.02)
})

test_that("a band is refused in one message naming `periods`, with NULL offered only where it is taken", {
  x <- sin(2 * pi * (1:128) / 12)
  w <- cwt_morlet(x, octaves = 4, voices = 4)
  wc <- coherence(x, cos(2 * pi * (1:128) / 12), octaves = 4, voices = 4, nsim = 0)
  shape <- "two positive finite periods c(from, to)"
  grid <- "a range that holds a scale of the grid (2 to 32)"
  cases <- list(
    list(f = "reconstruct", args = list(w, periods = c(8, 4)), msg = paste("NULL or", shape)),
    list(f = "reconstruct", args = list(w, periods = c(100, 200)), msg = grid),
    list(f = "scale_average", args = list(w), msg = shape),
    list(f = "scale_average", args = list(w, periods = NULL), msg = shape),
    list(f = "scale_average", args = list(w, periods = 5), msg = shape),
    list(f = "scale_average", args = list(w, periods = c(100, 200)), msg = grid),
    list(f = "phase_difference", args = list(wc), msg = shape),
    list(f = "phase_difference", args = list(wc, periods = c(8, 4)), msg = shape),
    list(f = "phase_difference", args = list(wc, periods = c(100, 200)), msg = grid))
  for (case in cases) {
    err <- tryCatch(do.call(case$f, case$args), error = conditionMessage)
    expect_identical(err, paste("`periods` must be", case$msg), label = case$f)
  }
})

# The padded transform's whole circle in base R: the centred series x
# followed by zeros, transformed at every one of the FFT's nfft times
# (power 1); the inverse of those coefficients, with a band's columns or a
# mask continued into the padding from the series' nearer end, is what
# reconstruct() must give.
circle_oracle <- function(w, periods = NULL, mask = NULL) {
  g <- attr(w, "talvo")
  n <- nrow(w)
  nfft <- g$nfft
  circle <- oracle_cwt(c(g$series, numeric(nfft - n)), g$dt, g$smin,
                       g$octaves, g$voices, g$omega0, 1)
  keep <- matrix(TRUE, nfft, ncol(w))
  if (!is.null(periods)) {
    keep[, !(g$period >= periods[1] * (1 - 1e-9) &
               g$period <= periods[2] * (1 + 1e-9))] <- FALSE
  }
  if (!is.null(mask)) {
    pad <- (n + 1):nfft
    nearer_last <- pad - n <= nfft + 1 - pad
    keep[seq_len(n), ] <- keep[seq_len(n), ] & mask
    keep[pad[nearer_last], ] <- rep(mask[n, ], each = sum(nearer_last))
    keep[pad[!nearer_last], ] <- rep(mask[1, ], each = sum(!nearer_last))
  }
  circle[!keep] <- 0
  z <- oracle_equalised(circle, g$dt, g$smin, g$octaves, g$voices, g$omega0,
                        talvo:::equaliser_floor(g), nfft = nfft)
  2 * Re(z[seq_len(n)])
}

# Base R's fft band-pass of the padded series: each bin of the centred
# series' spectrum times the whole grid's gain, the pair's response
# sum_j psi(a_j w)^2 over its floor, on the positive frequencies (twice
# the real part of what comes back).
bandpass_oracle <- function(w) {
  g <- attr(w, "talvo")
  n <- nrow(w)
  nfft <- g$nfft
  k <- 0:(nfft - 1)
  omega <- 2 * pi * k / (nfft * g$dt)
  a <- g$period * g$omega0 / (2 * pi)
  r <- vapply(omega, function(o) sum(exp(-(a * o - g$omega0)^2)), 0)
  r[k == 0 | k >= nfft / 2] <- 0
  gain <- r / pmax(r, talvo:::equaliser_floor(g) * max(r))
  spectrum <- fft(c(g$series, numeric(nfft - n)))
  2 * Re(fft(spectrum * gain, inverse = TRUE) / nfft)[seq_len(n)]
}

test_that("the whole grid, a band and a mask are the inverse of the padded circle's coefficients", {
  # Noise and sinusoids, every density the README calls dense enough, two
  # powers, series whose FFT is padded 2 to 8 times.
  cases <- data.frame(n = c(300, 1000, 200, 700, 520),
                      omega0 = c(6, 30, 12, 20, 6),
                      voices = c(12, 30, 4, 2, 6), octaves = c(5, 6, 4, 5, 5),
                      power = c(1, 0, 1, 2, 1), noise = c(TRUE, FALSE, TRUE,
                                                          FALSE, TRUE),
                      bound = c(1e-8, 3e-5, 1e-5, 5e-4, 1e-5))
  for (i in seq_len(nrow(cases))) {
    p <- cases[i, ]
    set.seed(i)
    t <- seq_len(p$n)
    x <- if (p$noise) rnorm(p$n) else cos(2 * pi * t / 9.3 + 1) +
      sin(2 * pi * t / (p$n / 5))
    w <- suppressWarnings(cwt_morlet(x, omega0 = p$omega0, voices = p$voices,
                                     octaves = p$octaves, power = p$power))
    label <- paste("case", i)
    size <- sqrt(mean(x^2))
    expect_gt(attr(w, "talvo")$nfft, p$n)
    expect_lt(max(abs(reconstruct(w, padding = "filled") - mean(x) -
                        bandpass_oracle(w))), p$bound * size, label = label)
    # The rows alone miss the padded times' share by 26% to 360% of the
    # series' RMS near the ends.
    expect_gt(max(abs(reconstruct(w, padding = "zero") - mean(x) -
                        bandpass_oracle(w))),
              0.1 * size, label = label)
    band <- range(cwt_periods(w)[3:6])
    expect_lt(max(abs(reconstruct(w, periods = band, padding = "filled") -
                        circle_oracle(w, periods = band))), p$bound * size,
              label = label)
    # A mask of the significant kind: the larger half of the coefficients.
    mask <- Mod(w) > median(Mod(w))
    expect_lt(max(abs(reconstruct(w, mask = mask, padding = "filled") -
                        circle_oracle(w, mask = mask))), p$bound * size,
              label = label)
  }
})

# Torrence & Compo's delta-function synthesis (1998, eq. 11): each time's
# value the sum over scales of its coefficients' real parts over
# sqrt(a_j), times one constant, the one that rebuilds a unit impulse at
# its own time (their C_delta, eq. 13, from the impulse's transform in
# base R).
local_synthesis <- function(w) {
  g <- attr(w, "talvo")
  a <- g$period * g$omega0 / (2 * pi)
  m <- oracle_nfft(8 * max(a) / g$dt + 64)
  impulse <- numeric(m)
  impulse[m / 2] <- 1
  at_impulse <- vapply(g$period, function(s)
    Re(oracle_transform(impulse, g$dt, g$omega0, s, 1, m)[m / 2]), 0)
  as.vector(Re(unclass(w)) %*% (1 / sqrt(a))) / sum(at_impulse / sqrt(a))
}

test_that("four sinusoids come back within the grid: the middle as before or better, the ends as close as a local synthesis", {
  # Periods 7.3 to 140 on 1000 points, voices = max(12, omega0).
  t <- 1:1000
  x <- cos(2 * pi * t / 7.3) + cos(2 * pi * t / 20 + 1) +
    cos(2 * pi * t / 55 + 2) + cos(2 * pi * t / 140 + 3)
  middle <- 201:800
  ends <- c(1:50, 951:1000)
  for (omega0 in c(6, 12, 30)) {
    w <- cwt_morlet(x, omega0 = omega0, voices = max(12, omega0))
    filled <- reconstruct(w, padding = "filled")
    zero <- reconstruct(w, padding = "zero")
    local <- local_synthesis(w) + mean(x)
    label <- paste("omega0", omega0)
    # The oracle everywhere, ends included.
    expect_lt(rel_rms(filled - mean(x), bandpass_oracle(w)), 1e-5,
              label = label)
    # What is left in the middle is the sinusoids' truncation at the ends,
    # whose spectrum reaches beyond the grid: 1.0-2.3% here.
    if (omega0 == 30) expect_lt(rel_rms(filled[middle], x[middle]), 0.02)
    expect_lte(rel_rms(filled[middle], x[middle]),
               rel_rms(zero[middle], x[middle]), label = label)
    # At the ends the local synthesis keeps more of what the truncation
    # puts beyond the grid's periods (its response falls as psi, not
    # psi^2): 7.2%, 4.1% and 3.9% there against the filling's 4.3%, 4.1%
    # and 4.1%.
    expect_lt(rel_rms(filled[ends], x[ends]), 1.1 * rel_rms(local[ends], x[ends]),
              label = label)
    expect_lt(rel_rms(filled[ends], x[ends]),
              0.5 * rel_rms(zero[ends], x[ends]), label = label)
  }
})

test_that("the gain of a sparse grid's reconstruction is 1 along the whole of a padded series", {
  # voices = 2, omega0 = 20: the response between voices is 6e-6 of its
  # peak, and the rows alone gave back gains from 0.30 to 1.13.
  t <- 1:4096
  middle <- 1025:3072
  for (period in c(6, 20, 47, 110, 150)) {
    x <- cos(2 * pi * t / period)
    w <- suppressWarnings(cwt_morlet(x, voices = 2, omega0 = 20, octaves = 7))
    r <- suppressWarnings(reconstruct(w, padding = "filled"))
    fit <- qr.solve(cbind(cos(2 * pi * middle / period),
                          sin(2 * pi * middle / period)), r[middle])
    expect_lt(abs(sqrt(sum(fit^2)) - 1), 1e-3, label = paste("period", period))
  }
})

test_that("4 and 24 voices give the same reconstruction of noise within the grid", {
  set.seed(3)
  n <- 4096
  x <- as.numeric(stats::arima.sim(list(ar = 0.7), n))
  spectrum <- fft(x)
  k <- pmin(0:(n - 1), n - 0:(n - 1))
  spectrum[!(n / k >= 2.5 & n / k <= 800)] <- 0
  x <- Re(fft(spectrum, inverse = TRUE)) / n
  middle <- 820:3277
  r4 <- reconstruct(cwt_morlet(x, voices = 4), padding = "filled")
  r24 <- reconstruct(cwt_morlet(x, voices = 24), padding = "filled")
  expect_lt(rel_rms(r4[middle], r24[middle]), 5e-3)
  expect_lt(rel_rms(r24, x), 5e-3)
})

test_that("a transform's own series and the least-squares iteration fill alike", {
  # A transform of its recorded series is filled from that series; a w
  # changed by a factor 1 + 1e-9 is no longer that transform, and the
  # iteration fills it: its result is the first one times that factor, to
  # the iteration's accuracy (whole grid, band, mask).
  set.seed(11)
  x <- as.numeric(stats::arima.sim(list(ar = 0.6), 700))
  w <- cwt_morlet(x, voices = 8, octaves = 6)
  changed <- w * (1 + 1e-9)
  attributes(changed) <- attributes(w)
  size <- sqrt(mean(x^2))
  mask <- Mod(w) > median(Mod(w))
  for (args in list(list(), list(periods = c(6, 40)), list(mask = mask))) {
    own <- do.call(reconstruct, c(list(w), args, padding = "filled"))
    iterated <- do.call(reconstruct, c(list(changed), args, padding = "filled"))
    if (is.null(args$periods) && is.null(args$mask)) own <- own - mean(x)
    if (is.null(args$periods) && is.null(args$mask)) iterated <- iterated - mean(x)
    expect_lt(max(abs(iterated - (1 + 1e-9) * own)), 1e-5 * size,
              label = paste(names(args), collapse = ""))
    # And both are far from the rows alone near the ends.
    zero <- do.call(reconstruct, c(list(w), args, padding = "zero"))
    if (is.null(args$periods) && is.null(args$mask)) zero <- zero - mean(x)
    expect_gt(max(abs(zero - own)), 1e-2 * size)
  }
})

test_that("the filling takes a significance() result as its mask, leaves a part of a transform and an unpadded circle alone", {
  set.seed(5)
  x <- as.numeric(stats::arima.sim(list(ar = 0.5), 300))
  w <- cwt_morlet(x, octaves = 5)
  s <- significance(w)
  expect_equal(reconstruct(w, mask = s, padding = "filled"),
               reconstruct(w, mask = significance_mask(s), padding = "filled"))
  part <- w[51:250, ]
  attr(part, "talvo") <- attr(w, "talvo")
  class(part) <- class(w)
  expect_equal(suppressWarnings(reconstruct(part, padding = "filled")),
               suppressWarnings(reconstruct(part)))
  # A power of two on its own circle: nothing beyond the rows.
  w <- cwt_morlet(rnorm(256), octaves = 5, pad = FALSE)
  expect_identical(reconstruct(w, padding = "zero"), reconstruct(w))
  expect_error(reconstruct(w, padding = "none"), "`padding` must be one of")
})
