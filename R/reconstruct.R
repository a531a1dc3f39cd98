#' Rebuild a series, or one band of it, from its wavelet coefficients
#'
#' The inverse of [cwt_morlet()] in the units of the original series. The
#' coefficients are brought to the energy normalisation (`power = 1`) and
#' transformed once more with the same wavelet, scale by scale, and the sum
#' is divided in the frequency domain, bin by bin, by the response of that
#' transform pair over the whole grid: for a complex exponential of angular
#' frequency `w`, `(2 * pi / dt) * sqrt(omega0 / (2 * pi)) * sum_j psi(a_j *
#' w)^2`, `psi` the Morlet spectrum and `a_j` the dilation of scale `j`. So
#' the whole grid gives back the series' content within its periods with
#' unit gain, however dense the grid and whatever `omega0`, and a band or a
#' mask gives that identity's share.
#'
#' Where the response is small the division is floored at `eps` times its
#' peak, `eps` half the smallest response over the grid's periods relative
#' to that peak (at most 0.25, at least 1e-6; 0.25 for the default grid).
#' Inside the grid the gain is therefore 1 to rounding. Outside it the gain
#' stays 1 while the response is above the floor, then falls as the
#' wavelet's Gaussian spectrum: for `omega0 = 6` and the default grid it is
#' 1 to about 5% beyond either end of the grid's periods, about one half at
#' 15% beyond, and below 1% from two thirds of an octave beyond (for larger
#' `omega0` the fall is steeper). Whatever lies there (the longest periods
#' of a short series, for one) is not in the result. The floor also bounds
#' what the sharp edges of a mask can bring in from outside the grid.
#'
#' A grid too sparse for its `omega0` (about `voices < omega0 / 10`, for
#' example one voice with `omega0 = 20`) has periods between its voices that
#' no coefficient sees: they cannot come back, and `reconstruct()` warns.
#'
#' Near either end, within the [cone_of_influence()], the zero padding
#' shows. The mean (or the straight line) that [cwt_morlet()] removed is
#' added back when the whole grid is rebuilt (no `periods`, no `mask`), and
#' left out of a band.
#'
#' @param w A transform from [cwt_morlet()].
#' @param periods `NULL`, or a range `c(from, to)` of periods: only the
#'   scales within it are used.
#' @param mask `NULL`, or a logical matrix of the shape of `w`: only the
#'   coefficients where it is `TRUE` are used (for example [coi_mask()]); or
#'   what [significance()] returned for `w`, for the coefficients above its
#'   threshold ([significance_mask()]).
#' @return A numeric vector (a `ts` when the transform was of one) of
#'   `nrow(w)` values.
#' @examples
#' t <- 1:1024
#' x <- sin(2 * pi * t / 20) + 0.5 * sin(2 * pi * t / 90)
#' w <- cwt_morlet(x)
#' band <- reconstruct(w, periods = c(60, 120))   # the slow sinusoid alone
#' sqrt(mean((band - 0.5 * sin(2 * pi * t / 90))[200:824]^2))
#' @export
reconstruct <- function(w, periods = NULL, mask = NULL) {
  check_transform(w)
  g <- attr(w, "talvo")
  if (!is.null(g$n) && nrow(w) != g$n) {
    warning("`w` holds ", nrow(w), " of the ", g$n, " time points of ",
            "a transform: the reconstruction is of that part alone, with its ",
            "own ends; reconstruct the whole transform and take the part of ",
            "the result for the series itself", call. = FALSE)
  }
  columns <- if (is.null(periods)) NULL else
    which(in_band(g$period, periods, null_ok = TRUE))
  if (inherits(mask, "talvo_significance")) mask <- significance_of(w, mask)
  if (!is.null(mask)) check_mask(mask, dim(w))
  # Each column brought to the energy normalisation (power 1) as the
  # compiled inverse gathers it; columns outside `periods` are not read.
  a <- g$period * g$omega0 / (2 * pi)
  weight <- if (g$power == 1L) NULL else a^((1 - g$power) / 2)
  # The inverse on the forward's FFT length, so that the pair's response is
  # that of one circle.
  z <- raw_inverse(w, g$dt, g$smin, g, g$omega0, weight, columns, mask,
                   equalise = equaliser_floor(g), nfft = transform_fft_length(g))
  x <- 2 * Re(z)
  if (is.null(periods) && is.null(mask)) x <- x + removed_line(g, nrow(w))
  check_computed(x)
  if (isTRUE(g$ts)) x <- ts(x, start = g$start, frequency = g$frequency)
  x
}

# What cwt_morlet() took off the rows of this transform (zero for a
# transform that recorded nothing): the whole grid's reconstruction puts it
# back, a band's does not, since the mean and the trend belong to no band.
removed_line <- function(g, n) {
  if (is.null(g$offset)) return(0)
  g$offset + g$slope * (g$first + seq_len(n) - 1)
}

