# The pictures' manners: what a plot leaves on the device, the image's
# cone and the period axis.

on_png <- function(code, width = 800, height = 500) {
  f <- tempfile(fileext = ".png")
  grDevices::png(f, width = width, height = height)
  on.exit({
    grDevices::dev.off()
    unlink(f)
  })
  code()
}

test_that("every plot leaves the device's parameters as it found them", {
  set.seed(1)
  x <- ts(sin(2 * pi * (1:240) / 12) + rnorm(240), start = 1990, frequency = 12)
  y <- ts(sin(2 * pi * (1:240) / 12 - 1) + rnorm(240), start = 1990, frequency = 12)
  w <- cwt_morlet(x, voices = 4)
  s <- significance(w)
  plots <- list(
    scalogram = function() scalogram(w, significance = s),
    `plot(w)` = function() plot(w),
    `plot(significance)` = function() plot(s),
    `plot(global_spectrum)` = function() plot(global_spectrum(w)),
    `plot(scale_average)` = function() plot(scale_average(w, c(0.5, 2))),
    `plot(coherence)` = function() plot(coherence(x, y, voices = 4, nsim = 5)),
    `plot(cross_wavelet)` = function() plot(cross_wavelet(x, y, voices = 4)),
    `plot(partial_coherence)` = function() plot(partial_coherence(
      x, y, ts(rnorm(240), start = 1990, frequency = 12), voices = 4, nsim = 0)),
    `plot(phase_difference)` = function() plot(phase_difference(
      x, y, periods = c(0.8, 1.25), voices = 4, nsim = 0)),
    wavelet_panels = function() wavelet_panels(x, w))
  kept <- c("plt", "mar", "mfrow", "las", "mgp", "fig", "cex")
  for (name in names(plots)) {
    on_png(function() {
      graphics::par(mar = c(5, 5, 3, 2))
      before <- graphics::par(kept)
      for (k in 1:3) {
        plots[[name]]()
        expect_identical(graphics::par(kept), before,
                         label = sprintf("%s, plot %d", name, k))
      }
    })
  }
  # Three in a row on one figure of a layout come out the same size too.
  on_png(function() {
    graphics::par(mfrow = c(3, 1))
    plt <- replicate(3, {
      scalogram(w)
      graphics::par("plt")
    })
    expect_equal(plt[, 1], plt[, 3])
  })
})

test_that("what is added after an image lands on the image's coordinates", {
  w <- cwt_morlet(sin(2 * pi * (1:200) / 16), octaves = 5, voices = 4)
  on_png(function() {
    scalogram(w)
    span <- talvo:::time_span(cwt_times(w), 1)
    plt <- graphics::par("plt")
    # The image fills the left 84% of the plot region (the key the rest).
    left <- graphics::grconvertX(span[1], "user", "nfc")
    right <- graphics::grconvertX(span[2], "user", "nfc")
    expect_equal(left, plt[1], tolerance = 1e-9)
    expect_equal(right, plt[1] + 0.84 * (plt[2] - plt[1]), tolerance = 1e-9)
    top <- graphics::grconvertY(talvo:::period_span(cwt_periods(w))[1],
                                "user", "nfc")
    expect_equal(top, plt[4], tolerance = 1e-9)
  })
})

test_that("the cone's shading reaches the outer edge of the first and last cells", {
  for (case in list(list(n = 20, dt = 1, start = 0), list(n = 7, dt = 0.25, start = 3),
                    list(n = 5000, dt = 2, start = -10))) {
    tt <- case$start + (seq_len(case$n) - 1) * case$dt
    cone <- pmin(seq_len(case$n) - 1, case$n - seq_len(case$n)) * case$dt
    yr <- c(0, 6)
    edge <- talvo:::cone_outline(cone, tt, case$dt, yr, bins = 300)
    expect_equal(range(edge$x), range(tt) + c(-0.5, 0.5) * case$dt)
    # Both ends are above the image's top: shaded down from there.
    expect_true(edge$y[1] < yr[1] && edge$y[length(edge$y)] < yr[1])
  }
})

test_that("period axes take R's log ticks and never a scientific label, over 1e-3 to 1e6", {
  on_png(function() {
    graphics::plot.new()
    for (from in 10^seq(-3, 5.5, by = 0.5)) {
      for (decades in c(0.3, 1, 2.5, 6)) {
        range <- c(from, min(1e6, from * 10^decades))
        if (!(range[2] > range[1])) next
        ticks <- talvo:::period_ticks(range)
        label <- sprintf("%g to %g", range[1], range[2])
        expect_true(all(ticks >= range[1] * (1 - 1e-9) &
                          ticks <= range[2] * (1 + 1e-9)), label = label)
        expect_gte(length(ticks), 1)
        labels <- talvo:::period_labels(ticks)
        text <- vapply(labels, function(e) paste(deparse(e), collapse = ""), "")
        expect_false(any(grepl("[0-9]e[-+]?[0-9]", text)), label = label)
        # The title lies beyond the widest label.
        width <- max(graphics::strwidth(labels, units = "inches"))
        line <- talvo:::period_title_line(labels)
        inches_per_line <- graphics::par("mai")[2] / graphics::par("mar")[2]
        expect_gt(line * inches_per_line,
                  graphics::par("mgp")[2] * inches_per_line + width,
                  label = label)
      }
    }
  })
  # The values behind the labels are the ticks.
  expect_equal(talvo:::period_ticks(c(1, 100)), c(1, 2, 5, 10, 20, 50, 100))
  expect_identical(vapply(talvo:::period_labels(c(0.001, 0.5, 20, 1e5, 2e6)),
                          function(e) paste(deparse(e), collapse = ""), ""),
                   c('"0.001"', '"0.5"', '"20"', "10^5", "2 %*% 10^6"))
})

