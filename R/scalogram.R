#' Scalogram: wavelet power over time and period
#'
#' Draws the power `Mod(coef)^2` as a raster image, time across and period
#' down on a logarithmic axis (short periods at the top), with a colour key,
#' the cone of influence shaded, and the significance contour when given
#' one. Base graphics only.
#'
#' The power is drawn on a logarithmic colour scale by default (`values =
#' "log"`: powers of ten of `Mod(coef)^2`; `"variance"`: the same over the
#' series' variance; `"linear"`: as it is). Its logarithm is taken from
#' `Mod(coef)` without squaring it, so that a series of any magnitude draws,
#' and only what is finite is coloured. The image has one column per device
#' pixel at most: the power of the time points that fall into one pixel is
#' averaged, so that a transform of any length draws at once; the contour
#' is drawn on the same average, over the threshold.
#'
#' @param coef A transform from [cwt_morlet()].
#' @param significance `NULL`, or what [significance()] returned for `coef`
#'   (its 1 contour of `ratio` is drawn), or a level such as `0.95` for
#'   `significance(coef, level)`.
#' @param values `"log"`, `"variance"` or `"linear"`, see Details.
#' @param main Title.
#' @param col Colours for increasing power.
#' @param zlim The range of the values that the colours span, in the units
#'   of `values` (powers of ten for `"log"` and `"variance"`); by default
#'   from the 1% point of the finite values to their maximum.
#' @param key Whether to draw the colour key at the right.
#' @param xlab,ylab Axis labels; by default from the series' time base.
#' @param ... Passed on to [graphics::plot.window()].
#' @return `coef`, invisibly. The plot's coordinates are left as they were
#'   drawn: time across and `log2(period)` on a reversed axis (the shortest
#'   periods at the top), so [graphics::lines()] and [graphics::points()]
#'   can add to it.
#' @examples
#' x <- ts(sin(2 * pi * (1:600) / 24) + rnorm(600, sd = 0.3), frequency = 12)
#' w <- cwt_morlet(x)
#' scalogram(w, significance = 0.95)
#' @export
scalogram <- function(coef, significance = NULL,
                      values = c("log", "variance", "linear"),
                      main = "Wavelet power", col = NULL, zlim = NULL,
                      key = TRUE, xlab = NULL, ylab = NULL, ...) {
  check_transform(coef)
  key <- check_flag(key, "key")
  values <- check_choice(values, c("log", "variance", "linear"), "values")
  threshold <- significance_threshold(coef, significance)
  if (!is.null(zlim)) zlim <- check_range(zlim, "zlim")
  with_key(key, function() {
    draw_power(coef, threshold, values, main, col, zlim, xlab, ylab, ...)
  })
  invisible(coef)
}

# A new plot whose region draw() fills, with the colour key it describes
# (see draw_key()) in a strip at the right when key is TRUE. The main
# region's coordinates are left in place, for what is added to it.
with_key <- function(key, draw) {
  graphics::plot.new()
  outer <- graphics::par("plt")
  main_plt <- outer
  if (key) main_plt[2] <- outer[1] + 0.84 * (outer[2] - outer[1])
  graphics::par(plt = main_plt)
  drawn <- draw()
  if (key) {
    usr <- graphics::par("usr")
    draw_key(c(outer[1] + c(0.87, 0.90) * (outer[2] - outer[1]), outer[3],
               outer[4]), drawn)
    graphics::par(plt = main_plt, usr = usr)
  }
}

