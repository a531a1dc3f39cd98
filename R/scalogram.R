#' Scalogram: wavelet power over time and period
#'
#' Draws `Mod(coef)^2` as an image with time across and period down on a
#' logarithmic axis, and shades the cone of influence, where the ends of the
#' series show. Base graphics only.
#'
#' @param coef A transform from [cwt_morlet()].
#' @param main Title.
#' @param col Colours for increasing power.
#' @param xlab,ylab Axis labels.
#' @param ... Passed on to [graphics::image()].
#' @return `coef`, invisibly.
#' @examples
#' x <- ts(sin(2 * pi * (1:600) / 24) + rnorm(600, sd = 0.3), frequency = 12)
#' scalogram(cwt_morlet(x))
#' @export
scalogram <- function(coef, main = "Wavelet power", col = NULL,
                      xlab = "time", ylab = "period", ...) {
  check_transform(coef)
  if (is.null(col)) col <- grDevices::hcl.colors(64, "YlOrRd", rev = TRUE)
  tt <- cwt_times(coef)
  lp <- log2(cwt_periods(coef))
  power <- Mod(unclass(coef))^2
  # image() wants increasing coordinates; ylim reversed puts short periods
  # at the top.
  y <- if (length(lp) > 1L) lp else lp + c(-0.5, 0.5)
  z <- if (length(lp) > 1L) power else cbind(power, power)
  x <- if (length(tt) > 1L) tt else tt + c(-0.5, 0.5)
  if (length(tt) == 1L) z <- rbind(z, z)
  graphics::image(x, y, z, col = col, ylim = rev(range(y)), axes = FALSE,
                  main = main, xlab = xlab, ylab = ylab, ...)
  graphics::axis(1)
  ticks <- seq(floor(min(y)), ceiling(max(y)))
  graphics::axis(2, at = ticks, labels = format(2^ticks, trim = TRUE, drop0trailing = TRUE), las = 1)
  coi <- log2(pmax(cone_of_influence(coef), 2^(min(y) - 1)))
  graphics::polygon(c(tt, rev(tt)), c(coi, rep(max(y) + 1, length(tt))),
                    col = grDevices::adjustcolor("grey20", 0.35), border = NA)
  graphics::lines(tt, coi, lty = 2)
  graphics::box()
  invisible(coef)
}

#' @rdname scalogram
#' @param x A transform from [cwt_morlet()].
#' @export
plot.talvo_cwt <- function(x, ...) scalogram(x, ...)
