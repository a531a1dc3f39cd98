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

# The coefficients given, or those the centring recorded for each series
# (lag1_coefficient() of it), as cwt_morlet() records them.
pair_lag1 <- function(lag1, w) {
  if (!is.null(lag1)) return(lag1)
  c(w$x$grid$lag1, w$y$grid$lag1)
}

# What the two transforms on one grid are made from, in the energy
# normalisation, each series centred as cwt_morlet() centres it: the
# series and the grids the transforms would carry (transform_setup()),
# without the transforms, which the entries make a scale at a time. The
# coherence does not depend on the series' units, so for it each is first
# divided by its largest magnitude: the products of the transforms that
# its smoothing sums then stay far from overflow and underflow whatever
# the series' size.
pair_setup <- function(x, y, dt, smin, octaves, voices, omega0, scale) {
  if (scale) {
    x <- x / max(abs(x))
    y <- y / max(abs(y))
  }
  sx <- transform_setup(x, dt, smin, octaves, voices, omega0, 1, TRUE, FALSE)
  sy <- transform_setup(y, dt, smin, octaves, voices, omega0, 1, TRUE, FALSE)
  list(x = sx, y = sy, time_base = if (is.ts(x) || !is.ts(y)) sx else sy)
}

# What both results carry besides their own matrices, from the grids the
# transforms would carry (as coi_mask(), cwt_periods(), cwt_times() and
# cone_of_influence() of them).
pair_frame <- function(w, labels, lag1, level) {
  g <- w$x$grid
  n <- length(w$x$series)
  cone <- grid_cone(g, n)
  tb <- w$time_base$grid
  list(outside_cone = column_mask(cone, g$period, TRUE), period = g$period,
       time = tb$start + (seq_len(n) - 1) * tb$dt, cone = cone,
       lag1 = lag1, level = level, labels = labels, grid = tb)
}
