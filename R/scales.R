#' The dyadic grid of scales
#'
#' `octaves * voices + 1` scales from `smin` to `smin * 2^octaves`, `voices`
#' to an octave, each a Fourier period in the time unit of the series. They
#' are computed exactly as the compiled transforms compute them.
#'
#' @param smin The smallest scale: a positive period.
#' @param octaves Number of octaves, a whole number of 0 or more.
#' @param voices Scales per octave, a whole number of 1 or more.
#' @return A numeric vector of `octaves * voices + 1` increasing scales.
#' @examples
#' morlet_scales(2, octaves = 3, voices = 4)
#' @export
morlet_scales <- function(smin, octaves, voices) {
  smin <- check_number(smin, "smin")
  g <- check_grid(octaves, voices)
  check_grid_range(smin, g)
  grid_scales(smin, g$J, g$voices)
}

# s_j = exp(ln 2 * ((j - 1) / voices)) * smin, in the order the library
# uses, so the R and C grids agree to the last bit.
grid_scales <- function(smin, J, voices) {
  exp(log(2) * ((seq_len(J) - 1) / voices)) * smin
}
