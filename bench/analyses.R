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

# ---- Calibration at every scale, and the tests beyond the pointwise one ----
# A transform "as before": on the series' own circle (pad = FALSE), its
# background integrated up to the Nyquist frequency (a record without its
# FFT length reads as the continuum).
as_before <- function(w) {
  g <- attr(w, "talvo")
  g$n <- NULL
  g$nfft <- NULL
  attr(w, "talvo") <- g
  w
}

# Per scale, the mean over `count` series of the share of their
# coefficients outside the cone above the 95% threshold (known lag-1 and
# variance), with its standard error from the spread of the series' shares.
per_scale <- function(alpha, n, count, omega0, before = FALSE, lag1 = alpha,
                      voices = 4, seed = 1) {
  set.seed(seed)
  rates <- NULL
  for (k in seq_len(count)) {
    w <- cwt_morlet(noise(alpha, n), omega0 = omega0, voices = voices,
                    pad = !before)
    keep <- coi_mask(w)
    if (before) w <- as_before(w)
    s <- significance(w, lag1 = lag1)
    relative <- if (identical(lag1, alpha)) s$threshold / s$variance else
      s$threshold
    p <- Mod(unclass(w))^2
    rates <- rbind(rates, colSums(keep & p > rep(relative, each = n)) /
                     colSums(keep))
  }
  ok <- colSums(is.finite(rates)) == count
  list(period = cwt_periods(w)[ok], rate = colMeans(rates[, ok]),
       se = apply(rates[, ok], 2, sd) / sqrt(count))
}
for (omega0 in c(6, 12)) for (n in c(256, 1024, 4096)) {
  count <- 409600 / n
  for (before in c(TRUE, FALSE)) {
    r <- per_scale(0.7, n, count, omega0, before)
    z <- (r$rate - 0.05) / r$se
    say("pointwise per scale, alpha 0.7, omega0 %2d, n %4d, %4d series, %s: %.2f%% to %.2f%% (period 2: %.2f%% +- %.2f), |z| max %.1f, scales off by > 0.3 points and 3 standard errors %d of %d",
        omega0, n, count, if (before) "before (own circle, Nyquist counted)" else "now",
        100 * min(r$rate), 100 * max(r$rate), 100 * r$rate[1], 100 * r$se[1],
        max(abs(z)), sum(abs(r$rate - 0.05) > pmax(0.003, 3 * r$se)),
        length(r$rate))
  }
}

# Estimated parameters: 256 points of alpha = 0.9, the short periods.
for (est in c("sample", "kendall", "ml")) {
  set.seed(2)
  above <- 0; outside <- 0
  for (k in 1:400) {
    w <- cwt_morlet(noise(0.9, 256), octaves = 2, voices = 4)
    s <- significance(w, lag1 = est)
    keep <- coi_mask(w)
    above <- above + sum(keep & Mod(unclass(w))^2 > rep(s$threshold, each = 256))
    outside <- outside + sum(keep)
  }
  say("pointwise, estimated variance and lag-1 (%s), alpha 0.9, n 256, periods 2 to 8: %.2f%%",
      est, 100 * above / outside)
}