test_that("periods beyond plain digits are labelled in units of a power of ten", {
  # Microseconds had labels of the form 2 x 10^-6, wider than the margin,
  # which pushed the title off the device.
  cases <- list(list(ticks = c(2, 5, 10, 20), k = 0L),
                list(ticks = c(0.001, 0.01, 99999), k = 0L),
                list(ticks = c(5e-5, 1e-4, 2e-4, 0.002), k = -5L),
                list(ticks = c(1e-200, 2e-200, 5e-199), k = -200L),
                list(ticks = c(2e4, 5e4, 1e5), k = 4L),
                list(ticks = c(2e5, 5e5, 1e6), k = 5L))
  for (case in cases) {
    expect_identical(talvo:::period_exponent(case$ticks), case$k,
                     label = paste(case$ticks, collapse = " "))
  }
  on_png(function() {
    graphics::plot.new()
    yr <- log2(c(4.5e-5, 3e-3))
    graphics::plot.window(xlim = c(0, 1), ylim = rev(yr))
    labels <- talvo:::period_axis(2, yr, "period")
    text <- vapply(labels, function(e) paste(deparse(e), collapse = ""), "")
    expect_true(all(grepl('^"[0-9.]+"$', text)))
    expect_identical(text[1:3], c('"5"', '"10"', '"20"'))
  })
})

test_that("time axes read in plain digits where they are short, R's own labels beyond", {
  cases <- list(
    list(at = c(0, 2e5, 4e5, 6e5, 8e5), labels = c("0", "200000", "400000", "600000", "800000")),
    list(at = c(1975, 1980, 1985), labels = c("1975", "1980", "1985")),
    list(at = c(0, 0.5, 1, 1.5), labels = c("0", "0.5", "1", "1.5")),
    list(at = c(0, 2e-3, 4e-3), labels = c("0", "0.002", "0.004")),
    list(at = c(0, 2e-300, 4e-300), labels = TRUE),
    list(at = c(0, 5e299, 1e300), labels = TRUE),
    list(at = 0, labels = TRUE))
  for (case in cases) {
    expect_identical(talvo:::time_labels(case$at), case$labels,
                     label = paste(format(case$at), collapse = " "))
  }
  # A long series in samples: the image's, the band's and the lead's time
  # axes, read from the labels they draw.
  x <- sin(2 * pi * (1:4e5) / 5000)
  w <- cwt_morlet(x, smin = 2048, octaves = 2, voices = 2)
  seen <- new.env()
  seen$labels <- character(0)
  trace("axis", bquote(if (side == 1) assign("labels", envir = .(seen),
                                             c(.(seen)$labels, as.character(labels)))),
        print = FALSE, where = graphics::axis)
  on.exit(untrace("axis", where = graphics::axis))
  on_png(function() {
    scalogram(w)
    plot(scale_average(w, periods = c(4000, 6000)))
  })
  expect_true("200000" %in% seen$labels)
  expect_false(any(grepl("e+", seen$labels, fixed = TRUE)))
})

test_that("every axis names its unit where the time base gives one", {
  x <- ts(rnorm(120), start = 2000, frequency = 12)
  w <- cwt_morlet(x, voices = 4)
  expect_equal(attr(global_spectrum(w), "labels"), c("year", "period (years)"))
  expect_equal(scale_average(w, c(0.5, 2))$labels[1], "year")
  expect_equal(talvo:::axis_labels(attr(cwt_morlet(rnorm(64), dt = 0.5,
                                                   octaves = 3), "talvo")),
               c("time", "period (time units; dt = 0.5)"))
})

test_that("an image's title is drawn smaller where it would not fit its figure", {
  on_png(function() {
    graphics::plot.new()
    long <- paste(rep("a long title", 30), collapse = " ")
    cex <- talvo:::title_cex(long)
    expect_lt(cex, graphics::par("cex.main"))
    # Centred over the plot region, it ends within the figure.
    half <- graphics::strwidth(long, units = "inches", cex = cex,
                               font = graphics::par("font.main")) / 2
    centre <- mean(graphics::par("plt")[1:2]) * graphics::par("fin")[1]
    expect_gte(centre - half, 0)
    expect_lte(centre + half, graphics::par("fin")[1])
    expect_identical(talvo:::title_cex("Wavelet power"), graphics::par("cex.main"))
  })
})

test_that("every plot() picture matches its reviewed snapshot", {
  skip_if_no_vdiffr()
  cases <- picture_cases()
  for (k in names(cases)) {
    vdiffr::expect_doppelganger(paste("plot", k),
                                function() plot(cases[[k]]))
  }
  vdiffr::expect_doppelganger("wavelet_panels", function() {
    wavelet_panels(attr(cases, "series"), cases$cwt)
  })
})
