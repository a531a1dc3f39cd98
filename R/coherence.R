#' Cross-wavelet transform of two series
#'
#' The cross-wavelet transform `W_xy = W_x * Conj(W_y)` of two series on
#' one grid of scales, its power `Mod(W_xy)` and its phase `Arg(W_xy)`,
#' with the significance of the power against the two series' red-noise
#' backgrounds (Torrence & Compo 1998, eq. 31).
#'
#' Each series is centred (its mean removed) and transformed by
#' [cwt_morlet()] in the energy normalisation (`power = 1`), in which white
#' noise of variance `sigma^2` has `E|W|^2 = sigma^2` at every scale. Under
#' the null hypothesis of two independent AR(1) series with lag-1
#' coefficients `lag1` and standard deviations `sd`, `Mod(W_xy) / (sd_x *
#' sd_y)` is distributed as `sqrt(P_x * P_y) * Z / 2`, where `P` is the
#' AR(1) spectrum relative to white noise at the scale's period and `Z` the
#' square root of the product of two independent chi-squared variables of
#' 2 degrees of freedom. Its quantiles are computed, not tabled:
#' `P(Z > z) = z * K1(z)` (`K1` the modified Bessel function), so the 95%
#' point is 3.999.
#'
#' A phase of 0 means the two series move together at that period, `pi`
#' that they move against each other, and a positive phase `phi` that `x`
#' leads `y` by `phi / (2 * pi)` periods.
#'
#' @param x,y Two series of the same length: numeric vectors or univariate
#'   `ts` on the same time base.
#' @param dt The sampling interval; for a `ts` its `deltat()`.
#' @param smin,octaves,voices,omega0 The grid and the wavelet, as for
#'   [cwt_morlet()].
#' @param level The level of the significance test, between 0 and 1.
#' @param lag1 `NULL` to estimate the lag-1 autocorrelations of `x` and `y`
#'   from the series, or one or two numbers between -1 and 1 (0 is white
#'   noise).
#' @param background `"band"` (the exact expectation) or `"peak"` (Torrence
#'   and Compo's), each series' background as [significance()] has it.
#' @return An object of class `talvo_cross`: a list with `cross` (the
#'   complex n x J matrix `W_xy`), `power` (`Mod(cross)`), `phase` (radians),
#'   `threshold` (per scale, in the units of `power`), `mask` (`power >
#'   threshold`), `coi` (`TRUE` outside the cone of influence), `periods`,
#'   `times`, `cone` ([cone_of_influence()]), `sd`, `lag1`, `level` and the
#'   grid.
#' @seealso [coherence()] for the coherence, which does not grow with the
#'   series' own power.
#' @examples
#' t <- 1:512
#' x <- sin(2 * pi * t / 32) + rnorm(512)
#' y <- sin(2 * pi * (t - 4) / 32) + rnorm(512)   # y lags x by 4 samples
#' xw <- cross_wavelet(x, y, octaves = 6)
#' j <- which.min(abs(xw$periods - 32))
#' mean(xw$mask[xw$coi[, j], j])                   # mostly significant
#' median(xw$phase[xw$coi[, j], j]) / (2 * pi) * 32 # about 4
#' @export
cross_wavelet <- function(x, y, dt = pair_dt(x, y), smin = 2 * dt,
                          octaves = NULL, voices = 12, omega0 = 6,
                          level = 0.95, lag1 = NULL,
                          background = c("band", "peak")) {
  labels <- c(series_label(substitute(x), "x"), series_label(substitute(y), "y"))
  x <- regular_series(x, "x")
  y <- regular_series(y, "y")
  check_pair(x, y)
  level <- check_level(level)
  lag1 <- check_pair_lag1(lag1)
  background <- check_choice(background, c("band", "peak"), "background")
  w <- pair_transforms(x, y, dt, smin, octaves, voices, omega0, FALSE)
  lag1 <- pair_lag1(lag1, w)
  cross <- unclass(w$x) * Conj(unclass(w$y))
  attributes(cross) <- list(dim = dim(w$x), dimnames = dimnames(w$x))
  power <- Mod(cross)
  if (!all(is.finite(power))) {
    stop("talvo could not compute the cross-wavelet transform: a value ",
         "overflowed", call. = FALSE)
  }
  gx <- attr(w$x, "talvo")
  gy <- attr(w$y, "talvo")
  sd <- c(gx$sd, gy$sd)
  threshold <- cross_threshold(level, gx, gy, lag1, background)
  structure(c(list(cross = cross, power = power, phase = Arg(cross),
                   threshold = threshold,
                   mask = sweep(power, 2, threshold, `>`), sd = sd),
              pair_frame(w, labels, lag1, level)),
            class = "talvo_cross")
}

