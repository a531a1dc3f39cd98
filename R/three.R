#' Partial and multiple wavelet coherence of a response and two drivers
#'
#' For a response `y` and two drivers `x` and `z`, scale by scale and time
#' by time: how much of the coherence of `y` with `x` remains once `z` is
#' accounted for (the partial coherence), and how much of `y` the two
#' together explain (the multiple coherence), after Mihanović, Orlić &
#' Pasarić (2009, J. Mar. Syst. 78) and Ng & Chan (2012, J. Atmos. Oceanic
#' Technol. 29).
#'
#' Both are built from the smoothed coherencies of the three pairs,
#' `g_ab = S(W_a Conj(W_b) / s) / sqrt(S(|W_a|^2 / s) S(|W_b|^2 / s))`,
#' with the smoothing `S` of [coherence()] (a Gaussian in time at each
#' scale, a boxcar of 0.6 octaves across scales), taken before the
#' modulus:
#' * partial: `|g_yx - g_yz Conj(g_xz)|^2 / ((1 - |g_yz|^2) (1 - |g_xz|^2))`,
#'   the squared coherency of what is left of `y` and of `x` after each is
#'   predicted from `z`; its phase `Arg(g_yx - g_yz Conj(g_xz))` reads as
#'   the phase of [coherence()] of `y` and `x`, for those residuals (a
#'   positive phase: `y` leads), and the plot's arrows as its arrows;
#' * multiple: `(R2_yx + R2_yz - 2 Re(g_yx g_xz Conj(g_yz))) / (1 - R2_xz)`,
#'   `R2_ab = |g_ab|^2`: the multiple `R^2` of the least-squares prediction
#'   of `y` from `x` and `z` under the smoothing's weights. It is at least
#'   each of the two coherences of `y`, at most 1, and does not depend on
#'   the order of `x` and `z`.
#'
#' Where `x` and `z` are one (`R2_xz = 1`) the partial coherence is 0 and
#' the multiple coherence is the larger of the two coherences.
#'
#' The significance is found by Monte-Carlo, as for [coherence()]: `nsim`
#' triples of independent AR(1) series with the lag-1 coefficients of `y`,
#' `x` and `z` are transformed and smoothed the same way, and at each scale
#' the `level` quantile of the measure over the coefficients outside the
#' cone of influence is the threshold. The null hypothesis is that of the
#' papers: three independent red-noise series. One loop gives the
#' thresholds of both measures; the random numbers are R's, so
#' [set.seed()] reproduces them. A progress bar shows in an interactive
#' session for runs longer than a second, and an interrupt stops the loop.
#' The papers do not fix the number of surrogates; the default is that of
#' [coherence()].
#'
#' @param y The response: a numeric vector or a univariate `ts`.
#' @param x,z The two drivers, of the length (and, for a `ts`, the time
#'   base) of `y`. `partial_coherence()` relates `y` to `x` given `z`.
#' @param dt The sampling interval; for a `ts` its `deltat()`.
#' @param smin,octaves,voices,omega0 The grid and the wavelet, as for
#'   [cwt_morlet()].
#' @param nsim The number of surrogate triples; 0 skips the test (the
#'   thresholds are then `NA` and the mask all `FALSE`).
#' @param level The level of the significance test, between 0 and 1.
#' @param lag1 `NULL` to estimate the lag-1 autocorrelations of `y`, `x`
#'   and `z` from the series, or one number for all or three numbers (in
#'   the order `y`, `x`, `z`) between -1 and 1.
#' @param progress Whether to show a progress bar during long runs.
#' @return An object of class `talvo_partial_coherence` or
#'   `talvo_multiple_coherence`: a list with `coherence` (the n x J matrix
#'   of the measure), for the partial coherence `phase` (radians),
#'   `threshold` (per scale), `mask` (`coherence > threshold`),
#'   `average_threshold` (per scale, the level of the measure averaged over
#'   time outside the cone, from the same surrogates; `NA` with `nsim = 0`),
#'   `outside_cone` (`TRUE` outside the cone of influence), `period`,
#'   `time`, `cone`, `lag1`, `nsim`, `level` and the grid. They have
#'   `print`, `summary`, `plot` and `as.data.frame` methods.
#' @seealso [coherence()] for two series.
#' @examples
#' set.seed(1)
#' n <- 400
#' t <- 1:n
#' z <- sin(2 * pi * t / 20) + rnorm(n)       # the common driver
#' x <- z + 0.3 * rnorm(n)                    # x is mostly z
#' y <- sin(2 * pi * t / 20) + rnorm(n)
#' pc <- partial_coherence(y, x, z, octaves = 6, nsim = 50)
#' mc <- multiple_coherence(y, x, z, octaves = 6, nsim = 50)
#' j <- which.min(abs(pc$period - 20))
#' c(partial = mean(pc$coherence[pc$outside_cone[, j], j]),
#'   multiple = mean(mc$coherence[mc$outside_cone[, j], j]))
#' plot(pc)
#' @export
partial_coherence <- function(y, x, z, dt = three_dt(y, x, z), smin = 2 * dt,
                              octaves = NULL, voices = 12, omega0 = 6,
                              nsim = 300, level = 0.95, lag1 = NULL,
                              progress = interactive()) {
  three_series(y, x, z, dt, smin, octaves, voices, omega0, nsim, level, lag1,
               progress, "partial",
               three_labels(substitute(y), substitute(x), substitute(z)))
}