# The degrees of freedom, exact and eq. 23/28, known parameters.
for (case in list(list(alpha = 0, n = 512, count = 400),
                  list(alpha = 0.7, n = 2048, count = 200))) {
  set.seed(31)
  ex <- NULL; tc <- NULL
  for (k in seq_len(case$count)) {
    w <- cwt_morlet(noise(case$alpha, case$n), voices = 4)
    v <- attr(w, "talvo")$variance
    a <- global_spectrum(w, lag1 = case$alpha, outside_cone = TRUE)
    b <- global_spectrum(w, lag1 = case$alpha, outside_cone = TRUE, dof = "tc")
    ex <- rbind(ex, a$power > a$threshold / v)
    tc <- rbind(tc, b$power > b$threshold / v)
  }
  short <- a$period < 3
  say("global spectrum, alpha %.1f, n %d, known variance: exact dof %.2f%% (periods < 3: %.2f%%), eq. 23 %.2f%% (%.2f%%)",
      case$alpha, case$n, 100 * mean(ex, na.rm = TRUE),
      100 * mean(ex[, short]), 100 * mean(tc, na.rm = TRUE), 100 * mean(tc[, short]))
}
for (case in list(list(alpha = 0.7, band = c(4, 32)), list(alpha = 0, band = c(8, 16)))) {
  set.seed(12)
  ex <- NULL; tc <- NULL
  for (k in 1:80) {
    w <- cwt_morlet(noise(case$alpha, 4096), voices = 8)
    v <- attr(w, "talvo")$variance
    b <- scale_average(w, case$band, lag1 = case$alpha)
    bt <- scale_average(w, case$band, lag1 = case$alpha, dof = "tc")
    keep <- 600:3496
    ex <- c(ex, mean(b$power[keep] / v > b$threshold))
    tc <- c(tc, mean(bt$power[keep] / v > bt$threshold))
  }
  say("scale average %g-%g, alpha %.1f: exact dof %.2f (%.2f%% +- %.2f), eq. 28 %.2f (%.2f%%)",
      case$band[1], case$band[2], case$alpha, b$dof, 100 * mean(ex),
      100 * sd(ex) / sqrt(80), bt$dof, 100 * mean(tc))
}

# The published background against the band's expectation.
g <- attr(cwt_morlet(noise(0, 4096), smin = 4, octaves = 1, voices = 12), "talvo")
gap <- talvo:::background_power(g, 0.72, "peak") / talvo:::background_power(g, 0.72) - 1
say("background \"peak\" / \"band\" - 1 at lag-1 0.72, periods 4 to 8: %.2f%% to %.2f%%",
    100 * min(gap), 100 * max(gap))

# Fourier surrogates on AR(2) noise with a peak at 16 samples.
set.seed(23)
phi <- c(2 * 0.95 * cos(2 * pi / 16), -0.95^2)
rates <- vapply(1:20, function(k) {
  w <- cwt_morlet(as.numeric(arima.sim(list(ar = phi), 2048)), octaves = 5,
                  voices = 4)
  band <- abs(log2(cwt_periods(w) / 16)) < 0.3
  keep <- coi_mask(w)[, band]
  c(mean(significance_mask(significance(w))[, band][keep]),
    mean(significance_mask(significance(w, method = "montecarlo", nsim = 100,
                                        surrogates = "fourier"))[, band][keep]))
}, numeric(2))
say("AR(2) peak at 16: flagged in its band %.1f%% against AR(1), %.2f%% against Fourier surrogates",
    100 * mean(rates[1, ]), 100 * mean(rates[2, ]))

# Area-wise test: the share of noise patches outside the cone that survive.
set.seed(3)
patches <- NULL
t0 <- proc.time()[["elapsed"]]
for (k in 1:40) {
  s <- significance(cwt_morlet(noise(0.7, 2048), voices = 8), lag1 = 0.7,
                    areawise = TRUE, nsim = 100)
  patches <- rbind(patches, s$patches[!s$patches$cut, ])
}
say("area-wise, 40 series of AR(1) 0.7 x 2048, 100 surrogates each (%.1f s): %.2f%% of %d noise patches survive (periods < 16: %.2f%%, >= 16: %.2f%%)",
    proc.time()[["elapsed"]] - t0, 100 * mean(patches$significant), nrow(patches),
    100 * mean(patches$significant[patches$period < 16]),
    100 * mean(patches$significant[patches$period >= 16]))

# The cost of the padding.
x <- noise(0.7, 2^16)
for (pad in c(FALSE, TRUE)) {
  t0 <- proc.time()[["elapsed"]]
  for (k in 1:5) w <- cwt_morlet(x, voices = 12, pad = pad)
  say("cwt_morlet of 2^16 points x %d scales, pad = %s (FFT length %d): %.3f s",
      ncol(w), pad, attr(w, "talvo")$nfft, (proc.time()[["elapsed"]] - t0) / 5)
}

