#' Rebuild a series, or one band of it, from its wavelet coefficients
#'
#' The inverse of [cwt_morlet()] in the units of the original series. The
#' coefficients are brought to the energy normalisation (`power = 1`), the
#' raw inverse [invmorlet()] is taken, and its real part is divided by the
#' grid's own reconstruction factor: the response of the transform pair to
#' a sinusoid inside the grid's band. For a complex exponential of angular
#' frequency `w` that response is
#' `(2 * pi / dt) * sqrt(omega0 / (2 * pi)) * sum_j psi(a_j * w)^2`,
#' `psi` the Morlet spectrum and `a_j` the dilation of scale `j`; a real
#' sinusoid keeps half of it, in its positive frequencies. The factor is the
#' mean of that response over one voice step at the centre of the band,
#' where it repeats from voice to voice.
#'
#' Only what the grid covers comes back: the series' mean and periods far
#' outside `range(cwt_periods(coef))` are not in the result, and within the
#' [cone_of_influence()] of either end the zero padding shows.
#'
#' @param coef A transform from [cwt_morlet()].
#' @param periods `NULL`, or a range `c(from, to)` of periods: only the
#'   scales within it are used.
#' @param mask `NULL`, or a logical matrix of the shape of `coef`: only the
#'   coefficients where it is `TRUE` are used (for example [coi_mask()], or
#'   a significance mask).
#' @return A numeric vector (a `ts` when the transform was of one) of
#'   `nrow(coef)` values.
#' @examples
#' t <- 1:1024
#' x <- sin(2 * pi * t / 20) + 0.5 * sin(2 * pi * t / 90)
#' w <- cwt_morlet(x)
#' band <- reconstruct(w, periods = c(60, 120))   # the slow sinusoid alone
#' sqrt(mean((band - 0.5 * sin(2 * pi * t / 90))[200:824]^2))
#' @export
reconstruct <- function(coef, periods = NULL, mask = NULL) {
  check_transform(coef)
  g <- attr(coef, "talvo")
  columns <- if (is.null(periods)) NULL else which(in_band(g$scales, periods))
  if (!is.null(mask)) check_mask(mask, dim(coef))
  # Each column brought to the energy normalisation (power 1) as the
  # compiled inverse gathers it; columns outside `periods` are not read.
  a <- g$scales * g$omega0 / (2 * pi)
  weight <- if (g$power == 1L) NULL else a^((1 - g$power) / 2)
  z <- raw_inverse(coef, g$dt, g$smin, g, g$omega0, weight, columns, mask)
  x <- 2 * Re(z) / reconstruction_factor(g)
  check_computed(x)
  if (isTRUE(g$ts)) x <- ts(x, start = g$start, frequency = g$frequency)
  x
}

# Columns whose scale lies in [from, to], to rounding.
in_band <- function(scales, periods) {
  if (!is.numeric(periods) || length(periods) != 2L ||
      !all(is.finite(periods)) || any(periods <= 0) ||
      periods[1] > periods[2]) {
    stop_arg("periods", "NULL or two positive finite periods c(from, to)")
  }
  sel <- scales >= periods[1] * (1 - 1e-9) & scales <= periods[2] * (1 + 1e-9)
  if (!any(sel)) {
    stop_arg("periods", sprintf(
      "a range that holds a scale of the grid (%s to %s)",
      format(signif(min(scales), 4)), format(signif(max(scales), 4))))
  }
  sel
}

check_mask <- function(mask, shape) {
  if (!is.logical(mask) || !is.matrix(mask) || !identical(dim(mask), shape) ||
      anyNA(mask)) {
    stop_arg("mask", sprintf(
      "NULL or a logical %d x %d matrix without NA", shape[1], shape[2]))
  }
  mask
}

# Response of forward (power 1) then invmorlet to exp(i w t), averaged in
# log frequency v = log(w) over one voice step about the band's centre
# w_c = 2 pi / sqrt(smin smax). With u = a_j e^v the mean of
# sum_j psi(a_j e^v)^2 over the step is
#   (1 / step) sum_j integral of psi(u)^2 / u du,
# u from a_j w_c e^(-step/2) to a_j w_c e^(step/2), where
# a_j w_c = omega0 s_j / sqrt(smin smax) holds no dt, and psi(u)^2 =
# exp(-(u - omega0)^2) / sqrt(pi) is below e^-100 of its peak beyond
# |u - omega0| = 10, so each integral runs over at most 20 units of u
# whatever the size of omega0 (a fixed sampling in v misses a peak of
# width 1 / omega0 once omega0 is large). dt enters last, in one division,
# so the factor stays finite wherever it is a double.
reconstruction_factor <- function(g) {
  step <- log(2) / g$voices
  centre <- g$omega0 * (g$scales / sqrt(min(g$scales)) / sqrt(max(g$scales)))
  lo <- pmax(centre * exp(-step / 2), g$omega0 - 10)
  hi <- pmin(centre * exp(step / 2), g$omega0 + 10)
  psi2_per_u <- function(u) exp(-(u - g$omega0)^2) / (sqrt(pi) * u)
  parts <- vapply(which(lo < hi), function(j) stats::integrate(
    psi2_per_u, lo[j], hi[j], rel.tol = 1e-10)$value, numeric(1))
  response <- sum(parts) / step
  check_computed(2 * pi * sqrt(g$omega0 / (2 * pi)) * response / g$dt)
}

#' Cone of influence
#'
#' Near the ends of the series the wavelet reaches into the zero padding.
#' At scale `s` (dilation `a = s * omega0 / (2 * pi)`) the power of the
#' transform of an edge falls by `e^2` within `sqrt(2) * a`, so a
#' coefficient at distance `d` from the nearer end is taken as free of the
#' edge when its period is at most `sqrt(2) * pi * d / omega0`.
#'
#' @param coef A transform from [cwt_morlet()].
#' @return `cone_of_influence()`: for each time point, the longest period
#'   free of edge effects. `coi_mask()`: a logical matrix of the shape of
#'   `coef`, `TRUE` outside the cone.
#' @examples
#' w <- cwt_morlet(rnorm(200), octaves = 5)
#' range(cone_of_influence(w))
#' mean(coi_mask(w))
#' @export
cone_of_influence <- function(coef) {
  check_transform(coef)
  g <- attr(coef, "talvo")
  k <- seq_len(nrow(coef)) - 1
  d <- g$dt * pmin(k, nrow(coef) - 1 - k)
  sqrt(2) * pi * d / g$omega0
}

#' @rdname cone_of_influence
#' @export
coi_mask <- function(coef) {
  outer(cone_of_influence(coef), cwt_periods(coef), `>=`)
}
