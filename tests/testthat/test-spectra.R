# Share of the scales' global spectra above their 95% threshold, pooled
# over `count` series; per scale too.
global_exceedance <- function(alpha, count, n, seed, dof = "exact", ...) {
  set.seed(seed)
  above <- NULL
  for (k in seq_len(count)) {
    x <- if (alpha == 0) rnorm(n) else
      as.numeric(arima.sim(list(ar = alpha), n))
    gs <- global_spectrum(cwt_morlet(x, ...), lag1 = alpha, outside_cone = TRUE,
                          dof = dof)
    above <- rbind(above, gs$power > gs$threshold)
  }
  list(pooled = mean(above), scale = colMeans(above), dof = gs$dof)
}

test_that("the global spectrum's 95% test is exceeded at about 5%, for white and red noise", {
  # Degrees of freedom doubled or halved would give 10.5% and 1.2% (red
  # noise case, measured).
  white <- global_exceedance(0, count = 200, n = 512, seed = 31,
                             octaves = 5, voices = 2)
  expect_equal(white$pooled, 0.05, tolerance = 0.01, scale = 1)
  expect_true(all(abs(white$scale - 0.05) < 0.045))
  # At a period of two samples the band is cut by the Nyquist frequency and
  # the degrees of freedom halve: eq. 23 does not see it (12% measured),
  # the exact count does (within 3 standard errors, 4.6 points, of 5%).
  tc <- global_exceedance(0, count = 200, n = 512, seed = 31, dof = "tc",
                          octaves = 5, voices = 2)
  expect_lt(abs(white$scale[1] - 0.05), 0.046)
  expect_gt(tc$scale[1], 0.09)
  # Red noise, on series long enough that the sampling error of their
  # variance (which the test takes as known) stays below the spread of
  # the spectrum at these periods.
  red <- global_exceedance(0.7, count = 60, n = 4096, seed = 7, smin = 8,
                           octaves = 3, voices = 4)
  expect_equal(red$pooled, 0.05, tolerance = 0.015, scale = 1)
})

test_that("the global spectrum is the mean power per scale, and outside_cone counts what it keeps", {
  set.seed(2)
  x <- sin(2 * pi * (1:2048) / 40) + rnorm(2048)
  w <- cwt_morlet(x, octaves = 8)
  p <- Mod(unclass(w))^2
  all <- global_spectrum(w)
  expect_equal(all$power, unname(colMeans(p)))
  expect_equal(all$n, rep(2048, ncol(w)))
  # (The noise is white; the sinusoid would make the estimated lag-1
  # coefficient red.)
  cut <- global_spectrum(w, lag1 = 0, outside_cone = TRUE)
  keep <- coi_mask(w)
  expect_equal(cut$n, unname(colSums(keep)))
  expect_equal(cut$power, unname(colSums(p * keep) / colSums(keep)))
  # The sinusoid, and nothing far from it, above the threshold.
  hit <- cut$period[cut$power > cut$threshold]
  expect_true(all(abs(log2(hit / 40)) < 0.7), label = paste(hit, collapse = " "))
  expect_true(any(abs(log2(hit / 40)) < 0.05))
  # eq. 23 with the derived gamma, on request.
  a <- cut$period * 6 / (2 * pi)
  tc <- global_spectrum(w, lag1 = 0, outside_cone = TRUE, dof = "tc")
  expect_equal(tc$dof, 2 * sqrt(1 + (cut$n / (decorrelation_factor(6) * a))^2))
  expect_equal(tc$power, cut$power)
})

