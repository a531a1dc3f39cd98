# The weighted wavelet Z-transform of uneven series: its values against a
# weighted least-squares fit of base R (lm.wfit), the known answers of a
# sinusoid on even and on random times, NA points, the red-noise and
# white-noise tests calibrated by simulation, the persistence time, and
# the result's methods.

# AR(1) noise of unit variance and persistence time p on the times t.
uneven_red <- function(t, p) {
  x <- numeric(length(t))
  x[1] <- rnorm(1)
  for (i in seq_along(t)[-1]) {
    phi <- if (p > 0) exp(-(t[i] - t[i - 1]) / p) else 0
    x[i] <- phi * x[i - 1] + sqrt(1 - phi^2) * rnorm(1)
  }
  x
}

# Foster's statistics at one period and shift from lm.wfit: the weighted
# fit of 1, cos and sin, the weighted variances of the data and of the
# fitted curve, and N_eff.
wfit_oracle <- function(t, x, period, tau, omega0) {
  om <- 2 * pi / period
  w <- exp(-om^2 / (2 * omega0^2) * (t - tau)^2)
  X <- cbind(1, cos(om * (t - tau)), sin(om * (t - tau)))
  f <- stats::lm.wfit(X, x, w)
  y <- drop(X %*% f$coefficients)
  wm <- function(v) sum(w * v) / sum(w)
  vx <- wm(x^2) - wm(x)^2
  vy <- wm(y^2) - wm(y)^2
  neff <- sum(w)^2 / sum(w^2)
  b <- f$coefficients
  list(wwz = (neff - 3) * vy / (2 * (vx - vy)), amplitude = sqrt(b[2]^2 + b[3]^2),
       phase = atan2(-b[3], b[2]), N_eff = neff)
}

test_that("the WWZ, amplitude, phase and N_eff are those of a weighted least-squares fit", {
  set.seed(1)
  t <- cumsum(rgamma(120, 2, 2))
  x <- cos(2 * pi * t / 9 + 1) + rnorm(120, sd = 0.5)
  # Given out of order: wwz() sorts the points with their times.
  o <- sample(120)
  for (omega0 in c(6, 2 * pi)) {
    z <- wwz(x[o], t[o], smin = 2, octaves = 3, voices = 2, omega0 = omega0,
             demean = FALSE)
    for (j in seq_along(z$period)) {
      for (m in c(10, 60, 110)) {
        r <- wfit_oracle(t, x, z$period[j], z$time[m], omega0)
        expect_equal(unname(z$wwz[m, j]), unname(r$wwz), tolerance = 1e-9)
        expect_equal(unname(z$amplitude[m, j]), unname(r$amplitude), tolerance = 1e-9)
        expect_equal(unname(z$phase[m, j]), unname(r$phase), tolerance = 1e-9)
        expect_equal(unname(z$N_eff[m, j]), r$N_eff, tolerance = 1e-9)
      }
    }
  }
})

test_that("on an even series the WWA of a sinusoid is its amplitude, at the period cwt_morlet() finds", {
  t <- 1:1024
  # Periods of the grid (from 2, 12 voices): 16 and 2^(1 + 52 / 12), 40.3;
  # the fit's model then holds the sinusoid exactly.
  for (period in c(16, 2^(1 + 52 / 12))) {
    x <- 3 * cos(2 * pi * t / period + 0.4)
    z <- wwz(x, voices = 12)
    w <- cwt_morlet(x, voices = 12, power = 0)
    inner <- z$outside_cone[, which.min(abs(z$period - period))]
    j <- which.min(abs(z$period - period))
    expect_equal(unname(z$amplitude[inner, j]), rep(3, sum(inner)), tolerance = 1e-9)
    # The time-averaged WWZ peaks at the column whose period is nearest the
    # sinusoid's, where the power-0 transform's modulus peaks.
    avg <- colMeans(ifelse(z$outside_cone, z$wwz, NA), na.rm = TRUE)
    expect_equal(unname(which.max(avg)), unname(which.max(colMeans(Mod(unclass(w))[300:700, ]))))
    expect_equal(z$period, cwt_periods(w))
    # The phase at each shift is that of the wave there, as the regular
    # transform's.
    expect_equal(unname(z$phase[inner, j]),
                 Arg(exp(1i * (2 * pi * z$time[inner] / period + 0.4))),
                 tolerance = 1e-9)
  }
})

