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

test_that("reconstruct gives the base-R oracle's numbers: whole grid, band and mask, every power", {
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
      expect_lt(max(abs(reconstruct(w) - reconstruct_oracle(w))), bound,
                label = label)
      expect_lt(max(abs(reconstruct(w, periods = c(4, 16)) -
                          reconstruct_oracle(w, periods = c(4, 16)))), bound,
                label = label)
      mask <- coi_mask(w)
      expect_lt(max(abs(reconstruct(w, mask = mask) -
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