test_that("the scale average of a sinusoid is its variance, on any grid", {
  t <- 0:8191
  # Within the ripple of the grid's response from voice to voice: the
  # Gaussians psi(a_j w)^2 lie du = omega0 ln 2 / voices apart in a_j w,
  # and their sum ripples by about 2 exp(-pi^2 / du^2) (Poisson summation):
  # 1.2% at 3 voices for omega0 = 6, nothing at 12.
  for (p in list(list(voices = 12, omega0 = 6, dt = 1, power = 1),
                 list(voices = 3, omega0 = 6, dt = 0.25, power = 0),
                 list(voices = 8, omega0 = 15, dt = 2, power = 2))) {
    du <- p$omega0 * log(2) / p$voices
    p$tol <- 1.5 * 2 * exp(-pi^2 / du^2) + 0.001  # "about": half again
    x <- 3 * cos(2 * pi * t * p$dt / (40 * p$dt))
    w <- cwt_morlet(x, dt = p$dt, voices = p$voices, omega0 = p$omega0,
                    power = p$power)
    b <- scale_average(w, periods = c(10, 160) * p$dt)
    expect_equal(mean(b$power[2000:6000]), 4.5, tolerance = p$tol,
                 label = paste("voices", p$voices, "omega0", p$omega0))
  }
})

test_that("the scale average's test is exceeded at about 5% of the time, for omega0 6 and 12", {
  # omega0 = 12 checks the scale decorrelation 0.60 * 6 / omega0: the
  # published 0.60 there would give 1.8% (measured).
  for (omega0 in c(6, 12)) {
    set.seed(12)
    above <- NULL
    for (k in 1:40) {
      w <- cwt_morlet(rnorm(4096), voices = 8, omega0 = omega0)
      b <- scale_average(w, periods = c(8, 16), lag1 = 0)
      above <- c(above, b$power[500:3500] > b$threshold)
    }
    expect_equal(mean(above), 0.05, tolerance = 0.012, scale = 1,
                 label = paste("omega0", omega0))
  }
  # T&C eq. 28 for this band (omega0 = 12).
  a <- cwt_periods(w)[cwt_periods(w) >= 8 & cwt_periods(w) <= 16] * 12 / (2 * pi)
  want <- (2 * 9 / sum(1 / a) / sqrt(a[1] * a[9])) * sqrt(1 + (9 / 8 / 0.3)^2)
  expect_equal(scale_average(w, periods = c(8, 16), lag1 = 0, dof = "tc")$dof,
               want)
  expect_output(print(b), "9 scales")
})

# Satterthwaite's nu = 2 (E A)^2 / Var A of A = sum_t c_t |W_t|^2 from the
# exact covariance C = M R M^H of the coefficients averaged (rows of M from
# base R's fft): Var A = sum c_t c_u |C_tu|^2.
oracle_dof <- function(M, R, c = rep(1, nrow(M))) {
  C <- M %*% R %*% Conj(t(M))
  2 * sum(c * Re(diag(C)))^2 / sum(outer(c, c) * Mod(C)^2)
}

test_that("the degrees of freedom are Satterthwaite's from the coefficients' exact covariance", {
  n <- 512
  set.seed(5)
  for (alpha in c(0, 0.7)) {
    w <- cwt_morlet(rnorm(n), octaves = 4, voices = 4)
    g <- attr(w, "talvo")
    R <- oracle_ar1_covariance(n, alpha)
    gs <- global_spectrum(w, lag1 = alpha, outside_cone = TRUE)
    tc <- global_spectrum(w, lag1 = alpha, outside_cone = TRUE, dof = "tc")
    keep <- coi_mask(w)
    # Time averages over the rows outside the cone, at a period of two
    # samples (the band cut by the Nyquist frequency: half of eq. 23's),
    # three samples and longer.
    for (j in c(1, 3, 5, 9, 13)) {
      rows <- which(keep[, j]) - 1
      want <- oracle_dof(oracle_rows(n, g$nfft, 1, 6, g$period[j], rows), R)
      label <- sprintf("alpha %.1f, period %.3g", alpha, g$period[j])
      expect_equal(gs$dof[j], want, tolerance = 0.01, label = label)
    }
    expect_gt(tc$dof[1] / gs$dof[1], 1.8)
    # The scale average of the periods 4 to 32 at the middle time.
    sel <- g$period >= 4 & g$period <= 32
    M <- t(vapply(g$period[sel], function(s)
      oracle_rows(n, g$nfft, 1, 6, s, n / 2)[1, ], complex(n)))
    want <- oracle_dof(M, R, 1 / g$period[sel])
    expect_equal(scale_average(w, c(4, 32), lag1 = alpha)$dof, want,
                 tolerance = 0.005, label = paste("band, alpha", alpha))
  }
})