# The image, contour, cone and axes in the current plot region (after
# plot.new()), from checked arguments: threshold NULL or log10 of the
# threshold per scale. Returns what the key needs.
draw_power <- function(coef, threshold, values, main, col, zlim, xlab, ylab,
                       ...) {
  if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
  g <- attr(coef, "talvo")
  labels <- axis_labels(g)
  tt <- cwt_times(coef)
  lp <- log2(cwt_periods(coef))
  bins <- device_columns(nrow(coef))
  lg <- .External("binnedlogpower", coef, as.integer(bins), PACKAGE = "talvo")
  z <- switch(values, log = lg, variance = lg - 2 * log10(g$sd),
              linear = 10^lg)
  z[!is.finite(z)] <- NA
  if (is.null(zlim)) zlim <- default_zlim(z)
  xr <- time_range(coef)
  yr <- log_period_range(coef)
  graphics::plot.window(xlim = xr, ylim = rev(yr), xaxs = "i", yaxs = "i", ...)
  # The raster's first row is drawn at ytop: the shortest period, which
  # the reversed axis puts at the top.
  graphics::rasterImage(colour_raster(z, zlim, col), xr[1], yr[2], xr[2],
                        yr[1], interpolate = FALSE)
  if (!is.null(threshold) && bins > 1L && length(lp) > 1L) {
    draw_contour(sweep(lg, 2, threshold, `-`), xr, lp)
  }
  draw_cone(cone_of_influence(coef), tt, yr, bins)
  graphics::axis(1)
  period_axis(2, yr)
  graphics::box()
  graphics::title(main = main, xlab = if (is.null(xlab)) labels[1] else xlab,
                  ylab = if (is.null(ylab)) labels[2] else ylab)
  list(zlim = zlim, col = col, values = values)
}

# The 0 contour of log10(power / threshold) over the bins' centres, where
# anything of it is finite.
draw_contour <- function(above, xr, lp) {
  above[!is.finite(above)] <- NA
  if (!any(is.finite(above))) return(invisible())
  centres <- xr[1] + (seq_len(nrow(above)) - 0.5) * diff(xr) / nrow(above)
  graphics::contour(centres, lp, above, levels = 0, add = TRUE,
                    drawlabels = FALSE, lwd = 1.5, col = "black")
}

time_range <- function(coef) time_span(cwt_times(coef), grid_attr(coef, "dt"))

log_period_range <- function(coef) period_span(cwt_periods(coef))

# The cells' extent: half a step beyond the first and last time, and half
# a voice beyond the ends of log2 period.
time_span <- function(times, dt) range(times) + c(-0.5, 0.5) * dt

period_span <- function(periods) {
  lp <- log2(periods)
  step <- if (length(lp) > 1L) lp[2] - lp[1] else 1
  range(lp) + c(-0.5, 0.5) * step
}

period_axis <- function(side, yr) {
  ticks <- period_ticks(2^yr)
  graphics::axis(side, at = log2(ticks),
                 labels = format(ticks, trim = TRUE, drop0trailing = TRUE),
                 las = 1)
}

#' @rdname scalogram
#' @param x A transform from [cwt_morlet()].
#' @export
plot.talvo_cwt <- function(x, ...) scalogram(x, ...)

# log10 of the per-scale threshold of a significance argument, or NULL;
# formed from the threshold per unit variance, so that it is finite for a
# series of any magnitude.
significance_threshold <- function(coef, significance) {
  if (is.null(significance)) return(NULL)
  log_sd <- log10(grid_attr(coef, "sd"))
  if (inherits(significance, "talvo_significance")) {
    if (length(significance$relative) != ncol(coef)) {
      stop_arg("significance", "the result of significance() for this transform")
    }
    return(2 * log_sd + log10(significance$relative))
  }
  if (is.numeric(significance) && length(significance) == 1L &&
      is.finite(significance) && significance > 0 && significance < 1) {
    return(2 * log_sd + log10(significance(coef, level = significance)$relative))
  }
  stop_arg("significance",
           "NULL, a result of significance(), or a level in (0, 1)")
}

