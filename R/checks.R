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
grid_attr <- function(coef, which) attr(coef, "talvo")[[which]]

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
