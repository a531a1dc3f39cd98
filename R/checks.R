# Argument checks shared by the exported functions. Each stops with a
# message that names the argument, before anything reaches compiled code.

# The library pads to a power of two held in a 32-bit integer: at most 2^30
# time points. A grid has at most 2^24 scales: a transform of one point on
# them is already 256 MB, and the scales alone of 2^31 (R's limit on a
# matrix's columns) 16 GB, which a process asked for them may be killed
# over; so the limit is checked before anything is allocated. n x J itself
# is limited only by memory.
max_points <- 2^30
max_scales <- 2^24

stop_arg <- function(name, what) {
  stop(sprintf("`%s` must be %s", name, what), call. = FALSE)
}

check_number <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x <= 0) {
    stop_arg(name, "a single positive finite number")
  }
  as.double(x)
}

check_count <- function(x, name, min, max = .Machine$integer.max) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) ||
      x != round(x) || x < min || x > max) {
    stop_arg(name, sprintf("a single whole number from %s to %s",
                           format(min), format(max, scientific = FALSE)))
  }
  as.integer(x)
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    stop_arg(name, "TRUE or FALSE")
  }
  x
}

# A real series: a numeric vector or a univariate regular ts, finite.
check_series <- function(x, name = "x") {
  if (is.ts(x) && (NCOL(x) != 1L || length(tsp(x)) != 3L ||
                   !all(is.finite(tsp(x))) || !(deltat(x) > 0))) {
    stop_arg(name, "a univariate ts with a finite positive sampling interval")
  }
  if (!is.numeric(x) || !is.null(dim(x)) && NCOL(x) != 1L) {
    stop_arg(name, "a numeric vector or a univariate ts")
  }
  if (length(x) < 1L || length(x) > max_points) {
    stop_arg(name, sprintf("of length 1 to 2^30, not %.0f", length(x)))
  }
  if (!all(is.finite(x))) stop_arg(name, "free of NA, NaN and Inf")
  as.double(x)
}

# A series of a class with an as.ts() method of its own (zoo, xts, ...)
# keeps its time base through as.ts(), when that gives back the same values
# as a regular ts; one that as.ts() can only convert by filling gaps with NA
# or by dropping its times is refused, so that its times are never lost
# unnoticed. Plain vectors and ts pass as they are. The zoo family goes
# through zoo's own method, which checks the regularity and keeps the times
# (xts's as.ts() keeps neither: it starts every series at 1).
#
# With uneven_hint (cwt_morlet(), a single series) the refusal says how
# uneven the index is and names wwz(), which takes it as it is.
regular_series <- function(x, name = "x", uneven_hint = FALSE) {
  if (is.ts(x) || !has_ts_method(x)) return(x)
  kind <- class(x)[1]
  if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
    x <- zoo::as.zoo(x)
  }
  y <- tryCatch(stats::as.ts(x), warning = function(w) NULL,
                error = function(e) NULL)
  if (!is.ts(y) || NROW(y) != NROW(x)) {
    hint <- ""
    if (uneven_hint && inherits(x, "zoo")) {
      d <- diff(as.numeric(zoo::index(x)))
      if (length(d) && all(is.finite(d))) {
        hint <- sprintf(paste0(
          " (its spacings run from %s to %s, median %s); or analyse it at",
          " its own times with wwz()"), format(signif(min(d), 4)),
          format(signif(max(d), 4)), format(signif(stats::median(d), 4)))
      }
    }
    stop_arg(name, sprintf(paste0(
      "a numeric vector or a univariate ts: this %s is not regular enough",
      " for as.ts() to keep its times; convert it to a regular ts first%s"),
      kind, hint))
  }
  y
}

has_ts_method <- function(x) {
  any(vapply(class(x), function(k)
    !is.null(utils::getS3method("as.ts", k, optional = TRUE)), logical(1)))
}

# The grid's largest scale, smin * 2^octaves as grid_scales() forms it, must
# be a finite double: beyond it the scales are Inf.
check_grid_range <- function(smin, g) {
  top <- exp(log(2) * ((g$J - 1) / g$voices)) * smin
  if (!is.finite(top)) {
    stop_arg("octaves", sprintf(paste(
      "small enough that the largest scale, smin * 2^octaves, is a finite",
      "number (here %s * 2^%d)"), format(smin), g$octaves))
  }
  invisible(g)
}