#' Wavelet coherence and phase of two series
#'
#' The wavelet coherence of Torrence & Webster (1999), in the form of
#' Grinsted, Moore & Jevrejeva (2004):
#' `R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) * S(|W_y|^2 / s))`, between 0
#' and 1, and the phase `Arg(S(W_xy / s))`. The smoothing `S` is that of
#' the Morlet wavelet: at each scale a Gaussian `exp(-t^2 / (2 * s^2))` in
#' time, `s` the wavelet's dilation `scale * omega0 / (2 * pi)`, applied in
#' the Fourier domain (the series counts as zero beyond its ends), then a
#' boxcar 0.6 octaves wide across scales, with fractional weights for the
#' scales at its ends. It is compiled; the coherence of two series of 1000
#' points on 85 scales takes milliseconds.
#'
#' The significance is found by Monte-Carlo: `sim` pairs of independent
#' AR(1) series with the lag-1 coefficients of `x` and `y` are transformed
#' and smoothed the same way, and at each scale the `level` quantile of
#' their coherence over the coefficients outside the cone of influence is
#' the threshold. The random numbers are R's, so [set.seed()] reproduces
#' the thresholds; 1000 pairs of 1000 points on 85 scales take a few
#' seconds on one core. In an interactive session a progress bar shows
#' for runs longer than a second, and an interrupt stops the loop.
#'
#' With `surrogates = "fourier"` the pairs are instead the two series' own
#' phase-randomised surrogates, drawn independently (Theiler et al. 1992,
#' Physica D 58, 77-94): each keeps its series' periodogram exactly, so the
#' null hypothesis is two independent stationary linear Gaussian processes
#' with the series' own spectra.
#'
#' The phase reads as for [cross_wavelet()]: 0 in phase, `pi` anti-phase,
#' and a positive phase `phi` means `x` leads `y` by `phi / (2 * pi)`
#' periods. The plot draws it as arrows: right in phase, left anti-phase,
#' down `x` leading by a quarter period, up `x` lagging by one.
#'
#' @inheritParams cross_wavelet
#' @param sim The number of surrogate pairs; 0 skips the test (the
#'   thresholds are then `NA` and the mask all `FALSE`).
#' @param progress Whether to show a progress bar during long runs.
#' @param surrogates `"ar1"` or `"fourier"`, as above.
#' @param areawise Whether to run the area-wise test on the mask as well
#'   (as [significance()] does for the power; a second run of `sim` pairs
#'   gives the critical area at the thresholds of the first).
#' @return An object of class `talvo_coherence`: a list with `coherence`
#'   (the n x J matrix of `R^2`), `phase` (radians), `threshold` (per
#'   scale), `mask` (`coherence > threshold`), `coi` (`TRUE` outside the
#'   cone of influence), `periods`, `times`, `cone`, `lag1`, `sim`,
#'   `level` and the grid.
#' @examples
#' set.seed(1)
#' t <- 1:400
#' common <- sin(2 * pi * t / 25)
#' x <- common + rnorm(400)
#' y <- -common + rnorm(400)                 # anti-phase at period 25
#' wc <- coherence(x, y, octaves = 6, sim = 100)
#' summary(wc)
#' plot(wc)
#' @export
coherence <- function(x, y, dt = pair_dt(x, y), smin = 2 * dt, octaves = NULL,
                      voices = 12, omega0 = 6, sim = 300, level = 0.95,
                      lag1 = NULL, progress = interactive(),
                      surrogates = c("ar1", "fourier"), areawise = FALSE) {
  labels <- c(series_label(substitute(x), "x"), series_label(substitute(y), "y"))
  x <- regular_series(x, "x")
  y <- regular_series(y, "y")
  check_pair(x, y)
  sim <- check_count(sim, "sim", 0)
  level <- check_level(level)
  lag1 <- check_pair_lag1(lag1)
  progress <- check_flag(progress, "progress")
  surrogates <- check_choice(surrogates, c("ar1", "fourier"), "surrogates")
  areawise <- check_flag(areawise, "areawise")
  w <- pair_transforms(x, y, dt, smin, octaves, voices, omega0, TRUE)
  lag1 <- pair_lag1(lag1, w)
  g <- attr(w$x, "talvo")
  r <- .External("coherence_call", w$x, w$y, g$dt, g$omega0, g$scales,
             as.double(g$voices), PACKAGE = "talvo")
  check_computed(r$coherence)
  frame <- pair_frame(w, labels, lag1, level)
  threshold <- rep(NA_real_, ncol(w$x))
  series <- if (surrogates == "fourier") list(
    surrogate_series(g, "x"), surrogate_series(attr(w$y, "talvo"), "y"))
  pairs <- function(area = NULL) {
    .External("coherence_sim_call", nrow(w$x), g$dt, g$omega0, g$scales,
              as.double(g$voices), lag1, sim, level, frame$coi, progress,
              transform_fft_length(g), series, area, PACKAGE = "talvo")
  }
  if (sim > 0L) threshold <- pairs()
  dimnames(r$coherence) <- dimnames(r$phase) <- dimnames(w$x)
  mask <- sweep(r$coherence, 2, threshold, `>`)
  mask[is.na(mask)] <- FALSE
  extra <- if (areawise && sim > 0L) {
    coherence_areawise(mask, g, frame$coi, threshold, pairs)
  }
  structure(c(list(coherence = r$coherence, phase = r$phase,
                   threshold = threshold, mask = mask, sim = sim), frame,
              extra),
            class = "talvo_coherence")
}