#' @rdname partial_coherence
#' @export
multiple_coherence <- function(y, x, z, dt = three_dt(y, x, z), smin = 2 * dt,
                               octaves = NULL, voices = 12, omega0 = 6,
                               nsim = 300, level = 0.95, lag1 = NULL,
                               progress = interactive()) {
  three_series(y, x, z, dt, smin, octaves, voices, omega0, nsim, level, lag1,
               progress, "multiple",
               three_labels(substitute(y), substitute(x), substitute(z)))
}

# The default sampling interval of three series: the time base of the
# first that is a ts.
three_dt <- function(y, x, z) {
  for (s in list(y, x, z)) if (is.ts(s)) return(deltat(s))
  1
}

# The object of one measure, "partial" or "multiple": the surrogates' loop
# gives the thresholds of both, the compiled smoothing the measure and its
# mask from the three series, a scale at a time.
three_series <- function(y, x, z, dt, smin, octaves, voices, omega0, nsim,
                         level, lag1, progress, measure, labels) {
  series <- list(y = regular_series(y, "y"), x = regular_series(x, "x"),
                 z = regular_series(z, "z"))
  check_three(series)
  nsim <- check_count(nsim, "nsim", 0)
  level <- check_level(level)
  lag1 <- check_three_lag1(lag1)
  progress <- check_flag(progress, "progress")
  # Each divided by its largest magnitude, as for the coherence: the
  # measures do not depend on the series' units. What the transforms are
  # made from, without the transforms (see pair_setup()).
  w <- lapply(series, function(s) {
    transform_setup(s / max(abs(s)), dt, smin, octaves, voices, omega0, 1,
                    TRUE, FALSE)
  })
  if (is.null(lag1)) lag1 <- vapply(w, function(v) v$grid$lag1, 0)
  lag1 <- unname(lag1)
  g <- w$y$grid
  # The time base: that of the first series that is a ts. The cone first,
  # while nothing of the result's size is held.
  frame <- pair_frame(list(x = w$y, time_base = w[[c(which(vapply(
    series, is.ts, NA)), 1L)[1]]]), NULL, lag1, level)
  frame$labels <- NULL
  none <- rep(NA_real_, length(g$period))
  thresholds <- list(partial = none, multiple = none, partial_average = none,
                     multiple_average = none)
  if (nsim > 0L) {
    thresholds <- .External("three_series_sim_call", length(w$y$series),
                            g$dt, g$omega0, g$period, as.double(g$voices),
                            lag1, nsim, level, frame$outside_cone, progress,
                            transform_fft_length(g), PACKAGE = "talvo")
  }
  threshold <- thresholds[[measure]]
  # After the loop, so that its scratch is gone before the result is made;
  # no transform is held whole. The entry refuses a value that is not
  # finite; a check in R here would hold a second reference to the
  # matrices, and dimnames<- would then copy them.
  r <- .External("three_series_series_call", w$y$series, w$x$series,
                 w$z$series, g$dt, g$omega0, g$period, as.double(g$voices),
                 threshold, transform_fft_length(g), measure == "partial",
                 PACKAGE = "talvo")
  dn <- grid_dimnames(g)
  dimnames(r$coherence) <- dn
  dimnames(r$mask) <- dn
  out <- list(coherence = r$coherence)
  if (measure == "partial") {
    dimnames(r$phase) <- dn
    out$phase <- r$phase
  }
  average_threshold <- thresholds[[paste0(measure, "_average")]]
  average_threshold[is.nan(average_threshold)] <- NA_real_
  structure(c(out, list(threshold = threshold, mask = r$mask, nsim = nsim,
                        average_threshold = average_threshold,
                        labels = labels), frame),
            class = paste0("talvo_", measure, "_coherence"))
}