test_that("a sinusoid at random times is found at its period, where a plain projection is moved off by the level", {
  set.seed(2)
  for (shape in c(2, 0.3)) {
    t <- cumsum(rgamma(300, shape, shape / 1.3))
    x <- 3 + cos(2 * pi * t / 20) + rnorm(300, sd = 0.3)
    z <- wwz(x, t, demean = FALSE)
    o <- z$outside_cone
    avg <- colMeans(ifelse(o, z$wwz, NA), na.rm = TRUE)
    amp <- colMeans(ifelse(o, z$amplitude, NA), na.rm = TRUE)
    step <- 2^(1 / 12)
    expect_lt(abs(log(z$period[which.max(avg)] / 20)), log(step))
    expect_lt(abs(log(z$period[which.max(amp)] / 20)), log(step))
    expect_equal(max(amp), 1, tolerance = 0.05)
    # The projection on the wavelet, sum w x exp(-i omega (t - tau)) / sum
    # w, averaged in power over the same shifts: on uneven times the waves
    # are not orthogonal to the level under the weights, and its peak moves.
    proj <- vapply(seq_along(z$period), function(j) {
      om <- 2 * pi / z$period[j]
      k <- z$grid$c * om^2
      mean(vapply(z$time[o[, j]], function(tau) {
        w <- exp(-k * (t - tau)^2)
        Mod(sum(w * x * exp(-1i * om * (t - tau))) / sum(w))^2
      }, 0))
    }, 0)
    expect_gt(abs(log(z$period[which.max(proj)] / 20)), 3 * log(step))
  }
})

test_that("the NA points of a regular ts give the WWZ of the other points at their times", {
  set.seed(3)
  x <- ts(sin(2 * pi * (1:240) / 30) + rnorm(240), start = 1990, frequency = 12)
  gone <- sort(sample(240, 60))
  y <- x
  y[gone] <- NA
  z <- wwz(y)
  ref <- wwz(as.numeric(x)[-gone], as.numeric(time(x))[-gone])
  expect_identical(z$wwz, ref$wwz)
  expect_identical(z$coef, ref$coef)
  expect_identical(z$outside_cone, ref$outside_cone)
  expect_equal(z$grid$missing, 60)
  expect_equal(z$grid$labels, c("year", "period (years)"))
})

test_that("an irregular zoo series is taken at its own times", {
  skip_if_not_installed("zoo")
  set.seed(4)
  t <- cumsum(rexp(100)) + 3
  x <- cos(t)
  z1 <- wwz(zoo::zoo(x, t), octaves = 2)
  z2 <- wwz(x, t, octaves = 2)
  expect_identical(z1$wwz, z2$wwz)
})

test_that("the defaults follow the sampling, and a gap shows as a cone of its own", {
  set.seed(5)
  t <- c(cumsum(rexp(200, 2)), 200 + cumsum(rexp(200, 2)))
  z <- wwz(rnorm(400), t)
  expect_equal(z$grid$smin, 2 * median(diff(t)))
  expect_equal(length(z$time), 400)
  span <- diff(range(t))
  expect_true(max(z$period) <= span / 3 && max(z$period) > span / 6)
  # Shifts in the middle of the gap are inside the cone at short periods,
  # outside it at the longest periods the gap leaves whole.
  mid <- which.min(abs(z$time - mean(c(max(t[1:200]), min(t[201:400])))))
  expect_false(any(z$outside_cone[mid, z$period < 20]))
  # At the record's ends, within an e-folding time of each end.
  a <- z$grid$omega0 * z$period / (2 * pi)
  near <- outer(z$time - min(t), sqrt(2) * a, `<`)
  expect_false(any(z$outside_cone[near]))
})