# A long series as a line would be millions of segments on a few hundred
# pixels: beyond two points a pixel column it is drawn as its range in each
# column (the envelope a line of it would fill), which looks the same and
# draws in a moment.
draw_series <- function(t, x) {
  columns <- device_columns(length(x))
  if (length(x) <= 2L * columns) return(graphics::lines(t, x))
  bin <- pmin(columns, 1L + floor((seq_along(x) - 1) * columns / length(x)))
  # Each column's range reaches the next column's first value, as the
  # line's segment between them would.
  nxt <- x[c(which(diff(bin) != 0) + 1L, length(x))]
  lo <- pmin(vapply(split(x, bin), min, numeric(1)), nxt)
  hi <- pmax(vapply(split(x, bin), max, numeric(1)), nxt)
  at <- vapply(split(t, bin), mean, numeric(1))
  graphics::segments(at, lo, at, hi)
}

# Pixel columns of the current plot region: one image column each at
# most, and at least one.
device_columns <- function(n) {
  px <- grDevices::dev.size("px")[1] * diff(graphics::par("plt")[1:2])
  max(1L, min(n, as.integer(ceiling(px))))
}

check_range <- function(r, name) {
  if (!is.numeric(r) || length(r) != 2L || !all(is.finite(r)) ||
      !(r[1] < r[2])) {
    stop_arg(name, "NULL or two increasing finite numbers")
  }
  as.double(r)
}

default_zlim <- function(z) {
  finite <- z[is.finite(z)]
  if (!length(finite)) return(c(0, 1))
  lo <- stats::quantile(finite, 0.01, names = FALSE)
  hi <- max(finite)
  if (!(hi > lo)) return(lo + c(-0.5, 0.5))
  c(lo, hi)
}

# The colours of the raster: rows from the shortest period down, columns
# across time; NA stays transparent.
colour_raster <- function(z, zlim, col) {
  k <- floor((z - zlim[1]) / (zlim[2] - zlim[1]) * length(col)) + 1
  k <- pmin(pmax(k, 1), length(col))
  out <- matrix(col[k], nrow(z), ncol(z))
  out[is.na(z)] <- NA
  grDevices::as.raster(t(out))
}

# The cone (a period per time point) at twice the image's resolution at
# most.
draw_cone <- function(cone, tt, yr, bins) {
  at <- unique(round(seq(1, length(tt), length.out = min(length(tt),
                                                         2 * bins + 1))))
  tt <- tt[at]
  coi <- log2(pmax(cone[at], 2^(yr[1] - 1)))
  coi <- pmin(coi, yr[2])
  graphics::polygon(c(tt, rev(tt)), c(coi, rep(yr[2], length(tt))),
                    col = grDevices::adjustcolor("grey30", 0.45), border = NA)
  graphics::lines(tt, coi, lty = 2)
}

# Ticks at 1, 2, 5 times the powers of ten within the range; powers of two
# when the range holds fewer than three of those.
period_ticks <- function(range) {
  decades <- seq(floor(log10(range[1])), ceiling(log10(range[2])))
  nice <- sort(as.vector(outer(c(1, 2, 5), 10^decades)))
  nice <- nice[nice >= range[1] & nice <= range[2]]
  if (length(nice) >= 3L) return(nice)
  twos <- 2^seq(floor(log2(range[1])), ceiling(log2(range[2])))
  kept <- twos[twos >= range[1] & twos <= range[2]]
  if (length(kept)) kept else signif(sqrt(range[1] * range[2]), 3)
}

# Axis labels from the series' time base: a ts of 4, 12, 52 or 365
# samples a year is taken to run in years.
axis_labels <- function(g) {
  if (isTRUE(g$ts) && g$frequency %in% c(4, 12, 52, 365)) {
    return(c("year", "period (years)"))
  }
  if (isTRUE(g$ts)) return(c("time", "period (time units of the series)"))
  if (g$dt == 1) return(c("time (samples)", "period (samples)"))
  c("time", sprintf("period (time units; dt = %s)", format(g$dt)))
}

