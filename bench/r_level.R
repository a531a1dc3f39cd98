# The R functions as a user calls them, timed for bench/compare_r:
# cwt_morlet(x), cross_wavelet(x, y) and coherence(x, y, nsim = 0), and on
# the first's result reconstruct(w), reconstruct(w, periods =
# one octave) and reconstruct(w, mask = coi_mask(w)). Each makes its result
# afresh every call, into the variable that holds the last one, as
# `w <- cwt_morlet(x)` does in a session: the last result is alive while
# the next is made, and a gc() between calls, outside the clock, returns
# the one before. (With no result alive, R's own collection, which the
# allocation of the new result sets off, adds 20 ms at 65536 x 97.)
# Prints two lines per function: its name, n, J and the median seconds of
# the calls after the first `warmup` (steady use: R's heap and the memory
# the process maps warm), and its name with "_first" and the seconds of
# its first call; then the equaliser's floor and the FFT length the
# functions took, which the engine's baseline takes too.
# args: n octaves voices calls warmup [pad]; pad FALSE transforms on the
# smallest power of two >= n, the .C entries' FFT length.
args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(args[1]); octaves <- as.integer(args[2])
voices <- as.integer(args[3]); warmup <- max(0L, as.integer(args[5]))
pad <- if (length(args) >= 6) as.logical(args[6]) else TRUE
calls <- max(warmup + 1L, as.integer(args[4]))
suppressPackageStartupMessages(library(talvo))
t <- 0:(n - 1)
x <- sin(2 * pi * t / 37.3) + 0.5 * sin(2 * pi * t / 301.7) +
  0.25 * cos(2 * pi * t / 7.1)
time_it <- function(name, body) {
  seconds <- numeric(calls)
  last <- NULL
  for (i in seq_len(calls)) {
    invisible(gc())
    t0 <- Sys.time()
    last <- body()
    seconds[i] <- as.numeric(Sys.time() - t0, units = "secs")
  }
  J <- octaves * voices + 1L
  cat(sprintf("%s %d %d %.6f\n", name, n, J, median(seconds[-seq_len(warmup)])))
  cat(sprintf("%s_first %d %d %.6f\n", name, n, J, seconds[1]))
  invisible(last)
}
w <- time_it("cwt_morlet", function() cwt_morlet(x, octaves = octaves, voices = voices,
                                                pad = pad))
band <- 2 * 2^c(octaves %/% 2, octaves %/% 2 + 1)   # one octave mid-grid
mask <- coi_mask(w)
# The equaliser's floor reconstruct() passes, for the engine's baseline.
cat(sprintf("floor %d %d %.17g\n", n, octaves * voices + 1L,
            talvo:::equaliser_floor(attr(w, "talvo"))))
nfft <- attr(w, "talvo")$nfft
if (pad) {
  # The two-series functions pad as the transform does: one FFT length
  # for all, which the engine's baselines take.
  y <- cos(2 * pi * t / 41.3) + 0.3 * sin(2 * pi * t / 301.7)
  xw <- time_it("cross_wavelet", function() cross_wavelet(x, y, octaves = octaves, voices = voices))
  wc <- time_it("coherence", function() coherence(x, y, octaves = octaves, voices = voices, nsim = 0))
  stopifnot(xw$grid$nfft == nfft, wc$grid$nfft == nfft)
  rm(xw, wc)
}
cat(sprintf("nfft %d %d %d\n", n, octaves * voices + 1L, as.integer(nfft)))
time_it("reconstruct", function() reconstruct(w))
time_it("reconstruct_band", function() reconstruct(w, periods = band))
time_it("reconstruct_mask", function() reconstruct(w, mask = mask))
