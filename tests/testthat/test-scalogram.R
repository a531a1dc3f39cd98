test_that("the scalogram draws, for long and degenerate transforms", {
  f <- tempfile(fileext = ".png")
  on.exit(unlink(f))
  grDevices::png(f)
  x <- ts(sin(2 * pi * (1:300) / 24), frequency = 12)
  expect_invisible(scalogram(cwt_morlet(x)))
  expect_invisible(plot(cwt_morlet(x, octaves = 0)))
  expect_invisible(scalogram(cwt_morlet(1, octaves = 2)))
  grDevices::dev.off()
  expect_gt(file.size(f), 1000)
})

test_that("the binned power is the mean of Mod^2 per bin, in log10, for any magnitude", {
  set.seed(4)
  z <- matrix(complex(real = rnorm(1000), imaginary = rnorm(1000)), 100, 10)
  z[, 3] <- z[, 3] * 1e200
  z[, 4] <- 0
  z[7, 5] <- NaN
  for (bins in c(1, 7, 100)) {
    got <- .External("binnedlogpower", z, as.integer(bins), PACKAGE = "talvo")
    edges <- floor((0:bins) * 100 / bins)
    want <- sapply(1:10, function(j) sapply(seq_len(bins), function(b) {
      v <- z[(edges[b] + 1):edges[b + 1], j]
      m <- max(abs(c(Re(v), Im(v))))
      2 * log10(m) + log10(mean(Mod(v / m)^2))
    }))
    want <- matrix(want, bins, 10)
    want[, 4] <- -Inf
    expect_equal(got[, -5], want[, -5], tolerance = 1e-12)
    expect_true(all(is.nan(got[, 5]) == (seq_len(bins) == which(edges >= 7)[1] - 1)))
  }
})

test_that("a series of huge values draws without a warning, with its contour", {
  f <- tempfile(fileext = ".png")
  on.exit(unlink(f))
  grDevices::png(f, width = 400, height = 300)
  set.seed(2)
  x <- rnorm(1024)
  w <- cwt_morlet(x * 1e200)
  expect_silent(scalogram(w, significance = 0.95))
  expect_silent(scalogram(w, values = "variance", key = FALSE))
  s <- significance(w)
  expect_true(all(is.finite(s$relative)))
  expect_equal(significance_ratio(s), significance_ratio(significance(cwt_morlet(x))), tolerance = 1e-10)
  grDevices::dev.off()
})

test_that("the image has one column per device pixel at most", {
  f <- tempfile(fileext = ".png")
  on.exit(unlink(f))
  grDevices::png(f, width = 300, height = 200)
  graphics::plot.new()
  px <- 300 * diff(graphics::par("plt")[1:2])
  expect_equal(talvo:::device_columns(10^6), ceiling(px))
  expect_equal(talvo:::device_columns(20), 20)
  grDevices::dev.off()
})

test_that("the global spectrum and the three panels draw, and put the layout back", {
  f <- tempfile(fileext = ".png")
  on.exit(unlink(f))
  grDevices::png(f, width = 800, height = 500)
  x <- datasets::lynx
  w <- cwt_morlet(x, voices = 8)
  mfrow <- graphics::par("mfrow")
  expect_invisible(wavelet_panels(x, w, main = "lynx"))
  expect_equal(graphics::par("mfrow"), mfrow)
  expect_invisible(plot(global_spectrum(w)))
  expect_invisible(wavelet_panels(x, w, level = NULL, values = "variance"))
  # One point: no coefficient outside the cone, nothing to draw but axes.
  expect_silent(wavelet_panels(3, cwt_morlet(3, octaves = 1)))
  grDevices::dev.off()
  expect_gt(file.size(f), 1000)
})

test_that("axis labels come from the time base", {
  lab <- function(...) talvo:::axis_labels(attr(cwt_morlet(...), "talvo"))
  expect_equal(lab(datasets::nottem), c("year", "period (years)"))
  expect_equal(lab(rnorm(64)), c("time (samples)", "period (samples)"))
  expect_match(lab(rnorm(64), dt = 0.5)[2], "dt = 0.5")
  expect_equal(talvo:::period_ticks(c(1.5, 300)), c(2, 5, 10, 20, 50, 100, 200))
})