# The default sampling interval of a pair: the time base of whichever is
# a ts.
pair_dt <- function(x, y) {
  if (is.ts(x)) deltat(x) else if (is.ts(y)) deltat(y) else 1
}

# The name of a series for titles: the expression it was given as when
# that is a name or a call, else the argument's name.
series_label <- function(expr, default) {
  if (is.name(expr)) return(as.character(expr))
  if (is.call(expr)) return(deparse(expr, width.cutoff = 60L, nlines = 1L))
  default
}

# Two series for one analysis: each a valid series, the same length, one
# time base when both are ts, neither constant (a constant has no
# variation to relate).
check_pair <- function(x, y) {
  xs <- check_series(x, "x")
  ys <- check_series(y, "y")
  if (length(ys) != length(xs)) {
    stop_arg("y", sprintf("a series of the length of `x` (%d), not %d",
                          length(xs), length(ys)))
  }
  if (is.ts(x) && is.ts(y) && !isTRUE(all.equal(tsp(x), tsp(y)))) {
    stop_arg("y", "a ts on the time base of `x` (the same start, end and frequency)")
  }
  if (!(max(xs) > min(xs))) stop_arg("x", "a series that is not constant")
  if (!(max(ys) > min(ys))) stop_arg("y", "a series that is not constant")
  list(x = xs, y = ys)
}

# The AR(1) coefficients of the pair's background as given: NULL (to be
# estimated), or one number for both or one each.
check_pair_lag1 <- function(lag1) {
  if (is.null(lag1)) return(NULL)
  if (!is.numeric(lag1) || !length(lag1) %in% 1:2) {
    stop_arg("lag1", "NULL or one or two numbers in (-1, 1)")
  }
  vapply(rep_len(lag1, 2L), check_lag1, 0)
}

# The coefficients given, or those cwt_morlet() recorded for each centred
# series (lag1_coefficient() of it).
pair_lag1 <- function(lag1, w) {
  if (!is.null(lag1)) return(lag1)
  c(attr(w$x, "talvo")$lag1, attr(w$y, "talvo")$lag1)
}

# The two transforms on one grid, in the energy normalisation, each series
# centred by cwt_morlet(). The coherence does not depend on the series'
# units, so for it each is first divided by its largest magnitude: the
# products of the transforms that its smoothing sums then stay far from
# overflow and underflow whatever the series' size.
pair_transforms <- function(x, y, dt, smin, octaves, voices, omega0, scale) {
  if (scale) {
    x <- x / max(abs(x))
    y <- y / max(abs(y))
  }
  wx <- cwt_morlet(x, dt = dt, smin = smin, octaves = octaves,
                   voices = voices, omega0 = omega0, power = 1)
  wy <- cwt_morlet(y, dt = dt, smin = smin, octaves = octaves,
                   voices = voices, omega0 = omega0, power = 1)
  list(x = wx, y = wy, time_base = if (is.ts(x) || !is.ts(y)) wx else wy)
}

