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
#' The transform is that of the series followed by the zero padding, on the
#' FFT's circle, and its wavelets leave coefficients at the padded times
#' that `w` does not hold. By default (`padding = "filled"`) they
#' are those of the series whose transform is nearest to `w` in least
#' squares, so that the result is the inverse of the whole circle's
#' coefficients: a transform's series comes back as its content within the
#' grid from end to end, the base-R FFT band-pass of the padded series. For
#' a transform as `cwt_morlet()` made it, that series is the one it
#' recorded (checked, scale by scale, against `w`: one transform more),
#' and the whole grid or a band is its band-pass, made in the frequency
#' domain (in about the time of the rows' inverse); a mask takes those
#' coefficients at the padded times as it holds at the series' nearer end.
#' A `w` whose coefficients were changed is no such transform: its
#' series is found by conjugate gradients on the normal equations,
#' preconditioned by the division by the response (40 to 100 steps, each a
#' transform of the grid and its inverse, more on grids whose voices barely
#' meet; the base-R band-pass to 1e-5 or closer on grids of 6 voices or
#' more, about 1e-4 where the voices barely meet). `padding = "zero"`
#' takes them as zero, the single inverse of the rows: less accurate near
#' both ends, and along the
#' whole series at the longest periods of a short series and on grids whose
#' voices barely meet. A transform on its own circle (`pad = FALSE` with
#' `n` a power of two) has no padding, and a part of a transform is
#' reconstructed from its rows alone.
#'
#' Near either end, within the [cone_of_influence()], the zero padding
#' shows (the more with `padding = "zero"`), and what the series holds
#' beyond the grid's periods (its step against the padding, for one) is
#' not in the result. The mean (or the straight line) that [cwt_morlet()] removed is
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
#' @param padding `"filled"` (the default): the coefficients at the
#'   padded times beyond the series' ends are those of the series that `w`
#'   determines; `"zero"`: they are taken as zero.
#' @return A numeric vector (a `ts` when the transform was of one) of
#'   `nrow(w)` values.
#' @examples
#' t <- 1:1024
#' x <- sin(2 * pi * t / 20) + 0.5 * sin(2 * pi * t / 90)
#' w <- cwt_morlet(x)
#' band <- reconstruct(w, periods = c(60, 120))   # the slow sinusoid alone
#' sqrt(mean((band - 0.5 * sin(2 * pi * t / 90))[200:824]^2))
#' @export
reconstruct <- function(w, periods = NULL, mask = NULL,
                        padding = c("filled", "zero")) {
  check_transform(w)
  padding <- check_choice(padding, c("filled", "zero"), "padding")
  g <- attr(w, "talvo")
  part <- !is.null(g$n) && nrow(w) != g$n
  if (part) {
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
  eps <- equaliser_floor(g)
  nfft <- transform_fft_length(g)
  # A part of a transform is no transform of a series that is zero beyond
  # its rows, and a transform on its own circle has no padding to fill.
  fill <- padding == "filled" && !part && nfft > nrow(w)
  # Where w is the transform of its recorded series (checked), the least
  # squares series of the rows is that series itself, and the inverse of
  # the whole circle is its band-pass; else the least-squares iteration.
  z <- if (fill && is.null(mask))
    circle_band_pass(g$series, g, eps, nfft, columns, w)
  if (is.null(z)) {
    z <- raw_inverse(w, g$dt, g$smin, g, g$omega0, weight, columns, mask,
                     equalise = eps, nfft = nfft)
    if (fill) {
      series <- if (is.null(mask)) NULL else transformed_series(w, g, nfft)
      z <- z + padded_share(w, g, eps, nfft, columns, mask, series)
    }
  }
  x <- 2 * Re(z)
  if (is.null(periods) && is.null(mask)) x <- x + removed_line(g, nrow(w))
  check_computed(x)
  if (isTRUE(g$ts)) x <- ts(x, start = g$start, frequency = g$frequency)
  x
}

# What the coefficients beyond the series' ends add to the inverse.
#
# A transform on an FFT of nfft points is that of the series x[1..n]
# followed by nfft - n zeros, around the FFT's circle, and the equalised
# inverse of the whole circle's coefficients is x's content within the grid
# exactly: each bin is divided by the response of the pair, which is what
# the pair multiplied it by. `w` holds the rows 1..n only. The wavelets
# that reach beyond either end leave coefficients at the padded times, most
# of all the widest ones, and the inverse of the rows alone misses them:
# near the ends for every scale, and wherever the division by the response
# spreads the loss, along the whole series at the longest periods of a
# short series or of a grid whose voices barely meet. Those coefficients
# are a transform of the same series, so they are taken from the series
# that `w` itself determines: x_hat, the least-squares solution of
# T_in x = w (padded_series()), whose transform at the padded times is
# added back to the rows. What comes back is then the inverse of the whole
# circle's coefficients, with every rule of the inverse (band, mask,
# equaliser) as it is, and for a transform of a series exactly x's content
# within the grid from end to end (the tests: base R's fft band-pass of
# the padded series).
#
# Returns the inverse's complex sum over the padded rows, on the rows
# 1..n, for the columns `columns` (NULL: all) and the mask `mask` (NULL:
# none); a mask holds at a padded time as at the series' nearer end (row n
# for the times after it, row 1 for those that the circle brings before
# it). One scale at a time, so that no matrix of the circle's length is
# made: nfft values per scale.
padded_share <- function(w, g, eps, nfft, columns, mask, series = NULL) {
  n <- nrow(w)
  # The weights that bring w to the energy normalisation, as reconstruct()
  # applies them.
  a <- g$period * g$omega0 / (2 * pi)
  weight <- if (g$power == 1L) NULL else a^((1 - g$power) / 2)
  # The rest in samples (dt = 1, the periods over dt): a transform of power
  # p at dt is dt^((p - 1) / 2) times the one in samples, a factor that the
  # weights above take out, and the share comes back in the series' units;
  # so no size of dt reaches the iteration's sums (at dt = 1e-300 the
  # normal equations' terms would be 1e300 and their products overflow).
  g0 <- g
  g <- in_samples(g)
  # A grid that sees only far tails has nothing to divide by.
  if (!circle_sees(g, nfft)) return(complex(n))
  used <- if (is.null(columns)) seq_along(g$period) else columns
  last <- if (is.null(mask)) rep(TRUE, length(used)) else mask[n, used] %in% TRUE
  first <- if (is.null(mask)) last else mask[1L, used] %in% TRUE
  u <- complex(n)
  if (!is.null(series)) {
    # The scales whose mask holds at both ends take the whole padding: their
    # share is the whole circle's inverse, the padded series' band-pass over
    # them, less the inverse of their rows.
    both <- used[last & first]
    if (length(both)) {
      u <- circle_band_pass(series, g0, eps, nfft, both) -
        raw_inverse(w, g0$dt, g0$smin, g0, g0$omega0, weight, both, NULL,
                    equalise = eps, nfft = nfft)
    }
    # Those that hold at one end only take the padding on that side (the
    # half of the circle's padding nearer to that end), a scale at a time
    # in compiled code.
    one <- xor(last, first)
    if (any(one)) {
      u <- u + .External("sided_share_call", as.double(series), g$dt, g$smin,
                         as.integer(g$octaves), as.integer(g$voices),
                         g$omega0, as.integer(used[one]),
                         ifelse(last[one], 1L, 2L), eps, as.integer(nfft),
                         PACKAGE = "talvo")
    }
    return(u)
  }
  x <- padded_series(w, g, eps, nfft, weight)
  # The rest a scale at a time: its transform on the whole circle, kept at
  # the padded times on the side (or sides) where the mask holds, brought
  # back without the equaliser and summed, then divided once.
  xp <- c(x, numeric(nfft - n))
  pad <- (n + 1L):nfft
  after_last <- pad - n <= nfft + 1L - pad
  v <- complex(nfft)
  for (k in seq_along(used)) {
    if (!last[k] && !first[k]) next
    j <- used[k]
    c_j <- scale_block(xp, g, j, 1L, nfft)[, 1L]
    c_j[seq_len(n)] <- 0
    if (!last[k]) c_j[pad[after_last]] <- 0
    if (!first[k]) c_j[pad[!after_last]] <- 0
    v <- v + block_adjoint(c_j, g, j, 1L, nfft)
  }
  u + equalise_circle(v, g, eps, nfft)[seq_len(n)]
}

# The recorded series of the transform g when w is its transform on the
# rows 1..n, else NULL. Then T_in x = w has that series as its exact
# solution, which the least-squares iteration of padded_series() would only
# come near, at the cost of 40 to 100 transforms and their inverses; the
# check costs one transform, a scale at a time in compiled code, with
# nothing of w's size made. The engine's per-scale transform gives the
# values cwt_morlet() wrote; a w changed by more than 1e-12 of a column's
# largest part is not the series' transform, and the iteration fills it.
transformed_series <- function(w, g, nfft) {
  x <- g$series
  if (!is.double(x) || length(x) != nrow(w) || !is.complex(w)) return(NULL)
  same <- .External("same_transform_call", x, w, g$dt, g$smin,
                    as.integer(g$octaves), as.integer(g$voices), g$omega0,
                    as.integer(g$power), as.integer(nfft), 1e-12,
                    PACKAGE = "talvo")
  if (same) x else NULL
}

# The equalised inverse of the whole circle's coefficients of the series x
# (x[1..n] followed by zeros), for the whole grid or the columns `columns`,
# computed as what it is: a band-pass of the padded series. The pair
# multiplies the bin of angular frequency w_k by R_J(w_k) = c sum_{j in J}
# psi(a_j w_k)^2 and the equaliser divides it by the whole grid's response
# R(w_k), floored at eps of its peak, so that the bin comes back times
# R_J / max(R, eps max R); an analytic wavelet leaves the negative bins
# nothing. Compiled, with the engine's own response and no transform made.
# With w, only where w is x's transform on this grid (each scale made and
# compared in the same workspace first: one transform, no scratch of its
# own; within 1e-12 of a column's largest part, where the engine gives
# the very values cwt_morlet() wrote). Returned, as raw_inverse() returns
# it, on the rows 1..n, half the real series; NULL where w is not that
# transform or the grid sees only far tails (nothing to divide by).
circle_band_pass <- function(x, g, eps, nfft, columns, w = NULL) {
  if (!is.double(x) || !circle_sees(g, nfft)) return(NULL)
  if (!is.null(w) && (length(x) != nrow(w) || !is.complex(w))) return(NULL)
  .External("band_pass_call", x, w, g$dt, g$smin, as.integer(g$octaves),
            as.integer(g$voices), g$omega0, as.integer(g$power),
            if (is.null(columns)) NULL else as.integer(columns), eps,
            as.integer(nfft), 1e-12, PACKAGE = "talvo")
}

# The series x[1..n], zero beyond, whose transform on the rows 1..n is
# nearest to w in least squares: the solution of the normal equations
# A x = b, A = Re T_in^* T_in and b = Re T_in^* w, T_in the transform
# restricted to the rows and T^* the inverse without its equaliser (so that
# every scale weighs alike, whatever w's power), by conjugate gradients
# (Hestenes & Stiefel 1952) preconditioned with the division by the
# grid's floored response, which inverts A on the whole circle: what is
# left to solve is the ends' share, about 10 to 40 steps on grids of 12
# voices, a hundred or more where the voices barely meet (the response
# between them 1e-5 of its peak). For a transform of a series y the
# solution is y itself. The steps stop when the preconditioned residual
# is `tol` of b's, or after `steps`: 100 where the response's floor is 0.25
# of its peak (the default grid), 40 more for each decade that it lies
# lower, where the voices barely meet. On the default grid 40 to 80 steps
# bring the fill to within 1e-10 of its limit (white noise, sinusoids at
# omega0 = 30); 10 steps to within 3e-4.
padded_series <- function(w, g, eps, nfft, weight, tol = 1e-10,
                          steps = 100 + ceiling(40 * log10(0.25 / eps))) {
  n <- nrow(w)
  b <- Re(raw_inverse(w, g$dt, g$smin, g, g$omega0, weight, nfft = nfft))
  response <- circle_response(g, nfft)
  response <- pmax(response, eps * max(response))
  # The real filter of that division: the same on the negative bins.
  k <- seq_len(nfft) - 1L
  mirror <- response[ifelse(k <= nfft / 2, k, nfft - k) + 1L]
  zeros <- numeric(nfft - n)
  precondition <- function(r) {
    Re(stats::fft(stats::fft(c(r, zeros)) / mirror, inverse = TRUE))[seq_len(n)]
  }
  # A x a voice at a time: the scales r, r + voices, ... form a grid of one
  # voice an octave, so that a call holds n values of at most one scale an
  # octave.
  normal <- function(x) {
    v <- numeric(n)
    for (r in seq_len(min(g$voices, length(g$period)))) {
      count <- length(seq(r, length(g$period), by = g$voices))
      v <- v + Re(block_adjoint(scale_block(x, g, r, count, nfft), g, r, count,
                                nfft))
    }
    v
  }
  x <- numeric(n)
  r <- b
  z <- precondition(r)
  p <- z
  rz <- sum(r * z)
  goal <- tol * sqrt(max(rz, 0))
  for (step in seq_len(steps)) {
    if (!(sqrt(max(rz, 0)) > goal)) break
    q <- normal(p)
    pq <- sum(p * q)
    if (!(pq > 0)) break
    alpha <- rz / pq
    x <- x + alpha * p
    r <- r - alpha * q
    z <- precondition(r)
    rz_next <- sum(r * z)
    p <- z + (rz_next / rz) * p
    rz <- rz_next
  }
  x
}

# The grid g counted in samples: dt = 1, every period over dt.
in_samples <- function(g) {
  g$period <- g$period / g$dt
  g$smin <- g$smin / g$dt
  g$dt <- 1
  g
}

# The transform of the series x at the scales j, j + voices, ...
# (`count` of them, one an octave), in w's normalisation: length(x) x count.
scale_block <- function(x, g, j, count, nfft) {
  .External("cwtmorlet_call", as.double(x), g$dt, g$period[j],
            as.integer(count - 1L), 1L, g$omega0, as.integer(g$power),
            as.integer(nfft), PACKAGE = "talvo")
}

# The inverse without its equaliser of those scales' coefficients z (one
# column each, of w's power), weighted as reconstruct() weighs them.
block_adjoint <- function(z, g, j, count, nfft) {
  s <- g$period[j] * 2^(seq_len(count) - 1L)
  weight <- if (g$power == 1L) NULL else
    (s * g$omega0 / (2 * pi))^((1 - g$power) / 2)
  raw_inverse(as.matrix(z), g$dt, g$period[j],
              list(octaves = as.integer(count - 1L), voices = 1L), g$omega0,
              weight, nfft = nfft)
}

# The pair's response on the bins 0 ... nfft / 2 of the circle, in the
# compiled division's units: (2 pi / dt) sqrt(omega0 / 2 pi) sum_j
# psi(a_j w_k)^2, psi(u)^2 = exp(-(u - omega0)^2) / sqrt(pi), on the
# positive frequencies w_k = 2 pi k / (nfft dt), k = 1 ... nfft/2 - 1, and
# 0 at the mean and at the Nyquist bin. Terms more than 9 widths from
# their peak (below e^-81) are left out, as grid_response() leaves them.
circle_response <- function(g, nfft) {
  half <- nfft %/% 2L
  response <- numeric(half + 1L)
  per_bin <- 2 * pi / (nfft * g$dt)
  for (s in g$period) {
    a <- s * g$omega0 / (2 * pi)
    lo <- max(1, ceiling((g$omega0 - 9) / (a * per_bin)))
    hi <- min(half - 1, floor((g$omega0 + 9) / (a * per_bin)))
    if (lo > hi) next
    k <- lo:hi
    response[k + 1L] <- response[k + 1L] + exp(-(a * k * per_bin - g$omega0)^2)
  }
  response * (2 * pi / g$dt) * sqrt(g$omega0 / (2 * pi)) / sqrt(pi)
}

# Whether some scale of g has a bin of the circle within 9 widths of its
# peak, as circle_response() counts them: else that response is 0.
circle_sees <- function(g, nfft) {
  half <- nfft %/% 2L
  per_bin <- 2 * pi / (nfft * g$dt)
  a <- g$period * g$omega0 / (2 * pi)
  lo <- pmax(1, ceiling((g$omega0 - 9) / (a * per_bin)))
  hi <- pmin(half - 1, floor((g$omega0 + 9) / (a * per_bin)))
  any(lo <= hi)
}

# The compiled inverse's division for a sum u over the circle that was
# brought back without it: u's bins divided by the response, floored at eps
# of its peak (the negative bins, which hold nothing of an analytic
# wavelet's, by that floor too).
equalise_circle <- function(u, g, eps, nfft) {
  response <- circle_response(g, nfft)
  floor <- eps * max(response)
  d <- c(pmax(response, floor), rep(floor, nfft - length(response)))
  d[!(d > 0)] <- 1 / nfft
  stats::fft(stats::fft(u) / (nfft * d), inverse = TRUE)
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
