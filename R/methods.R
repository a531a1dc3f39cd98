#' A transform's rows and columns, summary and long form
#'
#' Subsetting keeps a transform wherever the result still is one: rows that
#' follow one another (the times follow, and the cone of influence stays
#' that of the whole series) and columns that span whole octaves of the grid
#' (`k * voices + 1` consecutive scales; the periods follow). Any other
#' selection gives a plain complex matrix, its rows named by time and its
#' columns by period, with an attribute `"note"` that says why it is no
#' transform; a single index, or a selection that `drop` makes a vector,
#' gives a plain vector.
#'
#' `summary()` gives the size and the grid, the series' variance and lag-1
#' autocorrelation, and the periods of the strongest peaks of the global
#' spectrum outside the cone of influence (the three strongest local maxima
#' inside the grid). `as.data.frame()` gives one row
#' per coefficient: `time`, `period`, `power` (`Mod^2`) and `phase` (`Arg`,
#' in radians), time varying fastest.
#'
#' @param x,object A transform from [cwt_morlet()].
#' @param i,j Rows (time points) and columns (scales).
#' @param drop Whether a single row or column becomes a vector.
#' @param row.names,optional Ignored; part of the generic.
#' @param ... Ignored.
#' @return `[`: a transform, a plain matrix or a vector, as above.
#'   `summary()`: an object of class `summary.talvo_cwt`, which prints.
#'   `as.data.frame()`: a data frame of `nrow(x) * ncol(x)` rows.
#' @examples
#' w <- cwt_morlet(ts(rnorm(240), start = 2000, frequency = 12), voices = 4)
#' w[13:60, 5:13]            # a transform: 4 years, two octaves
#' class(w[c(1, 3), ])       # a plain matrix
#' summary(w)
#' head(as.data.frame(w))
#' @name transform-methods
NULL

#' @rdname transform-methods
#' @export
`[.talvo_cwt` <- function(x, i, j, ..., drop = TRUE) {
  g <- attr(x, "talvo")
  plain <- unclass(x)
  attr(plain, "talvo") <- NULL
  dimnames(plain) <- list(format(cwt_times(x), trim = TRUE), colnames(x))
  if (nargs() - (!missing(drop)) < 3L) return(as.vector(plain)[i])
  rows <- index_of(nrow(x), rownames(plain), if (missing(i)) NULL else i,
                   "i", "rows")
  cols <- index_of(ncol(x), colnames(plain), if (missing(j)) NULL else j,
                   "j", "columns")
  out <- plain[rows, cols, drop = drop]
  if (!is.matrix(out)) return(out)
  consecutive <- function(k) length(k) >= 1L && all(diff(k) == 1L)
  if (!consecutive(rows) || !consecutive(cols) ||
      (length(cols) - 1L) %% g$voices != 0L) {
    attr(out, "note") <- paste(
      "not a talvo transform: its rows are not consecutive time points or",
      "its columns not whole octaves of the grid")
    return(out)
  }
  g$first <- g$first + rows[1] - 1L
  g$start <- g$start + (rows[1] - 1L) * g$dt
  g$scales <- g$scales[cols]
  g$smin <- g$scales[1]
  g$octaves <- as.integer((length(cols) - 1L) %/% g$voices)
  dimnames(out) <- NULL
  as_cwt(out, g)
}

# Positions 1 ... n selected by an index of any kind R allows; one that
# selects no position (NA, beyond the n, a name not there) is refused by
# the index's name.
index_of <- function(n, names, index, name, what) {
  if (is.null(index)) return(seq_len(n))
  at <- unname(stats::setNames(seq_len(n), names)[index])
  if (anyNA(at)) {
    stop_arg(name, sprintf(
      "an index of the transform's %d %s, without NA and none beyond them",
      n, what))
  }
  at
}

#' @rdname transform-methods
#' @export
summary.talvo_cwt <- function(object, ...) {
  check_transform(object, "object")
  peaks <- 3L
  g <- attr(object, "talvo")
  gs <- global_spectrum(object, outside_cone = TRUE)
  p <- gs$power
  # Local maxima of the global spectrum, strongest first; the ends of the
  # grid are no peaks (the power may go on rising beyond them).
  inner <- which(!is.na(p))
  top <- inner[vapply(inner, function(k) {
    k > 1L && k < length(p) && !is.na(p[k - 1L]) && !is.na(p[k + 1L]) &&
      p[k] >= p[k - 1L] && p[k] > p[k + 1L]
  }, logical(1))]
  top <- top[order(p[top], decreasing = TRUE)][seq_len(min(peaks, length(top)))]
  structure(list(
    dim = dim(object), periods = range(g$scales), octaves = g$octaves,
    voices = g$voices, dt = g$dt, omega0 = g$omega0, power = g$power,
    times = range(cwt_times(object)), variance = g$variance, lag1 = g$lag1,
    removed = c(offset = g$offset, slope = g$slope),
    peaks = data.frame(period = gs$period[top], power = p[top],
                       significant = gs$threshold[top] > 0 &
                         p[top] > gs$threshold[top])),
    class = "summary.talvo_cwt")
}

#' @export
print.summary.talvo_cwt <- function(x, ...) {
  cat(sprintf("Morlet wavelet transform: %d time points x %d scales\n",
              x$dim[1], x$dim[2]))
  cat(sprintf("  time %s to %s, dt %s\n", format(signif(x$times[1], 6)),
              format(signif(x$times[2], 6)), format(x$dt)))
  cat(sprintf(
    "  periods %s to %s (%d octaves, %d voices), omega0 %s, power %d\n",
    format(signif(x$periods[1], 4)), format(signif(x$periods[2], 4)),
    x$octaves, x$voices, format(x$omega0), x$power))
  cat(sprintf("  series: variance %s, lag-1 autocorrelation %.3f\n",
              format(signif(x$variance, 4)), x$lag1))
  cat("  strongest periods (global spectrum outside the cone, 95% test):\n")
  for (k in seq_len(nrow(x$peaks))) {
    cat(sprintf("    %10s  power %s%s\n", format(signif(x$peaks$period[k], 4)),
                format(signif(x$peaks$power[k], 4)),
                if (isTRUE(x$peaks$significant[k])) "  significant" else ""))
  }
  invisible(x)
}

#' @rdname transform-methods
#' @export
as.data.frame.talvo_cwt <- function(x, row.names = NULL, optional = FALSE,
                                    ...) {
  check_transform(x, "x")
  z <- as.vector(unclass(x))
  data.frame(time = rep(cwt_times(x), ncol(x)),
             period = rep(cwt_periods(x), each = nrow(x)),
             power = Mod(z)^2, phase = Arg(z))
}
