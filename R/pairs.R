# What the two-series analyses share: the pair's time base, the names of
# its series, its checks' results, its two transforms on one grid and the
# fields of both results.

# The default sampling interval of a pair: the time base of whichever is
# a ts.
pair_dt <- function(x, y) {
  if (is.ts(x)) deltat(x) else if (is.ts(y)) deltat(y) else 1
}

# The name of a series for titles: the expression it was given as when
# that is a name or a call, else the argument's name.
series_label <- function(expr, default) {
  if (is.name(expr)) return(as.character(expr))
  if (is.call(expr)) {
    label <- deparse1(expr)
    if (nchar(label) > 60L) label <- paste0(substr(label, 1L, 57L), "...")
    return(label)
  }
  default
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
  list(outside_cone = coi_mask(w$x), period = cwt_periods(w$x),
       time = cwt_times(w$time_base), cone = cone_of_influence(w$x),
       lag1 = lag1, level = level, labels = labels,
       grid = attr(w$time_base, "talvo"))
}
