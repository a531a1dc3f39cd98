#' Raw inverse Morlet transform
#'
#' The compiled inverse exactly as it computes it: for every scale `s` of
#' the grid, the column's complex coefficients transformed once more with
#' the same wavelet (normalisation exponent 0), weighted by `s^(-1/2)` and
#' summed. No admissibility constant or scale-spacing factor enters; see
#' [reconstruct()] for the series in its own units.
#'
#' @param coef A complex (or numeric) matrix, one row per time point, one
#'   column per scale of the grid; a transform from [cwt_morlet()] brings
#'   its own grid, which the other arguments then default to.
#' @param dt Sampling interval.
#' @param smin Smallest scale of the grid.
#' @param octaves,voices The grid: `ncol(coef)` must be
#'   `octaves * voices + 1`.
#' @param omega0 Centre frequency of the Morlet wavelet.
#' @return A complex vector of `nrow(coef)` values.
#' @examples
#' w <- cwt_morlet(sin(2 * pi * (1:256) / 16), octaves = 4, voices = 8)
#' z <- invmorlet(w)
#' z2 <- invmorlet(unclass(w), dt = 1, smin = 2, octaves = 4, voices = 8)
#' all.equal(z, z2)
#' @export
invmorlet <- function(coef, dt = grid_attr(coef, "dt"),
                      smin = grid_attr(coef, "smin"),
                      octaves = grid_attr(coef, "octaves"),
                      voices = grid_attr(coef, "voices"),
                      omega0 = if (is.null(grid_attr(coef, "omega0"))) 6
                               else grid_attr(coef, "omega0")) {
  if (!is.matrix(coef)) {
    stop_arg("coef", "a complex or numeric matrix, one column per scale")
  }
  dt <- check_number(dt, "dt")
  smin <- check_number(smin, "smin")
  omega0 <- check_number(omega0, "omega0")
  g <- check_grid(nrow(coef), octaves, voices)
  check_grid_range(smin, g)
  coef <- check_coef(coef, g$J)
  raw_inverse(coef, dt, smin, g, omega0)
}

# The .C call on checked arguments; coef flattened time-major.
raw_inverse <- function(coef, dt, smin, g, omega0) {
  n <- nrow(coef)
  coef <- unclass(coef)
  out <- .C("invmorlet",
            coef_re = as.double(t(Re(coef))), coef_im = as.double(t(Im(coef))),
            n = as.integer(n), dt = dt, smin = smin, octaves = g$octaves,
            voices = g$voices, omega0 = omega0, rec_re = double(n),
            rec_im = double(n), NAOK = TRUE, PACKAGE = "talvo")
  check_computed(out$rec_re)
  complex(real = out$rec_re, imaginary = out$rec_im)
}