three_labels <- function(y, x, z) {
  c(series_label(y, "y"), series_label(x, "x"), series_label(z, "z"))
}

# Three series for one analysis: each valid, one length, one time base
# among those that are ts, none constant.
check_three <- function(series) {
  names <- names(series)
  s <- Map(check_series, series, names)
  n <- length(s$y)
  for (k in c("x", "z")) {
    if (length(s[[k]]) != n) {
      stop_arg(k, sprintf("a series of the length of `y` (%d), not %d", n,
                          length(s[[k]])))
    }
  }
  ts_ones <- names[vapply(series, is.ts, NA)]
  for (k in ts_ones[-1]) {
    if (!isTRUE(all.equal(tsp(series[[k]]), tsp(series[[ts_ones[1]]])))) {
      stop_arg(k, sprintf("a ts on the time base of `%s` (the same start, end and frequency)",
                          ts_ones[1]))
    }
  }
  for (k in names) {
    if (!(max(s[[k]]) > min(s[[k]]))) stop_arg(k, "a series that is not constant")
  }
  invisible(s)
}

check_three_lag1 <- function(lag1) {
  if (is.null(lag1)) return(NULL)
  if (!is.numeric(lag1) || !length(lag1) %in% c(1L, 3L)) {
    stop_arg("lag1", "NULL or one or three numbers in (-1, 1)")
  }
  vapply(rep_len(lag1, 3L), check_lag1, 0)
}

# The object as the two-series helpers read it: the same fields, with a
# phase of NA for the multiple coherence, which has none.
three_as_pair <- function(x) {
  if (is.null(x$phase)) x$phase <- array(NA_real_, dim(x$coherence))
  x
}

three_title <- function(x) {
  if (inherits(x, "talvo_partial_coherence")) {
    sprintf("Partial wavelet coherence of %s with %s given %s", x$labels[1],
            x$labels[2], x$labels[3])
  } else {
    sprintf("Multiple wavelet coherence of %s with %s and %s", x$labels[1],
            x$labels[2], x$labels[3])
  }
}

#' @export
print.talvo_partial_coherence <- function(x, ...) print_three(x)

#' @export
print.talvo_multiple_coherence <- function(x, ...) print_three(x)

print_three <- function(x) {
  cat(sprintf("%s: %d time points x %d scales\n", three_title(x),
              nrow(x$coherence), ncol(x$coherence)))
  cat(sprintf("  periods %s to %s; %s\n",
              format(signif(min(x$period), 4)), format(signif(max(x$period), 4)),
              if (x$nsim > 0) sprintf(
                "%g%% thresholds from %d AR(1) surrogate triples (lag-1 %s)",
                100 * x$level, x$nsim,
                paste(format(signif(x$lag1, 3)), collapse = ", "))
              else "no significance test"))
  invisible(x)
}