test_that("the global spectrum and the scale average print, summarise and give their long form", {
  set.seed(6)
  t <- 1:1024
  x <- ts(sin(2 * pi * t / 50) * (t > 400) + rnorm(1024), frequency = 4)
  w <- cwt_morlet(x, voices = 6)
  gs <- global_spectrum(w, outside_cone = TRUE)
  d <- as.data.frame(gs)
  expect_identical(class(d), "data.frame")
  expect_equal(d$power, gs$power)
  peaks <- summary(gs)
  expect_equal(peaks$period[1], 12.5, tolerance = 0.03)  # 50 samples / 4
  expect_true(peaks$significant[1])
  expect_output(print(gs), "periods above the level")
  b <- scale_average(w, periods = c(10, 16))
  db <- as.data.frame(b)
  expect_named(db, c("time", "power", "threshold", "significant",
                     "outside_cone"))
  expect_identical(db$significant, as.numeric(b$power) > b$threshold)
  expect_identical(db$outside_cone, cone_of_influence(w) >= b$band[2])
  sb <- summary(b)
  # The sinusoid comes in at t = 400 (time 99.75): the first run above
  # the level outside the cone starts near it, not before.
  expect_gt(min(sb$runs$from), 90)
  expect_equal(sb$above, mean(db$significant[db$outside_cone]))
  expect_output(print(sb), "of the time above the level")
  # The print's share counts only the time outside the cone, as the
  # summary does: inside it the padding, not the series, sets the power.
  expect_output(print(b), sprintf(
    "%.1f%% of the time outside the cone of influence above it",
    100 * mean(db$significant[db$outside_cone])), fixed = TRUE)
})

test_that("the power axis has at least two labels over any span of power", {
  # Power that spans less than a decade (white noise's global spectrum)
  # had one decade's label, or none.
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  graphics::plot.new()
  cases <- list(
    list(pr = log10(c(0.55, 2.4)), want = NULL),
    list(pr = log10(c(2.1e-9, 1.3e-7)), want = log10(c(5e-9, 1e-8, 2e-8, 5e-8, 1e-7))),
    list(pr = log10(c(1.2, 1.9)), want = NULL),
    list(pr = c(1.3, 4.6), want = 2:4))
  for (case in cases) {
    graphics::plot.window(xlim = c(0, 1), ylim = case$pr)
    at <- talvo:::power_axis(2, case$pr)
    expect_gte(length(at), 2)
    expect_true(all(at >= case$pr[1] - 1e-12 & at <= case$pr[2] + 1e-12))
    if (!is.null(case$want)) expect_equal(at, case$want)
  }
  set.seed(1)
  gs <- global_spectrum(cwt_morlet(rnorm(512)))
  expect_silent(plot(gs))
})