# Columns whose scale lies in [from, to], to rounding. `periods` may be
# a missing argument of the caller (missing() follows the promise), and
# NULL is named in the message only where the caller takes it.
in_band <- function(scales, periods, null_ok = FALSE) {
  if (missing(periods) || !is.numeric(periods) || length(periods) != 2L ||
      !all(is.finite(periods)) || any(periods <= 0) ||
      periods[1] > periods[2]) {
    stop_arg("periods", paste0(if (null_ok) "NULL or " else "",
                               "two positive finite periods c(from, to)"))
  }
  sel <- scales >= periods[1] * (1 - 1e-9) & scales <= periods[2] * (1 + 1e-9)
  if (!any(sel)) {
    stop_arg("periods", sprintf(
      "a range that holds a scale of the grid (%s to %s)",
      format(signif(min(scales), 4)), format(signif(max(scales), 4))))
  }
  sel
}

# The mask of a significance() result, which must be of this transform.
significance_of <- function(w, s) {
  check_significance(s, "mask")
  if (!identical(s$w, w)) {
    stop_arg("mask", "NULL, a logical matrix, or the result of significance() for `w`")
  }
  significance_mask(s)
}

# The floor of the division by the grid's response, relative to its peak:
# half the smallest response over the grid's own periods, sampled at 16
# points a voice step over the two voice steps at either end and over one
# step in the middle (the response repeats from voice to voice in between),
# within [1e-6, 0.25]. Below 2e-6 the grid does not reach the periods
# between its voices, and that is said.
equaliser_floor <- function(g) {
  if (length(g$period) < 2L) return(0.25)
  half <- log(max(g$period) / min(g$period)) / 2
  step <- log(2) / g$voices
  edge <- seq(0, min(2 * step, half), length.out = 33)
  at <- exp(c(-half + edge, half - edge, step * (seq(0, 16) / 16 - 0.5)))
  response <- grid_response(g, at)
  # A grid whose every wavelet lies more than 9 widths off its peak at every
  # frequency of its own range sees only far tails; they are flat, and the
  # floor does not matter.
  if (!(max(response) > 0)) return(0.25)
  # The response's peak in the units the compiled division uses, (2 pi /
  # dt) sqrt(omega0 / 2 pi) max sum_j psi^2: if it is no normal double the
  # division cannot be made (dt = 1e300 with omega0 = 1e-300, say).
  peak <- 2 * pi * sqrt(g$omega0 / (2 * pi)) * max(response) / g$dt
  check_computed(if (peak >= .Machine$double.xmin) peak else NaN)
  least <- min(response) / max(response)
  if (least < 2e-6) {
    warning(sprintf(paste(
      "%d voices do not cover the periods between them at omega0 = %s:",
      "those periods cannot be rebuilt (more voices, or a smaller omega0)"),
      g$voices, format(g$omega0)), call. = FALSE)
  }
  min(0.25, max(1e-6, least / 2))
}

#' Cone of influence
#'
#' Near the ends of the series the wavelet reaches into the zero padding.
#' At scale `s` (dilation `a = s * omega0 / (2 * pi)`) the power of the
#' transform of an edge falls by `e^2` within `sqrt(2) * a`, so a
#' coefficient at distance `d` from the nearer end is taken as free of the
#' edge when its period is at most `sqrt(2) * pi * d / omega0`.
#'
#' @param w A transform from [cwt_morlet()].
#' @return `cone_of_influence()`: for each time point, the longest period
#'   free of edge effects. `coi_mask()`: a logical matrix of the shape of
#'   `w`, `TRUE` outside the cone.
#' @examples
#' w <- cwt_morlet(rnorm(200), octaves = 5)
#' range(cone_of_influence(w))
#' mean(coi_mask(w))
#' @export
cone_of_influence <- function(w) {
  check_transform(w)
  grid_cone(attr(w, "talvo"), nrow(w))
}

# The cone of the rows of a transform on the grid g.
grid_cone <- function(g, rows) {
  # Positions in the whole series, of which these rows may be a part.
  first <- if (is.null(g$first)) 0L else g$first
  n <- if (is.null(g$n)) rows else g$n
  .External("cone_of_influence_call", as.integer(n), as.integer(first),
            as.integer(rows), as.double(g$dt), as.double(g$omega0),
            PACKAGE = "talvo")
}

#' @rdname cone_of_influence
#' @export
coi_mask <- function(w) {
  column_mask(cone_of_influence(w), cwt_periods(w), TRUE)
}

# The logical matrix values[, j] > limit[j] (>= with or_equal), FALSE
# where that is NA; values a vector (the same for every column) or a
# matrix. Compiled, so that nothing of the matrix's size is made besides
# the result (outer() or sweep() would make two or three such
# temporaries).
column_mask <- function(values, limit, or_equal = FALSE) {
  if (!is.double(values)) storage.mode(values) <- "double"
  .External("column_mask_call", values, as.double(limit), or_equal,
            PACKAGE = "talvo")
}