test_that("wwz() refuses bad points and arguments by name", {
  t <- c(1, 2, 2, 4, 5, 6)
  expect_error(wwz(1:6, t), "`time` must be free of duplicates")
  expect_error(wwz(1:6, c(1:5, Inf)), "`time` must be free of NA")
  expect_error(wwz(c(1:5, Inf), 1:6), "`x` must be free of NaN and Inf")
  expect_error(wwz(1:6, 1:5), "`time` must be a numeric vector of the length")
  expect_error(wwz(c(1, NA, NA, NA, 5, 6), 1:6), "at least 5 points")
  expect_error(wwz(rnorm(20), tau = c(1, NA)), "`tau`")
  expect_error(wwz(rnorm(20), omega0 = -1), "`omega0`")
  expect_error(wwz(rnorm(20), voices = 0), "`voices`")
  expect_error(wwz(ts(1:20), time = 1:20), "`x` must be a plain numeric vector when `time` is given")
  z <- wwz(rnorm(50))
  expect_error(significance(z, lag1 = 0.5), "`lag1` must be NULL")
  expect_error(significance(z, method = "chisq"), "`method`")
  expect_error(significance(z, persistence = -1, nsim = 2), "`persistence`")
})

test_that("cwt_morlet() refuses NA and irregular indexes with the count, naming wwz()", {
  expect_error(cwt_morlet(c(1, NA, 3:40)), "misses 1 of its 40 points.*wwz\\(\\)")
  skip_if_not_installed("zoo")
  expect_error(cwt_morlet(zoo::zoo(sin(1:64), cumsum(1 + (1:64 %% 3)))),
               "spacings run from 1 to 3.*wwz\\(\\)")
})

# Exceedances of a 95% level outside the cone, pooled and per band of
# periods, over `count` series; the standard error from the spread of
# the series' own shares (their coefficients are correlated within a
# series, not between series).
exceedances <- function(count, draw, level_of) {
  shares <- NULL
  for (k in seq_len(count)) {
    z <- draw()
    th <- level_of(z)
    above <- z$outside_cone & !is.na(th) & z$wwz > th
    band <- cut(seq_along(z$period), 3, labels = FALSE)
    shares <- rbind(shares, c(
      pooled = sum(above) / sum(z$outside_cone),
      vapply(1:3, function(b) sum(above[, band == b]) /
               sum(z$outside_cone[, band == b]), 0)))
  }
  list(rate = colMeans(shares), se = apply(shares, 2, sd) / sqrt(count))
}

test_that("the red-noise level is exceeded 5% of the time on uneven AR(1) noise, pooled and per band", {
  set.seed(6)
  # Gamma spacings, and a mixture of short spacings with gaps.
  times <- list(cumsum(rgamma(250, 2, 2)),
                cumsum(ifelse(runif(250) < 0.05, 8, rexp(250, 2))))
  for (t in times) {
    for (p in c(0.8, 4)) {
      # The level from one run of 300 surrogates of the known persistence,
      # checked on 30 fresh series on the same times.
      s <- significance(wwz(uneven_red(t, p), t, voices = 4), nsim = 300,
                        persistence = p)
      e <- exceedances(30, function() wwz(uneven_red(t, p), t, voices = 4),
                       function(z) s$test$threshold)
      expect_true(all(abs(e$rate - 0.05) < 3 * e$se + 0.005),
                  label = sprintf("p %g: rates %s", p,
                                  paste(round(e$rate, 4), collapse = " ")))
    }
  }
})

test_that("with the persistence estimated, each series' own test flags 5% pooled", {
  set.seed(7)
  t <- cumsum(rgamma(250, 2, 2))
  e <- exceedances(16, function() {
    significance(wwz(uneven_red(t, 2), t, voices = 4), nsim = 100)
  }, function(z) z$test$threshold)
  expect_lt(abs(e$rate[1] - 0.05), 3 * e$se[1] + 0.005)
})

