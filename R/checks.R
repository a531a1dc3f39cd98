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
grid_attr <- function(coef, which) attr(coef, "talvo")[[which]]