# ---- Series at uneven times (wwz) ----
# The 95% tests of the WWZ outside the cone, per third of the periods, on
# 40 series of 400 points at gamma(2) spacings: Foster's F reference on
# white noise, and the red-noise Monte-Carlo level (300 surrogates of the
# known persistence time, from one series) on fresh AR(1) series.
uneven_ar1_series <- function(t, p) {
  x <- numeric(length(t))
  x[1] <- rnorm(1)
  for (i in seq_along(t)[-1]) {
    phi <- if (p > 0) exp(-(t[i] - t[i - 1]) / p) else 0
    x[i] <- phi * x[i - 1] + sqrt(1 - phi^2) * rnorm(1)
  }
  x
}
thirds <- function(z, above) {
  band <- cut(seq_along(z$period), 3, labels = FALSE)
  vapply(1:3, function(b) sum((above & z$outside_cone)[, band == b]) /
           sum(z$outside_cone[, band == b]), 0)
}
set.seed(21)
t <- cumsum(rgamma(400, 2, 2))
rates <- NULL
for (k in 1:40) {
  z <- significance(wwz(rnorm(400), t, voices = 6), method = "F")
  rates <- rbind(rates, thirds(z, z$test$significant))
}
say("WWZ, F reference on white noise (40 x 400 points): %s%% per third of the periods, shortest first",
    paste(sprintf("%.2f", 100 * colMeans(rates)), collapse = ", "))