test_that("the sample variance's cumulants and its covariance with the average are the exact ones", {
  # Oracle: the eigenvalues of H R H (LAPACK), whose power sums are the
  # cumulants of x' H x; and the covariance from the coefficients' rows
  # (base R's fft): Cov(A, s^2) = 2 / (m (n - 1)) sum_t sum_s |(M H R
  # H)_ts|^2 over the m rows averaged.
  for (case in list(list(n = 7, alpha = 0.9), list(n = 60, alpha = -0.4),
                    list(n = 256, alpha = 0), list(n = 256, alpha = 0.7))) {
    n <- case$n
    H <- diag(n) - 1 / n
    mu <- eigen(H %*% oracle_ar1_covariance(n, case$alpha) %*% H,
                symmetric = TRUE, only.values = TRUE)$values
    got <- talvo:::ar1_variance_cumulants(n, case$alpha)
    want <- c(sum(mu) / (n - 1), 2 * sum(mu^2) / (n - 1)^2,
              8 * sum(mu^3) / (n - 1)^3)
    expect_equal(unname(unlist(got)), want, tolerance = 1e-10,
                 label = paste("n", n, "alpha", case$alpha))
  }
  n <- 256
  set.seed(8)
  w <- cwt_morlet(rnorm(n), octaves = 4, voices = 2)
  g <- attr(w, "talvo")
  keep <- coi_mask(w)
  H <- diag(n) - 1 / n
  for (alpha in c(0, 0.7)) {
    R <- H %*% oracle_ar1_covariance(n, alpha) %*% H
    cov <- 2 / (n - 1) * talvo:::band_moment(g, alpha, 2)
    for (j in c(1, 3, 5, 7)) {
      rows <- which(keep[, j]) - 1
      M <- oracle_rows(n, g$nfft, 1, 6, g$period[j], rows) %*% R
      want <- 2 / (length(rows) * (n - 1)) * sum(Mod(M)^2)
      expect_equal(cov[j], want, tolerance = 0.02,
                   label = sprintf("alpha %.1f, period %.3g", alpha, g$period[j]))
    }
  }
})

test_that("each row's expected power, ends and centring included, is the exact one", {
  # Oracle: the diagonal of M H R H M^H from the coefficients' rows (base
  # R's fft); at a period of two samples, where red noise's step to the
  # padding doubles the end rows' power, at eight and at 64, where the
  # wavelet reaches past both ends from every row.
  n <- 200
  set.seed(1)
  w <- cwt_morlet(rnorm(n), octaves = 5, voices = 1)
  g <- attr(w, "talvo")
  H <- diag(n) - 1 / n
  for (alpha in c(0, 0.7, 0.95)) {
    R <- H %*% oracle_ar1_covariance(n, alpha) %*% H
    power_at <- talvo:::row_power(g, alpha)
    background <- talvo:::background_power(g, alpha)
    for (j in c(1, 3, 6)) {
      M <- oracle_rows(n, g$nfft, 1, 6, g$period[j], 0:(n - 1))
      want <- Re(rowSums((M %*% R) * Conj(M))) / background[j]
      expect_equal(power_at(g$period[j]), want, tolerance = 1e-7,
                   label = sprintf("alpha %.2f, period %g", alpha, g$period[j]))
    }
  }
})

# Per band of periods, the share of the global spectrum's scales above its
# 95% level outside the cone, over `count` series, for the default test
# and for the chi-square of the known variance it replaced.
ratio_exceedance <- function(alpha, n, count, seed, lag1 = alpha, ...) {
  set.seed(seed)
  now <- NULL
  before <- NULL
  for (k in seq_len(count)) {
    w <- cwt_morlet(if (alpha == 0) rnorm(n) else ar1(n, alpha), ...)
    gs <- global_spectrum(w, lag1 = lag1, outside_cone = TRUE)
    now <- rbind(now, gs$power > gs$threshold)
    before <- rbind(before, gs$power > gs$expected * qchisq(0.95, gs$dof) / gs$dof)
  }
  short <- gs$period < 3
  list(now = c(mean(now[, short]), mean(now[, !short])),
       before = c(mean(before[, short]), mean(before[, !short])))
}

