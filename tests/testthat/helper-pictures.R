# The small fixed case every picture is drawn on: two monthly series of 20
# years with a yearly cycle, the second a quarter of a year behind, a
# third that is their sum with noise; every result with a plot() method.
picture_cases <- function() {
  old <- if (exists(".Random.seed", envir = globalenv())) {
    get(".Random.seed", envir = globalenv())
  }
  on.exit(if (!is.null(old)) assign(".Random.seed", old, envir = globalenv()))
  set.seed(20)
  t <- 1:240
  x <- ts(sin(2 * pi * t / 12) + rnorm(240, sd = 0.5), frequency = 12,
          start = 1990)
  y <- ts(sin(2 * pi * (t - 3) / 12) + rnorm(240, sd = 0.5), frequency = 12,
          start = 1990)
  z <- ts(x + y + rnorm(240), frequency = 12, start = 1990)
  w <- cwt_morlet(x, octaves = 5, voices = 6)
  out <- list(
    cwt = w,
    significance = significance(w),
    global_spectrum = global_spectrum(w),
    scale_average = scale_average(w, periods = c(0.8, 1.25)),
    coherence = coherence(x, y, octaves = 5, voices = 6, nsim = 50,
                          progress = FALSE),
    cross_wavelet = cross_wavelet(x, y, octaves = 5, voices = 6),
    partial_coherence = partial_coherence(x, y, z, octaves = 5, voices = 6,
                                          nsim = 25, progress = FALSE),
    multiple_coherence = multiple_coherence(x, y, z, octaves = 5, voices = 6,
                                            nsim = 25, progress = FALSE),
    phase_difference = phase_difference(x, y, periods = c(0.8, 1.25),
                                        octaves = 5, voices = 6, nsim = 25))
  # Two series at uneven times, the second a quarter period behind, with a
  # gap in the first: the WWZ with its red-noise test, the coherence.
  tx <- sort(runif(160, 0, 160))
  tx <- tx[tx < 60 | tx > 80]
  ty <- sort(runif(140, 0, 160))
  ux <- sin(2 * pi * tx / 12) + rnorm(length(tx), sd = 0.5)
  uy <- sin(2 * pi * (ty - 3) / 12) + rnorm(length(ty), sd = 0.5)
  out$wwz <- significance(wwz(ux, tx, voices = 6, tau = seq(0, 160, 2)),
                          nsim = 25, progress = FALSE)
  out$wwz_coherence <- wwz_coherence(ux, uy, tx, ty, voices = 6, shifts = 81,
                                     nsim = 25, progress = FALSE)
  # The series, for the pictures that draw it too.
  attr(out, "series") <- x
  out
}

skip_if_no_vdiffr <- function() {
  if (!requireNamespace("vdiffr", quietly = TRUE)) {
    skip("the package vdiffr is not installed: no picture snapshots")
  }
}
