test_that(".C cwtmorlet matches the base-R fft transform, time-major", {
  cases <- list(
    list(n = 4, octaves = 2, voices = 1, dt = 1, smin = 2, omega0 = 6, power = 1),
    list(n = 9, octaves = 0, voices = 3, dt = 0.5, smin = 1, omega0 = 6, power = 0),
    list(n = 50, octaves = 3, voices = 4, dt = 2, smin = 4, omega0 = 5, power = 2),
    list(n = 128, octaves = 5, voices = 2, dt = 1, smin = 2, omega0 = 8, power = -1)
  )
  for (k in seq_along(cases)) {
    p <- cases[[k]]
    set.seed(k)
    x <- rnorm(p$n)
    got <- call_cwtmorlet(x, p$dt, p$smin, p$octaves, p$voices, p$omega0, p$power)
    want <- oracle_cwt(x, p$dt, p$smin, p$octaves, p$voices, p$omega0, p$power)
    a <- oracle_grid(p$smin, p$octaves, p$voices) * p$omega0 / (2 * pi)
    bound <- sqrt(sum(x^2)) * sqrt(max(a^p$power) * 2 * pi / p$dt)
    expect_lt(max(Mod(got - want)), 1e-12 * bound, label = paste("case", k))
  }
})

test_that("cwt_morlet gives the .C route's numbers bit for bit", {
  # The compiled entry writes R's column-major matrix directly; the .C
  # route wrote time-major arrays that R transposed. Same engine, same
  # arithmetic per element. n = 1 and 2 (all zero), 3, powers of two, one
  # past a power of two, the four-step FFT's lengths; J = 1 and J > 8 (more
  # than one block of the time-major layouts); every power.
  cases <- expand.grid(n = c(1, 2, 3, 64, 65, 1000, 8192),
                       octaves = c(0, 3), power = -3:3)
  for (k in seq_len(nrow(cases))) {
    p <- cases[k, ]
    set.seed(k)
    x <- rnorm(p$n)
    # (The mean kept, as the .C route kept it.)
    w <- cwt_morlet(x, dt = 0.5, smin = 1, octaves = p$octaves, voices = 4,
                    power = p$power, demean = FALSE, pad = FALSE)
    want <- call_cwtmorlet(x, 0.5, 1, p$octaves, 4, 6, p$power)
    expect_identical(as.vector(w), as.vector(want),
                     label = sprintf("n %d, octaves %d, power %d",
                                     p$n, p$octaves, p$power))
  }
})

test_that("cwt_morlet gives one row per time point and one column per scale", {
  set.seed(3)
  x <- rnorm(100)
  w <- cwt_morlet(x, dt = 0.5, smin = 1, octaves = 3, voices = 4, power = 0)
  expect_s3_class(w, "talvo_cwt")
  expect_equal(dim(w), c(100, 13))
  expect_equal(cwt_periods(w), oracle_grid(1, 3, 4), tolerance = 1e-14)
  expect_equal(cwt_times(w), (0:99) * 0.5)
  # The series' mean is removed first.
  expect_equal(unname(unclass(w)[, ]),
               oracle_cwt(x - mean(x), 0.5, 1, 3, 4, 6, 0, pad = TRUE),
               tolerance = 1e-12, ignore_attr = TRUE)
  expect_output(print(w), "100 time points x 13 scales")
})

test_that("a ts brings its sampling interval and start", {
  x <- ts(sin(2 * pi * (1:240) / 12), start = c(1990, 1), frequency = 12)
  w <- cwt_morlet(x)
  expect_equal(attr(w, "talvo")$dt, 1 / 12)
  expect_equal(cwt_periods(w)[1], 2 / 12)
  expect_equal(cwt_times(w)[1], 1990)
  # The default reaches about a third of the 20 years: 2/12 * 2^5 = 5.3.
  expect_equal(attr(w, "talvo")$octaves, 5L)
  expect_true(max(cwt_periods(w)) <= 20 / 3)
})

