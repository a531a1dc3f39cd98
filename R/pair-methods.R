# The methods of the two-series results: long form, summaries and their
# printing, and the pictures on the package's one time x period image.

#' Long form and summaries of two-series results
#'
#' `as.data.frame()` gives one row per time point and scale. `summary()`
#' gives one row per scale, over the coefficients outside the cone of
#' influence: the measure averaged over time there; for the coherence, the
#' Monte-Carlo level of that average (the `level` quantile of the same
#' average over the surrogate pairs that give the pointwise thresholds) and
#' whether the average is above it (`significant`); and the phase averaged
#' on the circle (the direction of the mean of `exp(1i * phase)`) with the
#' lead of `x` over `y` it stands for, in the time unit of the series
#' (`phase / (2 * pi) * period`). It prints its header and, per run of
#' significant periods, the strongest one (where none is significant,
#' without a test, `nsim = 0`, or for the cross-wavelet power, which has
#' no test of its average, the strongest peaks). Phase and lead are given
#' whatever the test.
#'
#' @param x,object A result of [coherence()] or [cross_wavelet()].
#' @param row.names,optional Not used.
#' @param ... Not used.
#' @return `as.data.frame()`: a data frame with `time`, `period`, the
#'   measure (`coherence` or `power`), `phase`, `significant` and
#'   `outside_cone`. `summary()`: a data frame of class
#'   `summary.talvo_coherence` or `summary.talvo_cross` with `period`, the
#'   measure, `threshold`, `significant` (`NA` where no test was run),
#'   `phase` (radians) and `lead`.
#' @examples
#' x <- ts(sin(2 * pi * (1:240) / 12) + rnorm(240), frequency = 12)
#' y <- ts(sin(2 * pi * (1:240) / 12 - 1) + rnorm(240), frequency = 12)
#' wc <- coherence(x, y, nsim = 50)
#' head(as.data.frame(wc))
#' s <- summary(wc)
#' s[which.min(abs(s$period - 1)), ]
#' @name pair-results
NULL

#' @rdname pair-results
#' @export
as.data.frame.talvo_coherence <- function(x, row.names = NULL,
                                          optional = FALSE, ...) {
  check_pair_result(x, c("coherence", "nsim"))
  pair_long_form(x, "coherence", x$coherence)
}

#' @rdname pair-results
#' @export
as.data.frame.talvo_cross <- function(x, row.names = NULL, optional = FALSE,
                                      ...) {
  check_pair_result(x, "power")
  pair_long_form(x, "power", x$power)
}

pair_long_form <- function(x, what, values) {
  n <- length(x$time)
  out <- data.frame(time = rep(x$time, length(x$period)),
                    period = rep(x$period, each = n))
  out[[what]] <- as.vector(values)
  out$phase <- as.vector(x$phase)
  out$significant <- as.vector(x$mask)
  out$outside_cone <- as.vector(x$outside_cone)
  out
}

#' @rdname pair-results
#' @export
summary.talvo_coherence <- function(object, ...) {
  check_pair_result(object, c("coherence", "nsim"), "object")
  tested <- object$nsim > 0L
  pair_summary(object, "coherence", object$coherence,
               if (tested) object$average_threshold else NULL,
               if (tested) sprintf(
                 "%g%% Monte-Carlo level of that average from %d surrogate pairs",
                 100 * object$level, object$nsim) else
                 "no significance test was run (nsim = 0)")
}

#' @rdname pair-results
#' @export
summary.talvo_cross <- function(object, ...) {
  check_pair_result(object, "power", "object")
  pair_summary(object, "power", object$power, NULL,
               "the average is not tested (coherence() tests its own)")
}

# Per period, over the coefficients outside the cone: the measure averaged
# over time, its level (NULL: no test), whether the average exceeds it,
# and the phase averaged on the circle (the direction of the mean of
# exp(1i * phase)) with the lead it stands for in the series' time unit.
pair_summary <- function(x, what, values, threshold, test) {
  outside <- x$outside_cone
  count <- colSums(outside)
  values[!outside] <- NA
  unit <- exp(1i * x$phase)
  unit[!outside] <- NA
  average <- colMeans(values, na.rm = TRUE)
  mean_phase <- Arg(colMeans(unit, na.rm = TRUE))
  average[count == 0] <- NA
  mean_phase[count == 0] <- NA
  out <- data.frame(period = x$period)
  out[[what]] <- average
  out$threshold <- if (is.null(threshold)) NA_real_ else threshold
  out$significant <- out[[what]] > out$threshold
  out$phase <- mean_phase
  out$lead <- mean_phase / (2 * pi) * x$period
  rownames(out) <- NULL
  attr(out, "labels") <- x$labels
  attr(out, "test") <- test
  attr(out, "tested") <- !is.null(threshold)
  attr(out, "unit") <- time_unit(x$grid)
  structure(out, class = c(paste0("summary.", class(x)[1]), "data.frame"))
}

# The unit of time of a grid's series, as its axes name it.
time_unit <- function(g) sub("^period \\((.*)\\)$", "\\1", axis_labels(g)[2])

#' @export
print.summary.talvo_coherence <- function(x, ...) {
  print_pair_summary(x, "coherence", "coherence")
}

#' @export
print.summary.talvo_cross <- function(x, ...) {
  print_pair_summary(x, "cross-wavelet power", "power")
}

