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
  g <- check_grid(octaves, voices)
  check_grid_range(smin, g)
  coef <- check_coef(coef, g$J)
  raw_inverse(coef, dt, smin, g, omega0)
}

# The compiled inverse on checked arguments. coef is read where it lies,
# complex or double, whatever its class: only the columns `columns` (NULL:
# all, else increasing column numbers), column c multiplied by weight[c]
# (NULL: 1), and where the logical matrix mask is not TRUE a coefficient
# counts as 0. With equalise a number eps, the sum is divided bin by bin by
# the whole grid's response to a power-1 transform, floored at eps times
# its largest value, so that 2 * Re() of the result is the series itself
# within the grid. The entry checks that every coefficient it reads is
# finite.
raw_inverse <- function(coef, dt, smin, g, omega0, weight = NULL,
                        columns = NULL, mask = NULL, equalise = NULL,
                        nfft = 0L) {
  .External("invmorlet_call", coef, dt, smin, g$octaves, g$voices, omega0,
            weight, columns, mask, equalise, as.integer(nfft),
            PACKAGE = "talvo")
}