for (p in c(0, 1, 4)) {
  ref <- significance(wwz(uneven_ar1_series(t, p), t, voices = 6),
                      nsim = 300, persistence = p, progress = FALSE)
  rates <- NULL
  for (k in 1:40) {
    z <- wwz(uneven_ar1_series(t, p), t, voices = 6)
    rates <- rbind(rates, thirds(z, z$wwz > ref$test$threshold))
  }
  say("WWZ, red-noise level (persistence %g, 300 surrogates) on 40 fresh series: %s%% per third",
      p, paste(sprintf("%.2f", 100 * colMeans(rates)), collapse = ", "))

# ---- The global spectrum's test on the series' own variance ----
# Per band of periods, the share of the scales above the 95% level, pooled
# over `count` series of AR(1) noise: all rows and outside the cone; with
# lag-1 given (its true value) and the variance the series' own, for the
# default test ("now") and for the chi-square of the known variance it
# replaced ("before", the threshold expected * qchisq(0.95, dof) / dof);
# with lag-1 estimated as well (the default, "est."), and by Monte-Carlo
# (`method = "montecarlo"`, both parameters estimated, `mc_count` series
# of `nsim` surrogates), on the grid of 4 voices from two samples. The
# series are dealt to TALVO_BENCH_CORES (4) forked workers; the rates'
# standard errors are about 0.15 to 0.25 points (0.5 by
# Monte-Carlo) at the short periods and up to twice that at the long ones,
# where the scales are fewer and the coefficients more correlated.
cores <- as.integer(Sys.getenv("TALVO_BENCH_CORES", "4"))
bands <- c(2, 3, 8, 32, 128, Inf)
band_names <- c("2-3", "3-8", "8-32", "32-128", ">128")
ratio_rates <- function(alpha, n, count, mc_count = 0, nsim = 99) {
  work <- function(i, per, mc) {
    set.seed(1e4 * i + 100 * alpha + n)
    hits <- list()
    add <- function(key, v) hits[[key]] <<- rbind(hits[[key]], v)
    for (k in seq_len(per)) {
      w <- cwt_morlet(noise(alpha, n), voices = 4)
      for (outside in c(FALSE, TRUE)) {
        tag <- if (outside) "cone" else "all"
        gs <- global_spectrum(w, lag1 = alpha, outside_cone = outside)
        add(paste(tag, "now"), gs$power > gs$threshold)
        add(paste(tag, "before"),
            gs$power > gs$expected * qchisq(0.95, gs$dof) / gs$dof)
        est <- global_spectrum(w, outside_cone = outside)
        add(paste(tag, "est."), est$power > est$threshold)
        if (mc) {
          m <- global_spectrum(w, outside_cone = outside, method = "montecarlo",
                               nsim = nsim, progress = FALSE)
          add(paste(tag, "mc"), m$power > m$threshold)
        }
      }
    }
    list(hits = hits, period = cwt_periods(w))
  }
  parts <- parallel::mclapply(seq_len(cores), function(i) {
    a <- work(i, count / cores, FALSE)
    if (mc_count > 0) {
      b <- work(i + 100, mc_count / cores, TRUE)
      a$hits <- c(a$hits, b$hits[grep("mc", names(b$hits))])
    }
    a
  }, mc.cores = cores)
  band <- cut(parts[[1]]$period, bands, right = FALSE, labels = band_names)
  keys <- names(parts[[1]]$hits)
  sapply(keys, function(key) {
    h <- do.call(rbind, lapply(parts, function(p) p$hits[[key]]))
    tapply(colMeans(h, na.rm = TRUE), band, mean, na.rm = TRUE)
  })
}
say("global spectrum, 95%% level, share of scales above it (%%) by band of periods (samples):")
say("%-6s %-5s %-5s %-7s %s", "lag-1", "n", "rows", "test", paste(sprintf("%7s", band_names), collapse = ""))
for (n in c(256, 1000, 4096)) for (alpha in c(0, 0.3, 0.7, 0.9)) {
  count <- c(`256` = 8000, `1000` = 3000, `4096` = 3000)[[as.character(n)]]
  mc_count <- if (n <= 1000) 800 else 400
  t0 <- proc.time()[["elapsed"]]
  r <- ratio_rates(alpha, n, count, mc_count)
  for (key in colnames(r)) {
    parts <- strsplit(key, " ")[[1]]
    say("%-6.1f %-5d %-5s %-7s %s", alpha, n, parts[1], parts[2],
        paste(ifelse(is.na(r[, key]), "      -",
                     sprintf("%7.2f", 100 * r[, key])), collapse = ""))
  }
  say("  (%d series, %d by Monte-Carlo; %.0f s)", count, mc_count,
      proc.time()[["elapsed"]] - t0)
}

# The scale average's test on the series' own variance: 2000 series of 512
# points (lag-1 given), the share of the times with the whole band outside
# the cone above the 95% level, now and with the chi-square of a known
# variance.
for (case in list(list(alpha = 0.9, band = c(2, 4)), list(alpha = 0.7, band = c(2, 4)),
                  list(alpha = 0.9, band = c(4, 32)), list(alpha = 0, band = c(2, 4)))) {
  parts <- parallel::mclapply(seq_len(cores), function(i) {
    set.seed(i * 5)
    t(vapply(seq_len(2000 / cores), function(k) {
      w <- cwt_morlet(noise(case$alpha, 512), octaves = 4, voices = 4)
      b <- scale_average(w, case$band, lag1 = case$alpha)
      free <- b$cone >= b$band[2]
      c(mean(b$power[free] > b$threshold),
        mean(b$power[free] > b$expected * qchisq(0.95, b$dof) / b$dof))
    }, numeric(2)))
  }, mc.cores = cores)
  r <- do.call(rbind, parts)
  say("scale average %g-%g, lag-1 %.1f, 512 points, variance the series' own: %.2f%% +- %.2f (the known variance's chi-square %.2f%%)",
      case$band[1], case$band[2], case$alpha, 100 * mean(r[, 1]),
      100 * sd(r[, 1]) / sqrt(nrow(r)), 100 * mean(r[, 2]))
}