test_that("Foster's F reference holds on white noise where windows hold many points, and is conservative where few", {
  set.seed(8)
  t <- cumsum(rgamma(300, 2, 2))
  e <- exceedances(30, function() significance(wwz(rnorm(300), t, voices = 4),
                                               method = "F"),
                   function(z) z$test$threshold)
  # The shortest band, N_eff of 7 to 15, is flagged 1.5-3%; the longer
  # ones near 5%. A Monte-Carlo test of white noise (persistence 0) is
  # calibrated everywhere (above); the F reference is kept for its
  # speed and as Foster's.
  expect_lt(e$rate[2], 0.05)
  expect_lt(abs(e$rate[4] - 0.05), 3 * e$se[4] + 0.01)
})

test_that("the persistence time is estimated without the bias of short series", {
  set.seed(9)
  t <- cumsum(rexp(200, 1))
  raw <- fixed <- numeric(40)
  for (k in 1:40) {
    x <- uneven_red(t, 3)
    raw[k] <- persistence_time(x, t, bias = "none")
    fixed[k] <- persistence_time(x, t, nboot = 50)
  }
  # Least squares alone is low by about a tenth here; the bootstrap's
  # correction brings the mean within its standard error of 3.
  expect_lt(mean(raw), 3)
  expect_lt(abs(mean(fixed) - 3), 3 * sd(fixed) / sqrt(40))
  expect_lt(abs(mean(fixed) - 3), abs(mean(raw) - 3))
  # White noise: 0, or near it.
  expect_lt(persistence_time(rnorm(300), cumsum(rexp(300)), nboot = 50), 0.3)
})

test_that("thinned monthly sunspots with a 20-year gap still show the 10.7-year cycle outside the cone", {
  set.seed(10)
  x <- datasets::sunspot.month
  tt <- as.numeric(time(x))
  keep <- sort(sample(length(x), round(0.3 * length(x))))
  keep <- keep[!(tt[keep] >= 1900 & tt[keep] < 1920)]
  z <- significance(wwz(as.numeric(x)[keep], tt[keep], voices = 6),
                    nsim = 60)
  j <- which.min(abs(z$period - 10.7))
  expect_lt(abs(z$period[j] - 10.7), 0.7)
  expect_gt(mean(z$test$significant[z$outside_cone[, j], j]), 0.7)
  gs <- global_spectrum(z)
  expect_equal(gs$period[which.max(gs$wwz)], z$period[j])
  expect_gt(gs$power[j], gs$threshold[j])
  # The gap is inside the cone at the cycle's own period and shorter.
  inside <- z$time > 1905 & z$time < 1915
  expect_false(any(z$outside_cone[inside, z$period < 5]))
})

test_that("a WWZ prints, summarises, plots and converts to a long form", {
  set.seed(11)
  t <- sort(runif(200, 0, 200))
  z <- wwz(sin(2 * pi * t / 15) + rnorm(200), t, voices = 4)
  expect_output(print(z), "200 points at uneven times")
  s <- significance(z, nsim = 20, persistence = 0)
  expect_output(print(s), "against red noise \\(persistence 0, 20 surrogates\\)")
  sm <- summary(s)
  expect_equal(sm$peaks$period[1], z$period[which.min(abs(z$period - 15))])
  expect_output(print(sm), "strongest peaks")
  d <- as.data.frame(s)
  expect_equal(nrow(d), length(z$time) * length(z$period))
  expect_equal(d$wwz[d$time == z$time[7] & d$period == z$period[3]], unname(z$wwz[7, 3]))
  expect_true(all(c("threshold", "significant", "outside_cone", "N_eff") %in% names(d)))
  f <- tempfile(fileext = ".png")
  grDevices::png(f)
  old <- graphics::par(no.readonly = TRUE)
  plot(s)
  plot(z, values = "amplitude", key = FALSE)
  expect_equal(graphics::par("mar"), old$mar)
  expect_equal(graphics::par("plt"), old$plt)
  grDevices::dev.off()
  unlink(f)
  gs <- global_spectrum(s)
  expect_s3_class(gs, "talvo_global_spectrum")
  expect_output(print(gs), "Time-averaged WWZ spectrum")
})