# The header, then the rows that matter: with a test, the period of the
# largest average in each run of significant periods (with the run's
# extent); without one, the strongest local peaks of the average.
print_pair_summary <- function(x, what, column) {
  labels <- attr(x, "labels")
  test <- attr(x, "test")
  title <- attr(x, "title")
  if (is.null(title)) title <- sprintf("%s of %s and %s", what, labels[1], labels[2])
  cat(sprintf("%s averaged over time outside the cone of influence, %s %s to %s\n",
              title, counted(nrow(x), "period"), format(signif(min(x$period), 3)),
              format(signif(max(x$period), 3))))
  if (is.null(x$lead)) {
    cat(sprintf("  %s\n", test))
  } else {
    cat(sprintf("  %s; phase averaged on the circle, lead: the time by which %s leads %s, in %s\n",
                test, labels[1], labels[2], attr(x, "unit")))
  }
  value <- x[[column]]
  frame <- as.data.frame(unclass(x))
  sig <- !is.na(x$significant) & x$significant
  if (isTRUE(attr(x, "tested")) && any(sig)) {
    runs <- rle(sig)
    ends <- cumsum(runs$lengths)
    k <- which(runs$values)
    from <- ends[k] - runs$lengths[k] + 1L
    rows <- mapply(function(a, b) a - 1L + which.max(value[a:b]), from, ends[k])
    cat(sprintf("  above the level at %d of %d periods, in %d run%s; the strongest period of each:\n",
                sum(sig), nrow(x), length(k), if (length(k) == 1L) "" else "s"))
    shown <- frame[rows, , drop = FALSE]
    shown$from <- x$period[from]
    shown$to <- x$period[ends[k]]
  } else {
    j <- seq_along(value)
    peak <- !is.na(value) & j > 1L & j < length(value) &
      c(FALSE, value[-1] >= value[-length(value)]) &
      c(value[-length(value)] > value[-1], FALSE)
    peak[is.na(peak)] <- FALSE
    rows <- utils::head(which(peak)[order(value[peak], decreasing = TRUE)], 5L)
    if (!length(rows)) rows <- which.max(value)
    if (isTRUE(attr(x, "tested"))) cat("  no period's average is above its level;")
    cat(if (isTRUE(attr(x, "tested"))) " the" else "  the",
        "strongest peaks of the average:\n")
    keep <- if (isTRUE(attr(x, "tested"))) names(frame) else
      setdiff(names(frame), c("threshold", "significant"))
    shown <- frame[rows, keep, drop = FALSE]
  }
  print(format(shown, digits = 3), row.names = FALSE)
  invisible(x)
}

#' Pictures of two-series results
#'
#' The coherence (or the cross-wavelet power, on a log scale) over time and
#' period, short periods at the top, with the cone of influence shaded, the
#' significance contour, phase arrows where the measure is significant
#' outside the cone (right: in phase; left: anti-phase; down: `x` leads by
#' a quarter period; up: `x` lags by one) and a colour key. Base graphics
#' only.
#'
#' @param x A result of [coherence()] or [cross_wavelet()].
#' @param main Title; by default it names the two series.
#' @param arrows Whether to draw the phase arrows.
#' @param col Colours for increasing values.
#' @param xlab,ylab Axis labels; by default from the series' time base, as
#'   for [scalogram()].
#' @param ... Passed on to [graphics::plot.window()].
#' @return `x`, invisibly. The device is left as [scalogram()] leaves it:
#'   its parameters as they were found, the user coordinates those of the
#'   image (time, `log2(period)`).
#' @examples
#' set.seed(2)
#' t <- 1:300
#' x <- sin(2 * pi * t / 20) + rnorm(300)
#' y <- sin(2 * pi * (t - 5) / 20) + rnorm(300)  # y lags x: arrows down
#' plot(coherence(x, y, octaves = 5, nsim = 50))
#' plot(cross_wavelet(x, y, octaves = 5))
#' @name pair-plots
NULL

#' @rdname pair-plots
#' @export
plot.talvo_coherence <- function(x, main = NULL, arrows = TRUE, col = NULL,
                                 xlab = NULL, ylab = NULL, ...) {
  check_pair_result(x, c("coherence", "nsim"))
  if (is.null(main)) main <- sprintf("Wavelet coherence of %s and %s",
                                     x$labels[1], x$labels[2])
  if (is.null(col)) col <- grDevices::hcl.colors(64, "viridis")
  at <- pretty(c(0, 1))
  draw_pair(x, x$coherence, identity, list(
    zlim = c(0, 1), col = col, at = at, labels = format(at),
    title = "coherence"), main, arrows, xlab, ylab, ...)
}

#' @rdname pair-plots
#' @export
plot.talvo_cross <- function(x, main = NULL, arrows = TRUE, col = NULL,
                             xlab = NULL, ylab = NULL, ...) {
  check_pair_result(x, "power")
  if (is.null(main)) main <- sprintf("Cross-wavelet power of %s and %s",
                                     x$labels[1], x$labels[2])
  if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
  draw_pair(x, x$power, log10, list(col = col, values = "log",
                                    title = "cross-wavelet power"),
            main, arrows, xlab, ylab, ...)
}

# The picture both share: the measure averaged over the time points of
# each pixel column and drawn through `scale` (identity, or log10 for the
# power), the contour where that average crosses the threshold, the
# arrows, and the key that `key` describes (its zlim by default from the
# values drawn).
draw_pair <- function(x, values, scale, key, main, arrows, xlab, ylab, ...) {
  with_key(TRUE, function() {
    bins <- device_columns(length(x$time))
    mean_values <- bin_rows(values, bins)
    above <- if (any(is.finite(x$threshold))) {
      sweep(log10(mean_values), 2, log10(x$threshold), `-`)
    }
    key <- draw_image(scale(mean_values), x$time, x$period, x$grid$dt,
                      x$cone, key, axis_labels(x$grid), main, xlab, ylab,
                      above, ...)
    if (isTRUE(arrows)) draw_phase_arrows(x, x$time, log2(x$period))
    key
  })
  invisible(x)
}