# What both results carry besides their own matrices.
pair_frame <- function(w, labels, lag1, level) {
  list(coi = coi_mask(w$x), periods = cwt_periods(w$x),
       times = cwt_times(w$time_base), cone = cone_of_influence(w$x),
       lag1 = lag1, level = level, labels = labels,
       grid = attr(w$time_base, "talvo"))
}

# The level-point of Z = sqrt(X1 X2), X1, X2 independent chi-squared with
# nu degrees of freedom (Torrence & Compo 1998, eq. 30-31 and table 3 of
# the errata: 3.999 at 95% for nu = 2).
chisq_product_quantile <- function(level, nu = 2) {
  stats::uniroot(function(z) chisq_product_tail(z, nu) - (1 - level),
                 c(1e-8, 100), tol = 1e-13)$root
}

# P(Z > z). For nu = 2, X1 X2 / 4 is the product of two unit exponentials:
# P(X1 X2 > z^2) = int_0^inf (1/2) exp(-u/2) exp(-z^2 / (2 u)) du
#                = z K1(z),
# by int_0^inf exp(-a u - b / u) du = 2 sqrt(b / a) K1(2 sqrt(a b)). For
# other nu, the integral over the first variable numerically, in log u so
# that the density's singularity at 0 (nu = 1) is harmless.
chisq_product_tail <- function(z, nu) {
  if (nu == 2) return(z * besselK(z, 1))
  top <- log(stats::qchisq(1e-20, nu, lower.tail = FALSE))
  stats::integrate(function(v) {
    exp(stats::dchisq(exp(v), nu, log = TRUE) + v) *
      stats::pchisq(z^2 * exp(-v), nu, lower.tail = FALSE)
  }, -80, top, rel.tol = 1e-12, subdivisions = 1000L)$value
}

# The level threshold of Mod(W_xy) per scale: Torrence & Compo (1998)
# eq. 31, sd_x sd_y (Z_2(level) / 2) sqrt(P_x P_y). P is each series' AR(1)
# background as significance() evaluates it (background_power(): the
# spectrum averaged over the band the wavelet sees at the scale, the
# expected |W|^2 per unit variance), so that the two tests agree.
cross_threshold <- function(level, gx, gy, lag1, kind = "band") {
  background <- sqrt(background_power(gx, lag1[1], kind) *
                       background_power(gy, lag1[2], kind))
  gx$sd * gy$sd * chisq_product_quantile(level, 2) / 2 * background
}

# A two-series result whose fields are all there: one with a field
# removed is refused by the field's name rather than printed or drawn
# wrong.
check_pair_result <- function(x, measure, name = "x") {
  fields <- c(measure, "phase", "threshold", "mask", "coi", "periods",
              "times", "cone", "lag1", "level", "labels", "grid")
  missing <- setdiff(fields, names(x))
  if (length(missing) > 0L) {
    stop_arg(name, sprintf("a result with its field %s (it has none)",
                           paste0("`", missing, "`", collapse = ", ")))
  }
  invisible(x)
}

#' @export
print.talvo_cross <- function(x, ...) {
  check_pair_result(x, "power")
  cat(sprintf("Cross-wavelet transform of %s and %s: %d time points x %d scales\n",
              x$labels[1], x$labels[2], nrow(x$power), ncol(x$power)))
  cat(sprintf("  periods %s to %s; %g%% significance against AR(1) backgrounds (lag-1 %s, %s)\n",
              format(signif(min(x$periods), 4)), format(signif(max(x$periods), 4)),
              100 * x$level, format(signif(x$lag1[1], 3)),
              format(signif(x$lag1[2], 3))))
  invisible(x)
}

#' @export
print.talvo_coherence <- function(x, ...) {
  check_pair_result(x, c("coherence", "sim"))
  cat(sprintf("Wavelet coherence of %s and %s: %d time points x %d scales\n",
              x$labels[1], x$labels[2], nrow(x$coherence), ncol(x$coherence)))
  cat(sprintf("  periods %s to %s; %s\n",
              format(signif(min(x$periods), 4)), format(signif(max(x$periods), 4)),
              if (x$sim > 0) sprintf(
                "%g%% thresholds from %d AR(1) surrogate pairs (lag-1 %s, %s)",
                100 * x$level, x$sim, format(signif(x$lag1[1], 3)),
                format(signif(x$lag1[2], 3))) else "no significance test"))
  invisible(x)
}

