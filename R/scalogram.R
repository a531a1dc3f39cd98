#' Scalogram: wavelet power over time and period
#'
#' Draws the power `Mod(w)^2` as a raster image, time across and period
#' down on a logarithmic axis (short periods at the top), with a colour key,
#' the cone of influence shaded, and the significance contour when given
#' one. Base graphics only.
#'
#' The power is drawn on a logarithmic colour scale by default (`values =
#' "log"`: powers of ten of `Mod(w)^2`; `"variance"`: the same over the
#' series' variance; `"linear"`: as it is). Its logarithm is taken from
#' `Mod(w)` without squaring it, so that a series of any magnitude draws,
#' and only what is finite is coloured. The image has one column per device
#' pixel at most: the power of the time points that fall into one pixel is
#' averaged, so that a transform of any length draws at once; the contour
#' is drawn on the same average, over the threshold.
#'
#' @param w A transform from [cwt_morlet()].
#' @param significance `NULL`, or what [significance()] returned for `w`
#'   (its 1 contour of `ratio` is drawn), or a level such as `0.95` for
#'   `significance(w, level)`.
#' @param values `"log"`, `"variance"` or `"linear"`, see Details.
#' @param main Title.
#' @param col Colours for increasing power.
#' @param zlim The range of the values that the colours span, in the units
#'   of `values` (powers of ten for `"log"` and `"variance"`); by default
#'   from the 1% point of the finite values to their maximum.
#' @param key Whether to draw the colour key at the right.
#' @param xlab,ylab Axis labels; by default from the series' time base.
#' @param ... Passed on to [graphics::plot.window()].
#' @return `w`, invisibly. The device's graphical parameters are left as
#'   they were found (so that plots in a row come out the same size), with
#'   one exception that adding to the image needs: the user coordinates are
#'   those of the image, time across and `log2(period)` on a reversed axis
#'   (the shortest periods at the top), stretched over the whole plot
#'   region, so [graphics::lines()] and [graphics::points()] land where
#'   they belong on the image. The picture is drawn while the device is
#'   held ([grDevices::dev.hold()]).
#' @examples
#' x <- ts(sin(2 * pi * (1:600) / 24) + rnorm(600, sd = 0.3), frequency = 12)
#' w <- cwt_morlet(x)
#' scalogram(w, significance = 0.95)
#' @export
scalogram <- function(w, significance = NULL,
                      values = c("log", "variance", "linear"),
                      main = "Wavelet power", col = NULL, zlim = NULL,
                      key = TRUE, xlab = NULL, ylab = NULL, ...) {
  check_transform(w)
  key <- check_flag(key, "key")
  values <- check_choice(values, c("log", "variance", "linear"), "values")
  threshold <- significance_threshold(w, significance)
  if (!is.null(zlim)) zlim <- check_range(zlim, "zlim")
  with_key(key, function() {
    draw_power(w, threshold, values, main, col, zlim, xlab, ylab, ...)
  })
  invisible(w)
}

# The scalogram's image from checked arguments: threshold NULL or log10 of
# the threshold per scale. Returns what the key needs.
draw_power <- function(w, threshold, values, main, col, zlim, xlab, ylab,
                       ...) {
  if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
  g <- attr(w, "talvo")
  bins <- device_columns(nrow(w))
  lg <- .External("binnedlogpower", w, as.integer(bins), PACKAGE = "talvo")
  z <- switch(values, log = lg, variance = lg - 2 * log10(g$sd),
              linear = 10^lg)
  above <- if (is.null(threshold)) NULL else sweep(lg, 2, threshold, `-`)
  draw_image(z, cwt_times(w), cwt_periods(w), g$dt, cone_of_influence(w),
             list(zlim = zlim, col = col, values = values), axis_labels(g),
             main, xlab, ylab, above, ...)
}

#' @rdname scalogram
#' @param x A transform from [cwt_morlet()].
#' @export
plot.talvo_cwt <- function(x, ...) scalogram(x, ...)

# log10 of the per-scale threshold of a significance argument, or NULL;
# formed from the threshold per unit variance, so that it is finite for a
# series of any magnitude.
significance_threshold <- function(w, significance) {
  if (is.null(significance)) return(NULL)
  log_sd <- log10(grid_attr(w, "sd"))
  if (inherits(significance, "talvo_significance")) {
    if (length(significance$relative) != ncol(w) ||
        !isTRUE(all.equal(significance$period, cwt_periods(w)))) {
      stop_arg("significance", "the result of significance() for this transform")
    }
    return(2 * log_sd + log10(significance$relative))
  }
  if (is.numeric(significance) && length(significance) == 1L &&
      is.finite(significance) && significance > 0 && significance < 1) {
    return(2 * log_sd + log10(significance(w, level = significance)$relative))
  }
  stop_arg("significance",
           "NULL, a result of significance(), or a level in (0, 1)")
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
  grDevices::dev.hold()
  on.exit({
    graphics::layout(1)
    graphics::par(old)
    grDevices::dev.flush()
  })
  graphics::layout(matrix(c(1, 4, 2, 3), 2, byrow = TRUE), widths = c(4, 1),
                   heights = c(1, 2))
  graphics::par(mar = c(0.5, 4.5, 2.5, 0.5), las = 1)
  graphics::plot(cwt_times(w), xs, type = "n", xaxs = "i", xaxt = "n",
                 xlim = time_span(cwt_times(w), grid_attr(w, "dt")),
                 xlab = "", ylab = "", main = main)
  draw_series(cwt_times(w), xs)
  graphics::par(mar = c(4.5, 4.5, 0.5, 0.5))
  graphics::plot.new()
  drawn <- draw_power(w, significance_threshold(w, sig), values, "", NULL,
                      NULL, NULL, NULL)
  graphics::par(mar = c(4.5, 0.5, 0.5, 1))
  plot_global(gs, horizontal = TRUE, ylim = rev(period_span(cwt_periods(w))),
              yaxt = "n", main = "", show_threshold = !is.null(level))
  graphics::par(mar = c(0.5, 0.5, 2.5, 1))
  graphics::plot.new()
  draw_key(c(0.15, 0.3, 0.1, 0.85), drawn)
  invisible(w)
}
