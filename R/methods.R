#' A transform's rows and columns, summary and long form
#'
#' Subsetting keeps a transform wherever the result still is one: rows that
#' follow one another (the times follow, and the cone of influence stays
#' that of the whole series) and columns that span whole octaves of the grid
#' (`k * voices + 1` consecutive scales; the periods follow). Any other
#' selection gives what it gives on a base matrix: a plain complex matrix
#' (its rows named by time and its columns by period), or a vector where
#' `drop` makes one; one index, or a two-column matrix of (row, column)
#' pairs, picks elements. An index out of range is base R's error, and `NA`
#' indices give what they give on a base matrix (never a transform).
#'
#' Arithmetic, comparisons and the complex and mathematical functions of a
#' transform (`2 * w`, `w + w`, `Mod(w)`, `Re(w)`, `Arg(w)`, `log(Mod(w))`,
#' `t(w)`) give plain matrices, which no function of the package takes for
#' a transform.
#'
#' `summary()` gives the size and the grid, the series' variance and lag-1
#' autocorrelation, and the periods of the strongest peaks of the global
#' spectrum outside the cone of influence (the three strongest local maxima
#' inside the grid). `as.data.frame()` gives one row
#' per coefficient: `time`, `period`, `power` (`Mod^2`) and `phase` (`Arg`,
#' in radians) and `outside_cone`, time varying fastest.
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
  # Base R's matrix subsetting does the selection, its errors and its NA
  # rules; it keeps only dim and dimnames. Only the kept positions are
  # looked at after it, so a few elements of a long transform cost no more
  # than they do on a plain matrix.
  out <- NextMethod()
  if (nargs() - (!missing(drop)) < 3L || !is.matrix(out)) return(out)
  g <- attr(x, "talvo")
  rows <- if (missing(i)) seq_len(nrow(x)) else seq_len(nrow(x))[i]
  cols <- if (missing(j)) seq_len(ncol(x)) else
    stats::setNames(seq_len(ncol(x)), colnames(x))[j]
  consecutive <- function(k) {
    length(k) >= 1L && !anyNA(k) && all(diff(k) == 1L)
  }
  if (!is.list(g) || !is.numeric(g$voices) || !consecutive(rows) ||
      !consecutive(cols) || (length(cols) - 1L) %% g$voices != 0L) {
    times <- if (is.list(g) && is.numeric(g$start) && is.numeric(g$dt))
      g$start + (rows - 1) * g$dt else rows
    rownames(out) <- format(times, trim = TRUE)
    return(out)
  }
  g$first <- g$first + rows[1] - 1L
  g$start <- g$start + (rows[1] - 1L) * g$dt
  g$period <- g$period[cols]
  g$smin <- g$period[1]
  g$octaves <- as.integer((length(cols) - 1L) %/% g$voices)
  as_cwt(out, g)
}

# Arithmetic, comparisons and the complex and mathematical functions of a
# transform are plain matrices of its shape (its columns still named by
# period): 2 * w or Mod(w) is no transform whose record still holds.
#' @export
Ops.talvo_cwt <- function(e1, e2) plain_matrix(NextMethod())

#' @export
Math.talvo_cwt <- function(x, ...) plain_matrix(NextMethod())

#' @export
Complex.talvo_cwt <- function(z) plain_matrix(NextMethod())

#' @export
t.talvo_cwt <- function(x) plain_matrix(NextMethod())

plain_matrix <- function(m) {
  attr(m, "talvo") <- NULL
  class(m) <- NULL
  m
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
    dim = dim(object), period_range = range(g$period), octaves = g$octaves,
    voices = g$voices, dt = g$dt, omega0 = g$omega0, power = g$power,
    time_range = range(cwt_times(object)), variance = g$variance, lag1 = g$lag1,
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
  cat(sprintf("  time %s to %s, dt %s\n", format(signif(x$time_range[1], 6)),
              format(signif(x$time_range[2], 6)), format(x$dt)))
  cat(sprintf(
    "  periods %s to %s (%d octaves, %d voices), omega0 %s, power %d\n",
    format(signif(x$period_range[1], 4)), format(signif(x$period_range[2], 4)),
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
             power = Mod(z)^2, phase = Arg(z),
             outside_cone = as.vector(coi_mask(x)))
}
