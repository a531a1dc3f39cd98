# The figures behind the analyses of one series, measured (not asserted):
# the calibration of the significance tests by simulation, the reconstruction's
# gain per FFT bin, and the time the scalogram takes to draw. Run with the
# package installed:  R_LIBS=build/Rlib Rscript bench/analyses.R
suppressPackageStartupMessages(library(talvo))

say <- function(...) cat(sprintf(...), "\n", sep = "")

noise <- function(alpha, n) {
  if (alpha == 0) rnorm(n) else
    as.numeric(arima.sim(list(ar = alpha), n, sd = sqrt(1 - alpha^2)))
}

# Pointwise 95% test, outside the cone, per scale: 32 series of 16384.
for (alpha in c(0, 0.7)) {
  set.seed(11)
  above <- 0; outside <- 0; mean_ratio <- 0
  for (k in 1:32) {
    w <- cwt_morlet(noise(alpha, 16384), octaves = 4, voices = 4)
    s <- significance(w, lag1 = alpha)
    keep <- coi_mask(w)
    p <- Mod(unclass(w))^2 * s$variance
    above <- above + colSums(keep & p > rep(s$threshold, each = nrow(w)))
    mean_ratio <- mean_ratio +
      colSums(ifelse(keep, p / rep(s$expected, each = nrow(w)), 0))
    outside <- outside + colSums(keep)
  }
  say("pointwise, alpha %.1f: flagged %.2f%% to %.2f%% per scale; mean power / background %.4f to %.4f",
      alpha, 100 * min(above / outside), 100 * max(above / outside),
      min(mean_ratio / outside), max(mean_ratio / outside))
}

# Monte-Carlo thresholds against chi-square ones.
set.seed(4)
w <- cwt_morlet(noise(0.7, 2048), octaves = 4, voices = 2)
set.seed(99)
t0 <- proc.time()[["elapsed"]]
mc <- significance(w, method = "montecarlo", nsim = 1000)
seconds <- proc.time()[["elapsed"]] - t0
ratio <- mc$threshold / significance(w)$threshold
say("Monte-Carlo (1000 surrogates of 2048, %.2f s): threshold / chi-square %.3f to %.3f over periods 2 to 16",
    seconds, min(ratio[1:7]), max(ratio[1:7]))

# Global spectrum, outside the cone.
rates <- function(alpha, count, n, ...) {
  set.seed(if (alpha == 0) 31 else 7)
  above <- NULL; doubled <- NULL; halved <- NULL
  for (k in seq_len(count)) {
    gs <- global_spectrum(cwt_morlet(noise(alpha, n), ...), lag1 = alpha,
                          outside_cone = TRUE)
    q <- function(nu) gs$expected * qchisq(0.95, nu) / nu
    above <- rbind(above, gs$power > gs$threshold)
    doubled <- rbind(doubled, gs$power > q(2 * gs$dof))
    halved <- rbind(halved, gs$power > q(gs$dof / 2))
  }
  say("global spectrum, alpha %.1f, %d series of %d: exceeded %.2f%% (DOF doubled %.2f%%, halved %.2f%%)",
      alpha, count, n, 100 * mean(above, na.rm = TRUE),
      100 * mean(doubled, na.rm = TRUE), 100 * mean(halved, na.rm = TRUE))
}
rates(0, 200, 512, octaves = 5, voices = 2)
rates(0.7, 60, 4096, smin = 8, octaves = 3, voices = 4)

# Scale-averaged power, white noise, band 8 to 16.
for (omega0 in c(6, 12)) {
  set.seed(12)
  above <- NULL
  for (k in 1:40) {
    b <- scale_average(cwt_morlet(rnorm(4096), voices = 8, omega0 = omega0),
                       periods = c(8, 16), lag1 = 0)
    above <- c(above, b$power[500:3500] > b$threshold)
  }
  say("scale average, omega0 %d: exceeded %.2f%% of the time (%.2f DOF)",
      omega0, 100 * mean(above), b$dof)
}
say("gamma(omega0 = 6) = %.4f (published 2.32)", decorrelation_factor(6))

# The reconstruction's gain per bin inside the grid (periods 4 to 256).
for (voices in c(1, 2, 4, 12, 24)) {
  for (omega0 in c(6, 10, 30, 50, 100)) {
    n <- 4096
    set.seed(1)
    k <- seq_len(n / 2 - 1)
    band <- k[n / k >= 4 & n / k <= 256]
    spectrum <- complex(n)
    spectrum[band + 1] <- complex(modulus = runif(length(band), 0.5, 1.5),
                                  argument = runif(length(band), 0, 2 * pi))
    x <- Re(fft(spectrum, inverse = TRUE)) * 2 / n
    w <- cwt_morlet(x, smin = 4, octaves = 6, voices = voices, omega0 = omega0,
                    pad = FALSE)
    r <- suppressWarnings(reconstruct(w))
    gain <- Mod(fft(r)[band + 1] / fft(x)[band + 1])
    say("reconstruct, voices %2d, omega0 %3d: max |gain - 1| inside the grid %.2e",
        voices, omega0, max(abs(gain - 1)))
  }
}

# The scalogram on a 1000-pixel-wide device.
for (n in c(2^16, 2^18)) {
  w <- cwt_morlet(rnorm(n), octaves = 8, voices = 12)
  f <- tempfile(fileext = ".png")
  grDevices::png(f, width = 1000, height = 600)
  t0 <- proc.time()[["elapsed"]]
  scalogram(w)
  seconds <- proc.time()[["elapsed"]] - t0
  grDevices::dev.off()
  unlink(f)
  say("scalogram of %d x %d on 1000 pixels: %.2f s", nrow(w), ncol(w), seconds)
}