# The key of the colours drawn$col over drawn$zlim in the region plt:
# ticks at drawn$at labelled drawn$labels where given, else by
# drawn$values (an axis as it is for "linear", powers of ten otherwise);
# the title drawn$title, else the power's.
draw_key <- function(plt, drawn) {
  zlim <- drawn$zlim
  graphics::par(plt = plt, new = TRUE)
  graphics::plot.window(xlim = c(0, 1), ylim = zlim, xaxs = "i", yaxs = "i")
  graphics::rasterImage(grDevices::as.raster(matrix(rev(drawn$col), ncol = 1)),
                        0, zlim[1], 1, zlim[2], interpolate = FALSE)
  graphics::box()
  if (!is.null(drawn$at)) {
    graphics::axis(4, at = drawn$at, labels = drawn$labels, las = 1)
  } else if (drawn$values == "linear") {
    graphics::axis(4, las = 1)
  } else {
    at <- pretty(zlim)
    at <- at[at >= zlim[1] & at <= zlim[2]]
    labels <- if (all(at == round(at))) parse(text = paste0("10^", at)) else
      format(signif(10^at, 2), trim = TRUE, drop0trailing = TRUE)
    graphics::axis(4, at = at, labels = labels, las = 1)
  }
  title <- if (!is.null(drawn$title)) drawn$title else
    if (drawn$values == "variance") "power / variance" else "power"
  graphics::mtext(title, side = 3, line = 0.3, cex = 0.8)
}

#' Series, scalogram and global spectrum together
#'
#' The three-panel picture of the wavelet literature: the series at the top,
#' its scalogram with the significance contour and the cone of influence
#' below, and the global wavelet spectrum with its significance curve at
#' the right, on the scalogram's period axis; the colour key sits above the
#' spectrum.
#'
#' @param x The series that `w` is the transform of.
#' @param w A transform of `x` from [cwt_morlet()].
#' @param level The confidence level of the contour and the curve, or `NULL`
#'   for neither.
#' @param lag1 Passed on to [significance()] and [global_spectrum()].
#' @param main Title of the series panel.
#' @param values Passed on to [scalogram()].
#' @return `w`, invisibly. The graphics parameters and the layout are put
#'   back as they were.
#' @examples
#' x <- datasets::sunspot.year
#' wavelet_panels(x, cwt_morlet(x), main = "Yearly sunspot numbers")
#' @export
wavelet_panels <- function(x, w = cwt_morlet(x), level = 0.95, lag1 = NULL,
                           main = "", values = c("log", "variance", "linear")) {
  check_transform(w, "w")
  xs <- check_series(x)
  if (length(xs) != grid_attr(w, "n") || grid_attr(w, "first") != 0L) {
    stop_arg("x", "the series that `w` is the transform of")
  }
  sig <- if (is.null(level)) NULL else
    significance(w, level = check_level(level), lag1 = lag1)
  values <- check_choice(values, c("log", "variance", "linear"), "values")
  gs <- global_spectrum(w, level = if (is.null(level)) 0.95 else level,
                        lag1 = lag1, outside_cone = TRUE)
  old <- graphics::par(no.readonly = TRUE)
  on.exit({
    graphics::layout(1)
    graphics::par(old)
  })
  graphics::layout(matrix(c(1, 4, 2, 3), 2, byrow = TRUE), widths = c(4, 1),
                   heights = c(1, 2))
  graphics::par(mar = c(0.5, 4.5, 2.5, 0.5), las = 1)
  graphics::plot(cwt_times(w), xs, type = "n", xaxs = "i", xaxt = "n",
                 xlim = time_range(w), xlab = "", ylab = "", main = main)
  draw_series(cwt_times(w), xs)
  graphics::par(mar = c(4.5, 4.5, 0.5, 0.5))
  graphics::plot.new()
  drawn <- draw_power(w, significance_threshold(w, sig), values, "", NULL,
                      NULL, NULL, NULL)
  graphics::par(mar = c(4.5, 0.5, 0.5, 1))
  plot_global(gs, horizontal = TRUE, ylim = rev(log_period_range(w)),
              yaxt = "n", main = "", show_threshold = !is.null(level))
  graphics::par(mar = c(0.5, 0.5, 2.5, 1))
  graphics::plot.new()
  draw_key(c(0.15, 0.3, 0.1, 0.85), drawn)
  invisible(w)
}
