# Argument checks shared by the exported functions. Each stops with a
# message that names the argument, before anything reaches compiled code.

# The library pads to a power of two held in a 32-bit integer: at most 2^30
# time points. A transform has at most 2^31 - 1 columns (R counts a
# matrix's columns in int); n x J itself is limited only by memory.
max_points <- 2^30
max_columns <- .Machine$integer.max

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
regular_series <- function(x, name = "x") {
  if (is.ts(x) || !has_ts_method(x)) return(x)
  kind <- class(x)[1]
  if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE)) {
    x <- zoo::as.zoo(x)
  }
  y <- tryCatch(stats::as.ts(x), warning = function(w) NULL,
                error = function(e) NULL)
  if (!is.ts(y) || NROW(y) != NROW(x)) {
    stop_arg(name, sprintf(paste(
      "a numeric vector or a univariate ts: this %s is not regular enough",
      "for as.ts() to keep its times; convert it to a regular ts first"),
      kind))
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

# The grid: J = octaves * voices + 1 scales.
check_grid <- function(octaves, voices) {
  octaves <- check_count(octaves, "octaves", 0)
  voices <- check_count(voices, "voices", 1)
  J <- as.double(octaves) * voices + 1
  if (J > max_columns) stop_arg("octaves", "such that octaves * voices + 1 < 2^31")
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