#' Long form and summaries of two-series results
#'
#' `as.data.frame()` gives one row per time point and scale; `summary()`
#' one row per scale, over the coefficients outside the cone of influence:
#' the mean of the measure, its threshold, the share of coefficients above
#' it, and where there are any, their mean phase (the direction of the mean
#' of `exp(1i * phase)`) and the lead of `x` over `y` it stands for, in the
#' time unit of the series (`phase / (2 * pi) * period`).
#'
#' @param x,object A result of [coherence()] or [cross_wavelet()].
#' @param row.names,optional Not used.
#' @param ... Not used.
#' @return `as.data.frame()`: a data frame with `time`, `period`, the
#'   measure (`coherence` or `power`), `phase`, `significant` and
#'   `outside_coi`. `summary()`: a data frame of class
#'   `summary.talvo_coherence` or `summary.talvo_cross` with `period`, the
#'   measure, `threshold`, `significant`, `phase` and `lead`.
#' @examples
#' x <- ts(sin(2 * pi * (1:240) / 12) + rnorm(240), frequency = 12)
#' y <- ts(sin(2 * pi * (1:240) / 12 - 1) + rnorm(240), frequency = 12)
#' wc <- coherence(x, y, sim = 50)
#' head(as.data.frame(wc))
#' s <- summary(wc)
#' s[which.min(abs(s$period - 1)), ]
#' @name pair-results
NULL

#' @rdname pair-results
#' @export
as.data.frame.talvo_coherence <- function(x, row.names = NULL,
                                          optional = FALSE, ...) {
  pair_long_form(x, "coherence", x$coherence)
}

#' @rdname pair-results
#' @export
as.data.frame.talvo_cross <- function(x, row.names = NULL, optional = FALSE,
                                      ...) {
  pair_long_form(x, "power", x$power)
}

pair_long_form <- function(x, what, values) {
  n <- length(x$times)
  out <- data.frame(time = rep(x$times, length(x$periods)),
                    period = rep(x$periods, each = n))
  out[[what]] <- as.vector(values)
  out$phase <- as.vector(x$phase)
  out$significant <- as.vector(x$mask)
  out$outside_coi <- as.vector(x$coi)
  out
}

#' @rdname pair-results
#' @export
summary.talvo_coherence <- function(object, ...) {
  pair_summary(object, "coherence", object$coherence)
}

#' @rdname pair-results
#' @export
summary.talvo_cross <- function(object, ...) {
  pair_summary(object, "power", object$power)
}

pair_summary <- function(x, what, values) {
  outside <- x$coi
  values[!outside] <- NA
  significant <- x$mask & outside
  unit <- exp(1i * x$phase)
  unit[!significant] <- NA
  mean_phase <- Arg(colMeans(unit, na.rm = TRUE))
  mean_phase[colSums(significant) == 0] <- NA
  out <- data.frame(period = x$periods)
  out[[what]] <- colMeans(values, na.rm = TRUE)
  out$threshold <- x$threshold
  out$significant <- colSums(significant) / pmax(colSums(outside), 1)
  out$significant[colSums(outside) == 0] <- NA
  out$phase <- mean_phase
  out$lead <- mean_phase / (2 * pi) * x$periods
  rownames(out) <- NULL
  attr(out, "labels") <- x$labels
  attr(out, "level") <- x$level
  structure(out, class = c(paste0("summary.", class(x)[1]), "data.frame"))
}

#' @export
print.summary.talvo_coherence <- function(x, ...) print_pair_summary(x, "coherence")

#' @export
print.summary.talvo_cross <- function(x, ...) print_pair_summary(x, "cross-wavelet power")

