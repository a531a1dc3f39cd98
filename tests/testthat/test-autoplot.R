# autoplot(): the pictures of plot() as ggplot objects a user can add to,
# drawn from the long forms, and their snapshots.

skip_if_no_ggplot2 <- function() {
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    skip("the package ggplot2 is not installed: no autoplot()")
  }
}

test_that("every result with a plot() method has an autoplot() that builds", {
  skip_if_no_ggplot2()
  cases <- picture_cases()
  for (k in names(cases)) {
    p <- ggplot2::autoplot(cases[[k]])
    expect_s3_class(p, "ggplot")
    # The user can add to it, and it draws.
    p <- p + ggplot2::labs(caption = "added")
    built <- ggplot2::ggplot_build(p)
    expect_identical(built$plot$labels$caption, "added", label = k)
    f <- tempfile(fileext = ".png")
    grDevices::png(f)
    print(p)
    grDevices::dev.off()
    expect_gt(file.size(f), 1000)
    unlink(f)
  }
  # Every class whose plot() method talvo registers has an autoplot().
  plotted <- sub("^plot\\.", "", grep("^plot\\.talvo_", ls(asNamespace("talvo"),
    all.names = TRUE), value = TRUE))
  drawn <- sub("^autoplot\\.", "", grep("^autoplot\\.talvo_", ls(
    asNamespace("talvo"), all.names = TRUE), value = TRUE))
  expect_setequal(drawn, plotted)
})

test_that("the images put time across and log2(period) down a reversed axis, from the long form", {
  skip_if_no_ggplot2()
  cases <- picture_cases()
  images <- c("cwt", "significance", "coherence", "cross_wavelet",
              "partial_coherence", "multiple_coherence", "wwz",
              "wwz_coherence")
  for (k in images) {
    b <- ggplot2::ggplot_build(ggplot2::autoplot(cases[[k]]))
    raster <- b$data[[which(vapply(b$plot$layers, function(l)
      inherits(l$geom, "GeomRaster"), NA))]]
    long <- as.data.frame(cases[[k]])
    # One cell per coefficient, at (time, log2(period)): the reversed
    # scale stores -log2(period).
    expect_equal(nrow(raster), nrow(long), label = k)
    expect_equal(sort(unique(raster$x)), sort(unique(long$time)), label = k)
    expect_equal(sort(unique(-raster$y)), sort(unique(log2(long$period))),
                 label = k)
    expect_true(b$layout$panel_scales_y[[1]]$trans$name == "reverse", label = k)
    # The cone's ribbon reaches down to the longest period, and the
    # contour is there.
    geoms <- vapply(b$plot$layers, function(l) class(l$geom)[1], "")
    expect_true("GeomRibbon" %in% geoms, label = k)
    # The significance contour, as plot() draws it: not on a bare
    # transform's scalogram.
    expect_identical("GeomContour" %in% geoms, k != "cwt", label = k)
  }
  # Phase arrows for the results with a phase, none for the others.
  has_arrows <- function(p) any(vapply(p$layers, function(l)
    inherits(l$geom, "GeomSegment"), NA))
  expect_true(has_arrows(ggplot2::autoplot(cases$coherence)))
  expect_true(has_arrows(ggplot2::autoplot(cases$cross_wavelet)))
  expect_true(has_arrows(ggplot2::autoplot(cases$partial_coherence)))
  expect_false(has_arrows(ggplot2::autoplot(cases$multiple_coherence)))
  expect_true(has_arrows(ggplot2::autoplot(cases$wwz_coherence)))
  expect_false(has_arrows(ggplot2::autoplot(cases$wwz_coherence, arrows = FALSE)))
  expect_false(has_arrows(ggplot2::autoplot(cases$wwz)))
  expect_false(has_arrows(ggplot2::autoplot(cases$coherence, arrows = FALSE)))
})

test_that("an uneven series' gap is shaded as a cone of its own, and only there", {
  skip_if_no_ggplot2()
  cases <- picture_cases()
  z <- cases$wwz
  for (k in c("wwz", "wwz_coherence")) {
    p <- ggplot2::autoplot(cases[[k]])
    tiles <- p$layers[vapply(p$layers, function(l)
      inherits(l$geom, "GeomTile"), NA)]
    expect_length(tiles, 1L)
    d <- tiles[[1]]$data
    long <- as.data.frame(cases[[k]])
    cell <- match(paste(d$time, d$lp), paste(long$time, log2(long$period)))
    # Every shaded cell is one of the long form's cells that is not
    # outside the cone; at periods 4 to 8, whose windows the first
    # series' gap from 60 to 80 empties, the gap's middle is shaded at
    # every period and nothing far from it is (at shorter periods the
    # random spacings leave windows of too few points here and there).
    expect_false(anyNA(cell), label = k)
    expect_false(any(long$outside_cone[cell]), label = k)
    band <- d[d$lp > 2 & d$lp < 3, ]
    middle <- long$time[which.min(abs(long$time - 70))]
    expect_true(all(tapply(band$time, band$lp, function(v) middle %in% v)),
                label = k)
    expect_true(all(band$time > 45 & band$time < 85), label = k)
  }
  # The amplitude's picture is of WWA^2, on the same cells.
  b <- ggplot2::ggplot_build(ggplot2::autoplot(z, values = "amplitude"))
  expect_equal(sort(b$plot$data$shown),
               sort(log10(as.vector(z$amplitude)^2)))
  expect_error(ggplot2::autoplot(z, values = "power"), "values")
})

test_that("the phase arrows point right in phase, left anti-phase, down when x leads", {
  skip_if_no_ggplot2()
  set.seed(4)
  t <- 1:400
  s <- sin(2 * pi * t / 20)
  cases <- list(right = c(0, 0), left = c(pi, 0), down = c(5 * pi / 10, 0))
  for (k in names(cases)) {
    shift <- cases[[k]][1]
    x <- sin(2 * pi * t / 20 + shift) + rnorm(400, sd = 0.2)
    wc <- coherence(x, s + rnorm(400, sd = 0.2), octaves = 5, nsim = 25,
                    progress = FALSE)
    p <- ggplot2::autoplot(wc)
    seg <- p$layers[[which(vapply(p$layers, function(l)
      inherits(l$geom, "GeomSegment"), NA))]]$data
    # The arrows in the band of the common cycle.
    seg <- seg[abs((seg$y0 + seg$y1) / 2 - log2(20)) < 0.4, ]
    expect_gt(nrow(seg), 10)
    # In units of the arrows' lattice, 11 samples by a third of an octave
    # (400 points; 12 voices): dy is down the reversed axis.
    dx <- median(seg$x1 - seg$x0) / 11
    dy <- median(seg$y1 - seg$y0) * 3
    switch(k,
           right = expect_true(dx > 0 && abs(dy) < dx / 4, label = k),
           left = expect_true(dx < 0 && abs(dy) < -dx / 4, label = k),
           down = expect_true(dy > 0 && abs(dx) < dy / 2, label = k))
  }
})

test_that("autoplot() pictures match their reviewed snapshots", {
  skip_if_no_ggplot2()
  skip_if_no_vdiffr()
  cases <- picture_cases()
  for (k in names(cases)) {
    vdiffr::expect_doppelganger(paste("autoplot", k),
                                ggplot2::autoplot(cases[[k]]))
  }
})