test_that("the global spectrum's test holds its level on the series' own variance", {
  # Periods 2-3 and 3-8. The chi-square of a known variance flagged 11%
  # and 9.5% of red noise of lag-1 0.7 (1000 points) and 30% and 24% at
  # lag-1 0.9 (256 points), 2% and 3% of white noise, where the sample
  # variance moves with the short periods' power.
  for (case in list(list(alpha = 0.7, n = 1000, count = 150, low = 0.08),
                    list(alpha = 0.9, n = 256, count = 200, low = 0.15),
                    list(alpha = 0, n = 1000, count = 150, high = 0.035))) {
    r <- ratio_exceedance(case$alpha, case$n, case$count, seed = 21,
                          octaves = 2, voices = 4)
    label <- sprintf("alpha %.1f, n %d: %s (before %s)", case$alpha, case$n,
                     paste(round(100 * r$now, 2), collapse = " "),
                     paste(round(100 * r$before, 2), collapse = " "))
    expect_true(all(abs(r$now - 0.05) < 0.015), label = label)
    if (!is.null(case$low)) expect_gt(r$before[1], case$low, label = label)
    if (!is.null(case$high)) expect_lt(r$before[1], case$high, label = label)
  }
})

test_that("Torrence and Compo's degrees of freedom keep their chi-square threshold", {
  set.seed(9)
  w <- cwt_morlet(ar1(512, 0.5), octaves = 4, voices = 4)
  tc <- global_spectrum(w, dof = "tc")
  expect_equal(tc$threshold, tc$expected * qchisq(0.95, tc$dof) / tc$dof)
  b <- scale_average(w, c(4, 16), dof = "tc")
  expect_equal(b$threshold, b$expected * qchisq(0.95, b$dof) / b$dof)
})

test_that("the scale average's test holds its level on the series' own variance", {
  # A band of few scales at the shortest periods of red noise: the
  # variance's scatter adds to the band's (the chi-square of a known
  # variance: 8.4% on these series).
  set.seed(14)
  rate <- vapply(1:60, function(k) {
    w <- cwt_morlet(ar1(512, 0.9), octaves = 2, voices = 4)
    b <- scale_average(w, c(2, 4), lag1 = 0.9)
    free <- b$cone >= b$band[2]
    c(mean(b$power[free] > b$threshold),
      mean(b$power[free] > b$expected * qchisq(0.95, b$dof) / b$dof))
  }, numeric(2))
  expect_equal(mean(rate[1, ]), 0.05, tolerance = 0.012, scale = 1)
  expect_gt(mean(rate[2, ]), 0.075)
})

test_that("the Monte-Carlo test is a bootstrap of the whole test: its level holds with both parameters estimated", {
  set.seed(5)
  w <- cwt_morlet(ar1(256, 0.7), octaves = 2, voices = 2)
  set.seed(1)
  a <- global_spectrum(w, method = "montecarlo", nsim = 30)
  set.seed(1)
  expect_identical(global_spectrum(w, method = "montecarlo", nsim = 30)$threshold,
                   a$threshold)
  expect_identical(attr(a, "nsim"), 30L)
  expect_equal(a[c("period", "power", "expected", "dof", "n")],
               global_spectrum(w)[c("period", "power", "expected", "dof", "n")])
  # 256 points of lag-1 0.9, periods 2 to 8: the analytic test with both
  # parameters estimated is off there (the variance's and the lag-1's
  # biases), the bootstrap is not.
  set.seed(17)
  hits <- vapply(1:80, function(k) {
    w <- cwt_morlet(ar1(256, 0.9), octaves = 2, voices = 2)
    m <- global_spectrum(w, outside_cone = TRUE, method = "montecarlo",
                         nsim = 39, progress = FALSE)
    b <- scale_average(w, c(2, 8), method = "montecarlo", nsim = 39,
                       progress = FALSE)
    free <- b$cone >= b$band[2]
    c(mean(m$power > m$threshold), mean(b$power[free] > b$threshold))
  }, numeric(2))
  expect_equal(rowMeans(hits), c(0.05, 0.05), tolerance = 0.02, scale = 1)
  # Fourier surrogates need the series the transform was made of.
  bare <- w
  attr(bare, "talvo")$series <- NULL
  expect_error(global_spectrum(bare, method = "montecarlo", nsim = 2,
                               surrogates = "fourier"), "`w`")
  expect_error(scale_average(bare, c(2, 8), method = "montecarlo", nsim = 2,
                             surrogates = "fourier"), "`w`")
})