# The header names `what` of the two series, or is the summary's "title".
print_pair_summary <- function(x, what) {
  labels <- attr(x, "labels")
  title <- attr(x, "title")
  if (is.null(title)) title <- sprintf("%s of %s and %s", what, labels[1], labels[2])
  cat(title, ", outside the cone of influence, by period:\n", sep = "")
  rows <- which(x$significant > 0)
  if (length(rows) == 0L) {
    cat(sprintf("  nowhere significant at the %g%% level\n", 100 * attr(x, "level")))
    return(invisible(x))
  }
  cat(sprintf("  significant at the %g%% level at %d of %d periods%s;\n",
              100 * attr(x, "level"), length(rows), nrow(x),
              if (length(rows) < nrow(x)) " (the others are left out)" else ""))
  if (!is.null(x$lead)) {
    cat("  lead: the time by which", labels[1], "leads", labels[2], "\n")
  }
  shown <- as.data.frame(unclass(x))[rows, , drop = FALSE]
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
#' @return `x`, invisibly.
#' @examples
#' set.seed(2)
#' t <- 1:300
#' x <- sin(2 * pi * t / 20) + rnorm(300)
#' y <- sin(2 * pi * (t - 5) / 20) + rnorm(300)  # y lags x: arrows down
#' plot(coherence(x, y, octaves = 5, sim = 50))
#' plot(cross_wavelet(x, y, octaves = 5))
#' @name pair-plots
NULL

#' @rdname pair-plots
#' @export
plot.talvo_coherence <- function(x, main = NULL, arrows = TRUE, col = NULL,
                                 xlab = NULL, ylab = NULL, ...) {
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
  if (is.null(main)) main <- sprintf("Cross-wavelet power of %s and %s",
                                     x$labels[1], x$labels[2])
  if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
  draw_pair(x, x$power, log10, list(col = col, values = "log",
                                    title = "cross-wavelet power"),
            main, arrows, xlab, ylab, ...)
}

# The picture both share, on the scalogram's parts: the measure averaged
# over the time points of each pixel column and drawn through `scale`
# (identity, or log10 for the power), the contour where that average
# crosses the threshold, the cone, the arrows, the period axis and the key
# that `key` describes (its zlim by default from the values drawn).
draw_pair <- function(x, values, scale, key, main, arrows, xlab, ylab, ...) {
  labels <- axis_labels(x$grid)
  with_key(TRUE, function() {
    tt <- x$times
    lp <- log2(x$periods)
    bins <- device_columns(length(tt))
    mean_values <- bin_rows(values, bins)
    z <- scale(mean_values)
    z[!is.finite(z)] <- NA
    if (is.null(key$zlim)) key$zlim <- default_zlim(z)
    xr <- time_span(tt, x$grid$dt)
    yr <- period_span(x$periods)
    graphics::plot.window(xlim = xr, ylim = rev(yr), xaxs = "i", yaxs = "i",
                          ...)
    graphics::rasterImage(colour_raster(z, key$zlim, key$col), xr[1], yr[2],
                          xr[2], yr[1], interpolate = FALSE)
    if (any(is.finite(x$threshold)) && bins > 1L && length(lp) > 1L) {
      draw_contour(sweep(log10(mean_values), 2, log10(x$threshold), `-`),
                   xr, lp)
    }
    draw_cone(x$cone, tt, yr, bins)
    if (isTRUE(arrows)) draw_phase_arrows(x, tt, lp)
    graphics::axis(1)
    period_axis(2, yr)
    graphics::box()
    graphics::title(main = main, xlab = if (is.null(xlab)) labels[1] else xlab,
                    ylab = if (is.null(ylab)) labels[2] else ylab)
    key
  })
  invisible(x)
}

# The mean of the rows of z over `bins` runs of consecutive rows of about
# equal length: one per pixel column.
bin_rows <- function(z, bins) {
  if (bins >= nrow(z)) return(z)
  group <- ceiling(seq_len(nrow(z)) * bins / nrow(z))
  rowsum(z, group, reorder = FALSE) / tabulate(group, bins)
}

# Arrows on a lattice of about 36 time points by 3 per octave, where the
# measure is significant outside the cone. The direction is set in inches,
# so that it reads the same whatever the axes' scales: (cos phase,
# -sin phase), down for a positive phase.
draw_phase_arrows <- function(x, tt, lp) {
  it <- seq(1, length(tt), by = max(1, round(length(tt) / 36)))
  jt <- seq(1, length(lp), by = max(1, x$grid$voices %/% 3))
  pick <- as.matrix(expand.grid(t = it, j = jt))
  pick <- pick[(x$mask & x$coi)[pick], , drop = FALSE]
  if (nrow(pick) == 0L) return(invisible())
  phase <- x$phase[pick]
  half <- 0.07  # inches
  x0 <- graphics::grconvertX(tt[pick[, 1]], "user", "inches")
  y0 <- graphics::grconvertY(lp[pick[, 2]], "user", "inches")
  dx <- half * cos(phase)
  dy <- -half * sin(phase)
  graphics::arrows(graphics::grconvertX(x0 - dx, "inches", "user"),
                   graphics::grconvertY(y0 - dy, "inches", "user"),
                   graphics::grconvertX(x0 + dx, "inches", "user"),
                   graphics::grconvertY(y0 + dy, "inches", "user"),
                   length = 0.04, lwd = 1.2)
}
