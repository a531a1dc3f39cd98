#' Continuous Morlet wavelet transform
#'
#' Transforms a real series with the Morlet wavelet at the scales of
#' [morlet_scales()], in the Fourier domain: the series is zero-padded at
#' its end to a power of two, so near both ends the coefficients feel the
#' padding (see [cone_of_influence()]).
#'
#' A scale is the Fourier period at which the wavelet's spectrum peaks; the
#' wavelet at scale `s` is dilated by `a = s * omega0 / (2 * pi)` and its
#' coefficients are multiplied by `sqrt(a^power * 2 * pi / dt)`.
#' With `power = 0` a unit sinusoid has the same coefficient magnitude at
#' its own period whatever that period is (about `0.94` for `omega0 = 6`);
#' with `power = 1` the transform keeps energy, which is the pairing that
#' [invmorlet()] and [reconstruct()] expect.
#'
#' @param x A numeric vector or a univariate `ts`, free of `NA`. A series
#'   of another class that [stats::as.ts()] converts (a regular `zoo` or
#'   `xts` series, for example) is taken through it, time base included; one
#'   it cannot convert without filling gaps is refused.
#' @param dt The sampling interval; for a `ts` its `deltat()`.
#' @param smin The smallest scale (period), by default two samples.
#' @param octaves Number of octaves above `smin`; by default enough to reach
#'   periods of about a third of the series' duration.
#' @param voices Scales per octave.
#' @param omega0 Centre frequency of the Morlet wavelet (dimensionless).
#' @param power Normalisation exponent, a whole number from -3 to 3.
#' @return A complex matrix of class `talvo_cwt`, one row per time point and
#'   one column per scale, the columns named by their period; attribute
#'   `"talvo"` holds the grid (`scales`, `dt`, `smin`, `octaves`, `voices`,
#'   `omega0`, `power`) and the series' time base.
#' @examples
#' x <- sin(2 * pi * (1:512) / 32)
#' w <- cwt_morlet(x, octaves = 5, voices = 8)
#' dim(w)
#' cwt_periods(w)[which.max(colMeans(Mod(w)))]
#' @export
cwt_morlet <- function(x, dt = if (is.ts(x)) deltat(x) else 1, smin = 2 * dt,
                       octaves = NULL, voices = 12, omega0 = 6, power = 1) {
  x <- regular_series(x)
  start <- if (is.ts(x)) tsp(x)[1] else 0
  xs <- check_series(x)
  dt <- check_number(dt, "dt")
  smin <- check_number(smin, "smin")
  omega0 <- check_number(omega0, "omega0")
  power <- check_count(power, "power", -3, 3)
  n <- length(xs)
  if (is.null(octaves)) octaves <- default_octaves(n, dt, smin)
  g <- check_grid(octaves, voices)
  check_grid_range(smin, g)
  # The compiled entry allocates the n x J complex matrix and the engine
  # writes each scale's column straight into it.
  coef <- .Call("cwtmorlet_call", xs, dt, smin, g$octaves, g$voices, omega0,
                power, PACKAGE = "talvo")
  grid <- list(scales = grid_scales(smin, g$J, g$voices), dt = dt,
               smin = smin, octaves = g$octaves, voices = g$voices,
               omega0 = omega0, power = power, start = start,
               ts = is.ts(x), frequency = if (is.ts(x)) frequency(x) else NA)
  as_cwt(coef, grid)
}

# Octaves from smin up to about a third of the duration n * dt, at least 0.
default_octaves <- function(n, dt, smin) {
  max(0L, as.integer(floor(log2(n * dt / 3 / smin))))
}

# The attributes are set one by one on the matrix itself: structure() would
# copy the whole matrix to set them.
as_cwt <- function(coef, grid) {
  dimnames(coef) <- list(NULL, format(signif(grid$scales, 4), trim = TRUE))
  attr(coef, "talvo") <- grid
  class(coef) <- "talvo_cwt"
  coef
}

#' Periods and times of a wavelet transform
#'
#' @param coef A transform from [cwt_morlet()].
#' @return `cwt_periods()`: the scale of each column, a period in the time unit
#'   of the series. `cwt_times()`: the time of each row.
#' @examples
#' w <- cwt_morlet(ts(rnorm(120), start = 2000, frequency = 12), octaves = 3)
#' range(cwt_periods(w))
#' range(cwt_times(w))
#' @export
cwt_periods <- function(coef) {
  check_transform(coef)
  grid_attr(coef, "scales")
}

#' @rdname cwt_periods
#' @export
cwt_times <- function(coef) {
  check_transform(coef)
  grid_attr(coef, "start") + (seq_len(nrow(coef)) - 1) * grid_attr(coef, "dt")
}

check_transform <- function(coef, name = "coef") {
  if (!inherits(coef, "talvo_cwt") || is.null(attr(coef, "talvo"))) {
    stop_arg(name, "a transform made by cwt_morlet()")
  }
  invisible(coef)
}

#' @export
print.talvo_cwt <- function(x, ...) {
  g <- attr(x, "talvo")
  if (is.null(g) || !is.matrix(x)) return(print(unclass(x), ...))
  cat(sprintf(
    "Morlet wavelet transform: %d time points x %d scales\n", nrow(x), ncol(x)))
  cat(sprintf(
    "  periods %s to %s (%d octaves, %d voices), dt %s, omega0 %s, power %d\n",
    format(signif(min(g$scales), 4)), format(signif(max(g$scales), 4)),
    g$octaves, g$voices, format(g$dt), format(g$omega0), g$power))
  invisible(x)
}