# The grid: J = octaves * voices + 1 scales, at most max_scales.
check_grid <- function(octaves, voices) {
  octaves <- check_count(octaves, "octaves", 0)
  voices <- check_count(voices, "voices", 1, max_scales - 1)
  J <- as.double(octaves) * voices + 1
  if (J > max_scales) {
    stop_arg("octaves", sprintf(paste(
      "such that octaves * voices + 1 is at most 2^24 scales (here %.0f)"), J))
  }
  list(octaves = octaves, voices = voices, J = as.integer(J))
}

# A coefficient matrix: complex or numeric, J columns, stored as complex or
# double (an integer matrix is converted). Whether its values are finite is
# checked by the compiled entry as it reads them, without an n x J
# temporary.
check_coef <- function(coef, J, name = "coef") {
  if (!is.matrix(coef) || !(is.complex(coef) || is.numeric(coef))) {
    stop_arg(name, "a complex or numeric matrix, one column per scale")
  }
  if (nrow(coef) < 1L || nrow(coef) > max_points) {
    stop_arg(name, "a matrix of 1 to 2^30 rows")
  }
  if (ncol(coef) != J) {
    stop_arg(name, sprintf(
      "a matrix of octaves * voices + 1 = %d columns, not %d", J, ncol(coef)))
  }
  if (is.integer(coef)) storage.mode(coef) <- "double"
  coef
}

# Grid parameters that a transform carries as attributes, or NULL.
grid_attr <- function(w, which) attr(w, "talvo")[[which]]

# A result from finite input that is not finite (a factor applied in R
# overflowed) is no result. A double vector is read without a copy: its
# range is NA or infinite exactly when one of its values is.
check_computed <- function(values) {
  finite <- if (is.complex(values)) all(is.finite(values))
            else all(is.finite(range(values)))
  if (!finite) {
    stop("talvo could not compute the transform: memory could not be had, ",
         "or a value overflowed", call. = FALSE)
  }
  invisible(values)
}

# A transform is a complex matrix of class talvo_cwt whose columns are the
# scales of its grid.
is_transform <- function(w) {
  g <- attr(w, "talvo")
  inherits(w, "talvo_cwt") && is.list(g) && is.complex(w) &&
    is.matrix(w) && is.numeric(g$period) && ncol(w) == length(g$period)
}

# Every function that reads a transform comes through here: its shape,
# then each field of the record cwt_morlet() wrote that the analyses read,
# so that a record changed by hand is refused with the field's name.
check_transform <- function(w, name = "w") {
  if (!is_transform(w)) stop_arg(name, "a transform made by cwt_morlet()")
  g <- attr(w, "talvo")
  bad <- function(field, what) {
    stop(sprintf("`%s` is a transform whose record was changed: its field `%s` must be %s",
                 name, field, what), call. = FALSE)
  }
  one <- function(v) is.numeric(v) && length(v) == 1L && !is.na(v)
  positive <- function(v) one(v) && is.finite(v) && v > 0
  whole <- function(v, lo) one(v) && is.finite(v) && v == round(v) && v >= lo
  if (!all(is.finite(g$period)) || !all(g$period > 0)) {
    bad("period", "positive finite periods, one per column")
  }
  for (field in c("dt", "smin", "omega0")) {
    if (!positive(g[[field]])) bad(field, "a single positive finite number")
  }
  if (!whole(g$voices, 1)) bad("voices", "a whole number of 1 or more")
  if (!whole(g$octaves, 0)) bad("octaves", "a whole number of 0 or more")
  if (!whole(g$power, -3) || g$power > 3) {
    bad("power", "a whole number from -3 to 3")
  }
  if (!whole(g$n, 1) || !whole(g$first, 0) || g$first + nrow(w) > g$n) {
    bad(if (whole(g$n, 1)) "first" else "n",
        "the position of these rows in the series")
  }
  for (field in c("start", "offset", "slope")) {
    if (!one(g[[field]]) || !is.finite(g[[field]])) {
      bad(field, "a single finite number")
    }
  }
  if (!one(g$sd) || !is.finite(g$sd) || g$sd < 0) {
    bad("sd", "a single finite number of 0 or more")
  }
  # The variance of a series of huge values may overflow where its sd
  # does not: the tests work in units of the sd.
  if (!one(g$variance) || g$variance < 0) {
    bad("variance", "a single number of 0 or more")
  }
  if (!one(g$lag1) || !is.finite(g$lag1) || abs(g$lag1) >= 1) {
    bad("lag1", "a single number in (-1, 1)")
  }
  if (!is.logical(g$ts) || length(g$ts) != 1L || is.na(g$ts)) {
    bad("ts", "TRUE or FALSE")
  }
  if (g$ts && !positive(g$frequency)) {
    bad("frequency", "a single positive finite number")
  }
  invisible(w)
}

