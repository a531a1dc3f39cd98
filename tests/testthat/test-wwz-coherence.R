# The coherence of two series at uneven times: its known answers (a
# series with itself, a shared wave at a lag), its Monte-Carlo level
# calibrated on independent red noise, and its methods.

uneven_red_pair <- function(t, p) {
  x <- numeric(length(t))
  x[1] <- rnorm(1)
  for (i in seq_along(t)[-1]) {
    phi <- exp(-(t[i] - t[i - 1]) / p)
    x[i] <- phi * x[i - 1] + sqrt(1 - phi^2) * rnorm(1)
  }
  x
}

test_that("a series is coherent with itself and with a multiple of it, in phase", {
  set.seed(1)
  t <- cumsum(rgamma(150, 2, 2))
  x <- rnorm(150)
  r <- wwz_coherence(x, -3 * x, t, t, voices = 4, nsim = 0)
  ok <- !is.na(r$coherence)
  expect_gt(mean(ok), 0.9)
  expect_equal(unname(r$coherence[ok]), rep(1, sum(ok)), tolerance = 1e-9)
  expect_equal(abs(unname(r$phase[ok])), rep(pi, sum(ok)), tolerance = 1e-9)
})

test_that("a wave shared at a lag is coherent at its period, with the lag as its phase", {
  set.seed(2)
  tx <- sort(runif(300, 0, 300))
  ty <- sort(runif(220, 0, 300))
  x <- sin(2 * pi * tx / 20) + rnorm(300, sd = 0.5)
  y <- sin(2 * pi * ty / 20 - 1) + rnorm(220, sd = 0.5)
  r <- wwz_coherence(x, y, tx, ty, voices = 6, nsim = 40, progress = FALSE)
  s <- summary(r)
  j <- which.min(abs(r$period - 20))
  expect_gt(s$coherence[j], 0.85)
  expect_equal(s$significant[j], 1)
  # x leads y by one radian: the phase of x Conj(y).
  expect_lt(abs(s$phase[j] - 1), 0.2)
  # Away from the wave, at short periods, the noise is not coherent.
  expect_lt(mean(s$coherence[r$period < 4], na.rm = TRUE), 0.5)
})

test_that("the Monte-Carlo level is exceeded 5% of the time by independent red noise", {
  set.seed(3)
  tx <- cumsum(rgamma(150, 2, 2))
  ty <- cumsum(ifelse(runif(140) < 0.05, 6, rexp(140, 1.8)))
  ty <- ty[ty < max(tx)]
  ref <- wwz_coherence(uneven_red_pair(tx, 2), uneven_red_pair(ty, 1), tx, ty,
                       voices = 4, nsim = 200, persistence = c(2, 1),
                       progress = FALSE)
  shares <- vapply(1:24, function(k) {
    r <- wwz_coherence(uneven_red_pair(tx, 2), uneven_red_pair(ty, 1), tx, ty,
                       voices = 4, nsim = 0)
    above <- r$coherence > rep(ref$threshold, each = length(r$time))
    mean(above[r$outside_cone], na.rm = TRUE)
  }, 0)
  expect_lt(abs(mean(shares) - 0.05), 3 * sd(shares) / sqrt(24) + 0.01)
})

test_that("the coherence prints, summarises, converts and plots, its arguments checked by name", {
  set.seed(4)
  t <- sort(runif(120, 0, 120))
  r <- wwz_coherence(sin(t / 3) + rnorm(120), cos(t / 3) + rnorm(120), t, t,
                     voices = 3, nsim = 10, persistence = c(1, 1),
                     progress = FALSE)
  expect_output(print(r), "Wavelet coherence of two series at uneven times")
  expect_output(print(summary(r)), "per period outside both cones")
  d <- as.data.frame(r)
  expect_equal(nrow(d), length(r$time) * length(r$period))
  expect_equal(d$coherence[d$time == r$time[9] & d$period == r$period[2]],
               unname(r$coherence[9, 2]))
  f <- tempfile(fileext = ".png")
  grDevices::png(f)
  old <- graphics::par(no.readonly = TRUE)
  plot(r)
  expect_equal(graphics::par("mar"), old$mar)
  grDevices::dev.off()
  unlink(f)
  expect_error(wwz_coherence(1:10, 1:10, 1:10, 21:30), "`y` must be a series whose record overlaps")
  expect_error(wwz_coherence(rnorm(20), rnorm(20), nsim = -1), "`nsim`")
  expect_error(wwz_coherence(rnorm(20), c(1, 1, 1), time_y = c(1, 1, 2)), "`time_y`")
  expect_error(wwz_coherence(rnorm(20), rnorm(20), persistence = 1, nsim = 2),
               "`persistence`")
})
