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

test_that("reconstruct gives the .C route's numbers bit for bit", {
  set.seed(9)
  for (n in c(1, 2, 3, 64, 1000, 8192)) {
    x <- rnorm(n)
    for (power in -3:3) {
      w <- cwt_morlet(x, octaves = 4, voices = 3, power = power)
      label <- sprintf("n %d, power %d", n, power)
      expect_identical(reconstruct(w), reconstruct_by_c(w), label = label)
      expect_identical(reconstruct(w, periods = c(4, 16)),
                       reconstruct_by_c(w, periods = c(4, 16)), label = label)
      mask <- coi_mask(w)
      expect_identical(reconstruct(w, mask = mask),
                       reconstruct_by_c(w, mask = mask), label = label)
    }
  }
})

test_that("the transform costs its result and the reconstruction little more", {
  # In an R process of its own, so that its peak resident size (reset
  # through /proc/self/clear_refs) is the calls' alone: the rise of one
  # cwt_morlet over what was resident before is its result plus the
  # engine's few spectra; that of reconstruct, of the whole grid and with a
  # mask, is a small part of the coefficients' size.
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
    "cat(fw$rise / size, inv / size, inv_mask / size, '\\n')"), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                 env = env, stdout = TRUE, stderr = FALSE)
  skip_if(identical(tail(out, 1), "no reset"),
          "the peak resident size cannot be reset here")
  ratio <- as.numeric(strsplit(trimws(tail(out, 1)), " ")[[1]])
  expect_length(ratio, 3)
  expect_lt(ratio[1], 1.1)
  expect_gt(ratio[1], 0.95)  # the result itself is resident: the reading works
  expect_lt(ratio[2], 0.1)
  expect_lt(ratio[3], 0.1)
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
  # Scales far below the sampling interval: nothing of the series is in
  # their band, and nothing infinite comes back either.
  expect_equal(reconstruct(cwt_morlet(x, smin = 1e-300, octaves = 8)),
               numeric(512))
  # A wavelet so narrow (relative width 1 / omega0) that few scales meet a
  # frequency bin: a poor reconstruction, but a finite one.
  for (omega0 in c(1e5, 1e6)) {
    expect_true(all(is.finite(reconstruct(cwt_morlet(x, omega0 = omega0)))),
                label = paste("omega0", omega0))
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