check_range <- function(r, name) {
  if (!is.numeric(r) || length(r) != 2L || !all(is.finite(r)) ||
      !(r[1] < r[2])) {
    stop_arg(name, "NULL or two increasing finite numbers")
  }
  as.double(r)
}

check_level <- function(level, name = "level") {
  if (!is.numeric(level) || length(level) != 1L || !is.finite(level) ||
      level <= 0 || level >= 1) {
    stop_arg(name, "a single number in (0, 1)")
  }
  as.double(level)
}

# One of `choices` as match.arg() takes it (the whole vector for the first,
# or one value, abbreviated or not), with the argument's name in the error.
check_choice <- function(x, choices, name) {
  refuse <- function(e) {
    stop_arg(name, paste0("one of ", paste0('"', choices, '"', collapse = ", ")))
  }
  if (!is.character(x)) refuse()
  tryCatch(match.arg(x, choices), error = refuse)
}

check_significance <- function(s, name = "s") {
  if (!inherits(s, "talvo_significance") || !is.list(s) ||
      !is.numeric(s$relative)) {
    stop_arg(name, "a result of significance()")
  }
  if (!is_transform(s$w)) {
    stop_arg(name, "a result of significance(), whose `w` is the transform it tested")
  }
  check_transform(s$w, paste0(name, "$w"))
  if (length(s$relative) != ncol(s$w)) {
    stop_arg(name, "a result of significance() for its transform `w`")
  }
  invisible(s)
}

check_lag1 <- function(alpha, name = "lag1") {
  if (!is.numeric(alpha) || length(alpha) != 1L || !is.finite(alpha) ||
      abs(alpha) >= 1) {
    stop_arg(name, "a single number in (-1, 1)")
  }
  as.double(alpha)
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

check_mask <- function(mask, shape) {
  if (!is.logical(mask) || !is.matrix(mask) || !identical(dim(mask), shape) ||
      anyNA(mask)) {
    stop_arg("mask", sprintf(
      "NULL or a logical %d x %d matrix without NA", shape[1], shape[2]))
  }
  mask
}

# The columns of a numeric matrix or ts as a list of series; a ts's columns
# keep its time base.
check_columns <- function(x, name = "x") {
  if (is.ts(x) && (length(tsp(x)) != 3L || !all(is.finite(tsp(x))) ||
                   !(deltat(x) > 0))) {
    stop_arg(name, "a ts with a finite positive sampling interval")
  }
  if (!is.numeric(x) || !is.null(dim(x)) && length(dim(x)) != 2L) {
    stop_arg(name, paste("a numeric matrix, ts or data frame, one series",
                         "per column"))
  }
  if (NROW(x) < 1L || NROW(x) > max_points || NCOL(x) < 1L) {
    stop_arg(name, sprintf(
      "of 1 to 2^30 rows and at least one column, not %.0f x %.0f",
      NROW(x), NCOL(x)))
  }
  if (!all(is.finite(x))) stop_arg(name, "free of NA, NaN and Inf")
  if (is.null(dim(x))) return(list(x))
  lapply(seq_len(ncol(x)), function(k) x[, k])
}

# A two-series result whose fields are all there: one with a field
# removed is refused by the field's name rather than printed or drawn
# wrong.
check_pair_result <- function(x, measure, name = "x") {
  fields <- c(measure, "phase", "threshold", "mask", "outside_cone", "period",
              "time", "cone", "lag1", "level", "labels", "grid")
  missing <- setdiff(fields, names(x))
  if (length(missing) > 0L) {
    stop_arg(name, sprintf("a result with its field %s (it has none)",
                           paste0("`", missing, "`", collapse = ", ")))
  }
  # The fields per coefficient are time x period, as `time` and `period`
  # say; those per scale and per time point as long as these.
  n <- length(x$time)
  J <- length(x$period)
  for (f in c(measure[1], "phase", "mask", "outside_cone")) {
    d <- dim(x[[f]])
    if (length(d) != 2L || d[1] != n || d[2] != J) {
      stop_arg(name, sprintf(paste(
        "a result whose field `%s` is a %d x %d matrix (its %d times by its",
        "%d periods), not %s"), f, n, J, n, J,
        if (length(d) == 2L) sprintf("%d x %d", d[1], d[2]) else
          sprintf("a vector of %d", length(x[[f]]))))
    }
  }
  for (f in c("threshold", "cone")) {
    want <- if (f == "threshold") J else n
    if (length(x[[f]]) != want) {
      stop_arg(name, sprintf("a result whose field `%s` has %d values (one per %s), not %d",
                             f, want, if (f == "threshold") "period" else "time",
                             length(x[[f]])))
    }
  }
  invisible(x)
}