#' Long form, summaries and pictures of three-series results
#'
#' `as.data.frame()` gives one row per time point and scale (`time`,
#' `period`, `coherence`, for the partial coherence `phase`, `significant`
#' and `outside_cone`); `summary()` one row per period, over the
#' coefficients outside the cone of influence: the measure averaged over
#' time, the Monte-Carlo level of that average (`threshold`, the `level`
#' quantile of the same average over the surrogate triples that give the
#' pointwise thresholds; `NA` with `nsim = 0`) and whether the average is
#' above it (`significant`), and, for the partial coherence, the phase averaged on the circle
#' and the lead it stands for (of `y`'s residual over `x`'s, in the
#' series' time unit: a positive phase means `y` leads).
#' `plot()` draws the measure over time and period as [coherence()]'s plot
#' does: the cone shaded, the significance contour and, for the partial
#' coherence, the phase arrows.
#'
#' @param x,object A result of [partial_coherence()] or
#'   [multiple_coherence()].
#' @param row.names,optional Not used.
#' @param main Title; by default it names the three series.
#' @param arrows Whether to draw the phase arrows (partial coherence only).
#' @param col Colours for increasing values.
#' @param xlab,ylab Axis labels; by default from the series' time base.
#' @param ... Passed on to [graphics::plot.window()] by `plot()`; not used
#'   otherwise.
#' @return `as.data.frame()` and `summary()` data frames; `plot()` `x`,
#'   invisibly.
#' @name three-results
NULL

#' @rdname three-results
#' @export
as.data.frame.talvo_partial_coherence <- function(x, row.names = NULL,
                                                  optional = FALSE, ...) {
  three_long_form(x)
}

#' @rdname three-results
#' @export
as.data.frame.talvo_multiple_coherence <- function(x, row.names = NULL,
                                                   optional = FALSE, ...) {
  three_long_form(x)
}

three_long_form <- function(x) {
  out <- pair_long_form(three_as_pair(x), "coherence", x$coherence)
  if (is.null(x$phase)) out$phase <- NULL
  out
}

#' @rdname three-results
#' @export
summary.talvo_partial_coherence <- function(object, ...) three_summary(object)

#' @rdname three-results
#' @export
summary.talvo_multiple_coherence <- function(object, ...) three_summary(object)

three_summary <- function(x) {
  # The loop of triples collects the level of each measure averaged over
  # time outside the cone from the same surrogates as the pointwise levels
  # (a result made before it did has none, and is summarised untested).
  tested <- x$nsim > 0L && !is.null(x$average_threshold)
  out <- pair_summary(three_as_pair(x), "coherence", x$coherence,
                      if (tested) x$average_threshold else NULL,
                      if (tested) sprintf(
                        "%g%% Monte-Carlo level of that average from %d surrogate triples",
                        100 * x$level, x$nsim) else if (x$nsim > 0L)
                        "the average is not tested (the plot's contour is the pointwise test)"
                      else "the average is not tested (no significance test was run, nsim = 0)")
  if (is.null(x$phase)) out$phase <- out$lead <- NULL
  attr(out, "title") <- three_title(x)
  class(out) <- c("summary.talvo_three", "data.frame")
  out
}

#' @export
print.summary.talvo_three <- function(x, ...) {
  print_pair_summary(x, "coherence", "coherence")
}

#' @rdname three-results
#' @export
plot.talvo_partial_coherence <- function(x, main = NULL, arrows = TRUE,
                                         col = NULL, xlab = NULL, ylab = NULL,
                                         ...) {
  plot_three(x, main, arrows, col, xlab, ylab, ...)
}

#' @rdname three-results
#' @export
plot.talvo_multiple_coherence <- function(x, main = NULL, arrows = FALSE,
                                          col = NULL, xlab = NULL, ylab = NULL,
                                          ...) {
  plot_three(x, main, FALSE, col, xlab, ylab, ...)
}

plot_three <- function(x, main, arrows, col, xlab, ylab, ...) {
  if (is.null(main)) main <- three_title(x)
  if (is.null(col)) col <- grDevices::hcl.colors(64, "viridis")
  at <- pretty(c(0, 1))
  draw_pair(three_as_pair(x), x$coherence, identity, list(
    zlim = c(0, 1), col = col, at = at, labels = format(at),
    title = if (inherits(x, "talvo_partial_coherence")) "partial coherence"
            else "multiple coherence"),
    main, arrows, xlab, ylab, ...)
  invisible(x)
}