test_that("power 0 keeps a unit sinusoid's magnitude equal across periods", {
  t <- 0:4095
  peak <- sapply(c(8, 32, 128), function(period) {
    w <- cwt_morlet(sin(2 * pi * t / period), smin = period, octaves = 0,
                    power = 0)
    mean(Mod(w[1000:3000, 1]))
  })
  # pi^(-1/4) * sqrt(2 pi) / 2: the peak of the spectrum, half the sinusoid.
  expect_equal(peak, rep(pi^-0.25 * sqrt(2 * pi) / 2, 3), tolerance = 2e-3)
})

test_that("the mean, or a straight line, is removed first and recorded", {
  set.seed(6)
  k <- 0:511
  x <- 50 + 0.2 * k + sin(2 * pi * k / 16)
  demeaned <- cwt_morlet(x, octaves = 4)
  kept <- cwt_morlet(x, octaves = 4, demean = FALSE)
  line <- cwt_morlet(x, octaves = 4, detrend = TRUE)
  want <- function(y) oracle_cwt(y, 1, 2, 4, 12, 6, 1, pad = TRUE)
  expect_equal(unname(unclass(demeaned)[, ]), want(x - mean(x)),
               tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(unname(unclass(kept)[, ]), want(x), tolerance = 1e-12,
               ignore_attr = TRUE)
  fit <- lm(x ~ k)
  expect_equal(unname(unclass(line)[, ]), want(unname(residuals(fit))),
               tolerance = 1e-10, ignore_attr = TRUE)
  g <- attr(line, "talvo")
  expect_equal(c(g$offset, g$slope), unname(coef(fit)))
  expect_equal(attr(demeaned, "talvo")[c("offset", "slope")],
               list(offset = mean(x), slope = 0))
  expect_equal(attr(kept, "talvo")[c("offset", "slope")],
               list(offset = 0, slope = 0))
  # The series each carries is the one it transformed: less its mean to
  # the last bit, untouched, less the fitted line.
  expect_identical(attr(demeaned, "talvo")$series, x - mean(x))
  expect_identical(attr(kept, "talvo")$series, x)
  expect_equal(g$series, unname(residuals(fit)), tolerance = 1e-12)
  expect_equal(g$variance, sum(residuals(fit)^2) / 511)
  expect_equal(g$lag1, lag1_coefficient(residuals(fit)))
})

test_that("a series with a mean peaks at its own period, not at the top of the grid", {
  # nottem: monthly temperatures about a mean of 49 degrees F, a yearly
  # cycle; with its mean the zero padding's steps win (on the shortest
  # padding), or at least fill the longest periods a hundredfold.
  w <- cwt_morlet(datasets::nottem)
  peak <- function(w) cwt_periods(w)[which.max(colMeans(Mod(unclass(w))^2))]
  expect_equal(peak(w), 1, tolerance = 0.03)
  expect_gt(peak(cwt_morlet(datasets::nottem, demean = FALSE, pad = FALSE)), 3)
  top <- function(w) mean(Mod(unclass(w)[, ncol(w)])^2)
  expect_gt(top(cwt_morlet(datasets::nottem, demean = FALSE)), 100 * top(w))
})

test_that("at power 0 a unit sinusoid's magnitude is sqrt(2 pi / dt) pi^(-1/4) / 2", {
  for (dt in c(1, 0.1, 4)) {
    t <- (0:4095) * dt
    w <- cwt_morlet(sin(2 * pi * t / (16 * dt)), dt = dt, smin = 16 * dt,
                    octaves = 0, power = 0)
    expect_equal(mean(Mod(w[1000:3000, 1])), sqrt(2 * pi / dt) * pi^-0.25 / 2,
                 tolerance = 1e-3, label = paste("dt", dt))
  }
  expect_equal(sqrt(2 * pi / 0.1) * pi^-0.25 / 2, 2.98, tolerance = 2e-3)
})

test_that("the help page links the functions it names and marks code", {
  # Written in roxygen's markdown: [morlet_scales()] must come out as a
  # link and `power = 1` as code, not as the raw brackets and backticks.
  html <- tempfile(fileext = ".html")
  on.exit(unlink(html))
  rd <- tools::Rd_db("talvo")[["cwt_morlet.Rd"]]
  tools::Rd2HTML(rd, out = html, package = "talvo",
                 Links = tools::findHTMLlinks())
  page <- paste(readLines(html), collapse = "\n")
  expect_match(page, '<a href="[^"]*morlet_scales\\.html">morlet_scales\\(\\)</a>')
  expect_match(page, "<code>power = 1</code>", fixed = TRUE)
  expect_false(grepl("[morlet_scales()]", page, fixed = TRUE))
  expect_false(grepl("`", page, fixed = TRUE))
})

test_that("a regular zoo or xts series brings its time base, as as.ts() gives it", {
  skip_if_not_installed("zoo")
  x <- sin(2 * pi * (1:200) / 9)
  quarterly <- ts(x, start = c(2000, 2), frequency = 4)
  w <- cwt_morlet(zoo::zooreg(x, start = c(2000, 2), frequency = 4),
                  octaves = 4)
  expect_equal(attr(w, "talvo")$dt, 0.25)
  expect_equal(cwt_times(w)[1:2], c(2000.25, 2000.5))
  expect_identical(unclass(w), unclass(cwt_morlet(quarterly, octaves = 4)))
  expect_equal(tsp(reconstruct(w)), tsp(quarterly))
  # A daily series on a Date index: one day apart, times in days.
  daily <- zoo::zoo(x, as.Date("2020-01-01") + 0:199)
  wd <- cwt_morlet(daily, octaves = 3)
  expect_equal(attr(wd, "talvo")$dt, 1)
  expect_equal(cwt_times(wd)[1], as.numeric(as.Date("2020-01-01")))
  skip_if_not_installed("xts")
  expect_identical(unclass(cwt_morlet(xts::as.xts(quarterly), octaves = 4)),
                   unclass(w))
})

test_that("what a user may not mean is said: a constant series, periods beyond Nyquist or the series", {
  expect_warning(cwt_morlet(rep(5, 100), octaves = 3), "constant")
  expect_warning(cwt_morlet(sin(1:100), smin = 1, octaves = 3), "Nyquist")
  expect_warning(cwt_morlet(sin(1:100), dt = 0.5, smin = 1, octaves = 3), NA)
  # The smallest period beyond the duration: nothing is outside the cone.
  expect_warning(w <- cwt_morlet(sin(1:200), smin = 1e6), "duration \\(n \\* dt = 200\\)")
  expect_false(any(coi_mask(w)))
  expect_warning(cwt_morlet(sin(1:200), dt = 0.01, smin = 1.99), NA)
  # A constant series kept whole has no background: nothing is significant.
  expect_warning(w <- cwt_morlet(rep(5, 100), octaves = 3, demean = FALSE),
                 "constant")
  s <- summary(w)
  expect_false(any(s$peaks$significant))
})

test_that("arithmetic on a transform is no transform", {
  w <- cwt_morlet(sin(1:128), octaves = 3)
  for (bad in list(Mod(w), Mod(w)^2, t(w), Re(w))) {
    expect_error(reconstruct(bad), "`w` must be a transform")
    expect_error(significance(bad), "`w` must be a transform")
  }
})

test_that("pad = TRUE pads three dilations of the largest scale beyond the end, and a power-of-two n's ends do not meet", {
  # A burst in the last eighth of a series of power-of-two length: on its
  # own circle (pad = FALSE) the largest wavelets at the first time points
  # see it across the wrap; padded, they see the zeros beyond the end, at
  # the weight of the envelope exp(-4.5) at most.
  for (p in list(list(n = 256, omega0 = 6), list(n = 1024, omega0 = 6),
                 list(n = 1024, omega0 = 12))) {
    t <- seq_len(p$n)
    x <- ifelse(t > 7 * p$n / 8, sin(2 * pi * t / 16), 0)
    padded <- cwt_morlet(x, omega0 = p$omega0, demean = FALSE)
    circle <- cwt_morlet(x, omega0 = p$omega0, demean = FALSE, pad = FALSE)
    g <- attr(padded, "talvo")
    expect_identical(g$nfft, as.integer(oracle_padded_nfft(
      p$n, 1, max(g$period), p$omega0)))
    expect_identical(attr(circle, "talvo")$nfft, as.integer(p$n))
    # The first 16 time points against the series' largest coefficient.
    head <- function(w) max(Mod(unclass(w)[1:16, ])) / max(Mod(unclass(w)))
    label <- sprintf("n %d, omega0 %d", p$n, p$omega0)
    expect_lt(head(padded), 0.01, label = label)
    expect_gt(head(circle), 0.1, label = label)
    expect_equal(unname(unclass(padded)[, ]),
                 oracle_cwt(x, 1, 2, g$octaves, 12, p$omega0, 1, pad = TRUE),
                 tolerance = 1e-12, ignore_attr = TRUE)
  }
  expect_error(cwt_morlet(1:10, pad = NA), "`pad` must be TRUE or FALSE")
})

test_that("no analysis depends on the unit in which time is written", {
  # The same samples with the sampling interval written as c (1e-300 to
  # 1e300) and every period c times as long: whatever is in the units of
  # the series (coefficients, power, thresholds, coherence, phases, degrees
  # of freedom, the reconstruction) is the same as at c = 1, whatever is in
  # the unit of time (periods, times, the cone) is c times it, and the raw
  # inverse, whose second transform (power 0, its factor sqrt(2 pi / dt))
  # and weights s^(-1/2) each bring c^(-1/2), 1 / c times it; all within
  # 1e-12 relative.
  set.seed(21)
  n <- 256
  t <- 1:n
  x <- as.numeric(arima.sim(list(ar = 0.6), n)) + sin(2 * pi * t / 16)
  y <- as.numeric(arima.sim(list(ar = 0.4), n)) + sin(2 * pi * t / 16 + 1)
  analyses <- function(c) {
    w <- cwt_morlet(x, dt = c, octaves = 5, voices = 4)
    set.seed(3)
    mc <- significance(w, method = "montecarlo", nsim = 20)
    set.seed(4)
    wc <- coherence(x, y, dt = c, octaves = 5, voices = 4, nsim = 5,
                    progress = FALSE)
    xw <- cross_wavelet(x, y, dt = c, octaves = 5, voices = 4)
    gs <- global_spectrum(w, outside_cone = TRUE)
    sa <- scale_average(w, periods = c(8, 32) * c)
    list(
      same = list(
        coefficients = unclass(w)[, ], chisq = significance(w)$threshold,
        montecarlo = mc$threshold, coherence = wc$coherence,
        coherence_phase = exp(1i * wc$phase),
        coherence_threshold = wc$threshold, cross = xw$cross,
        cross_threshold = xw$threshold, global = gs$power,
        global_threshold = gs$threshold, global_dof = gs$dof,
        band = sa$power, band_threshold = sa$threshold, band_dof = sa$dof,
        reconstruction = reconstruct(w),
        band_reconstruction = reconstruct(w, periods = c(8, 32) * c)),
      per_time = list(inverse = invmorlet(w)),
      time = list(periods = cwt_periods(w), times = cwt_times(w),
                  cone = cone_of_influence(w), global_period = gs$period,
                  band_periods = sa$band))
  }
  unit <- analyses(1)
  for (c in 10^c(-300, -150, 150, 300)) {
    got <- analyses(c)
    for (part in c("same", "time", "per_time")) {
      for (k in names(unit[[part]])) {
        want <- unit[[part]][[k]] * switch(part, same = 1, time = c,
                                           per_time = 1 / c)
        have <- got[[part]][[k]]
        ok <- all(is.finite(have)) &&
          max(Mod(have - want)) <= 1e-12 * max(Mod(want))
        expect_true(ok, label = sprintf("%s at dt = %g", k, c))
      }
    }
  }
})
