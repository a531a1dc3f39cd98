#' Cross-wavelet transform of two series
#'
#' The cross-wavelet transform `W_xy = W_x * Conj(W_y)` of two series on
#' one grid of scales, its power `Mod(W_xy)` and its phase `Arg(W_xy)`,
#' with the significance of the power against the two series' red-noise
#' backgrounds (Torrence & Compo 1998, eq. 31).
#'
#' Each series is centred (its mean removed) and transformed by
#' [cwt_morlet()] in the energy normalisation (`power = 1`), in which white
#' noise of variance `sigma^2` has `E|W|^2 = sigma^2` at every scale. Under
#' the null hypothesis of two independent AR(1) series with lag-1
#' coefficients `lag1` and standard deviations `sd`, `Mod(W_xy) / (sd_x *
#' sd_y)` is distributed as `sqrt(P_x * P_y) * Z / 2`, where `P` is the
#' AR(1) spectrum relative to white noise at the scale's period and `Z` the
#' square root of the product of two independent chi-squared variables of
#' 2 degrees of freedom. Its quantiles are computed, not tabled:
#' `P(Z > z) = z * K1(z)` (`K1` the modified Bessel function), so the 95%
#' point is 3.999.
#'
#' A phase of 0 means the two series move together at that period, `pi`
#' that they move against each other, and a positive phase `phi` that `x`
#' leads `y` by `phi / (2 * pi)` periods.
#'
#' @param x,y Two series of the same length: numeric vectors or univariate
#'   `ts` on the same time base.
#' @param dt The sampling interval; for a `ts` its `deltat()`.
#' @param smin,octaves,voices,omega0 The grid and the wavelet, as for
#'   [cwt_morlet()].
#' @param level The level of the significance test, between 0 and 1.
#' @param lag1 `NULL` to estimate the lag-1 autocorrelations of `x` and `y`
#'   from the series, or one or two numbers between -1 and 1 (0 is white
#'   noise).
#' @param background `"band"` (the exact expectation) or `"peak"` (Torrence
#'   and Compo's), each series' background as [significance()] has it.
#' @return An object of class `talvo_cross`: a list with `cross` (the
#'   complex n x J matrix `W_xy`), `power` (`Mod(cross)`), `phase` (radians),
#'   `threshold` (per scale, in the units of `power`), `mask` (`power >
#'   threshold`), `outside_cone` (`TRUE` outside the cone of influence), `period`,
#'   `time`, `cone` ([cone_of_influence()]), `sd`, `lag1`, `level` and the
#'   grid.
#' @seealso [coherence()] for the coherence, which does not grow with the
#'   series' own power.
#' @examples
#' t <- 1:512
#' x <- sin(2 * pi * t / 32) + rnorm(512)
#' y <- sin(2 * pi * (t - 4) / 32) + rnorm(512)   # y lags x by 4 samples
#' xw <- cross_wavelet(x, y, octaves = 6)
#' j <- which.min(abs(xw$period - 32))
#' mean(xw$mask[xw$outside_cone[, j], j])                   # mostly significant
#' median(xw$phase[xw$outside_cone[, j], j]) / (2 * pi) * 32 # about 4
#' @export
cross_wavelet <- function(x, y, dt = pair_dt(x, y), smin = 2 * dt,
                          octaves = NULL, voices = 12, omega0 = 6,
                          level = 0.95, lag1 = NULL,
                          background = c("band", "peak")) {
  labels <- c(series_label(substitute(x), "x"), series_label(substitute(y), "y"))
  x <- regular_series(x, "x")
  y <- regular_series(y, "y")
  check_pair(x, y)
  level <- check_level(level)
  lag1 <- check_pair_lag1(lag1)
  background <- check_choice(background, c("band", "peak"), "background")
  w <- pair_setup(x, y, dt, smin, octaves, voices, omega0, FALSE)
  lag1 <- pair_lag1(lag1, w)
  gx <- w$x$grid
  gy <- w$y$grid
  threshold <- cross_threshold(level, gx, gy, lag1, background)
  # The cone first, while nothing of the result's size is held.
  frame <- pair_frame(w, labels, lag1, level)
  # The product, its modulus, phase and mask in one pass, a scale at a
  # time, from the two series: neither transform is held whole.
  r <- .External("cross_wavelet_call", w$x$series, w$y$series, gx$dt,
                 gx$omega0, gx$period, threshold, transform_fft_length(gx),
                 PACKAGE = "talvo")
  dn <- grid_dimnames(gx)
  dimnames(r$cross) <- dn
  dimnames(r$power) <- dn
  dimnames(r$phase) <- dn
  dimnames(r$mask) <- dn
  structure(c(list(cross = r$cross, power = r$power, phase = r$phase,
                   threshold = threshold, mask = r$mask,
                   sd = c(gx$sd, gy$sd)),
              frame),
            class = "talvo_cross")
}

# The level-point of Z = sqrt(X1 X2), X1, X2 independent chi-squared with
# nu degrees of freedom (Torrence & Compo 1998, eq. 30-31 and table 3 of
# the errata: 3.999 at 95% for nu = 2).
chisq_product_quantile <- function(level, nu = 2) {
  stats::uniroot(function(z) chisq_product_tail(z, nu) - (1 - level),
                 c(1e-8, 100), tol = 1e-13)$root
}

# P(Z > z). For nu = 2, X1 X2 / 4 is the product of two unit exponentials:
# P(X1 X2 > z^2) = int_0^inf (1/2) exp(-u/2) exp(-z^2 / (2 u)) du
#                = z K1(z),
# by int_0^inf exp(-a u - b / u) du = 2 sqrt(b / a) K1(2 sqrt(a b)). For
# other nu, the integral over the first variable numerically, in log u so
# that the density's singularity at 0 (nu = 1) is harmless.
chisq_product_tail <- function(z, nu) {
  if (nu == 2) return(z * besselK(z, 1))
  top <- log(stats::qchisq(1e-20, nu, lower.tail = FALSE))
  stats::integrate(function(v) {
    exp(stats::dchisq(exp(v), nu, log = TRUE) + v) *
      stats::pchisq(z^2 * exp(-v), nu, lower.tail = FALSE)
  }, -80, top, rel.tol = 1e-12, subdivisions = 1000L)$value
}

# The level threshold of Mod(W_xy) per scale: Torrence & Compo (1998)
# eq. 31, sd_x sd_y (Z_2(level) / 2) sqrt(P_x P_y). P is each series' AR(1)
# background as significance() evaluates it (background_power(): the
# spectrum averaged over the band the wavelet sees at the scale, the
# expected |W|^2 per unit variance), so that the two tests agree.
cross_threshold <- function(level, gx, gy, lag1, kind = "band") {
  background <- sqrt(background_power(gx, lag1[1], kind) *
                       background_power(gy, lag1[2], kind))
  gx$sd * gy$sd * chisq_product_quantile(level, 2) / 2 * background
}

#' @export
print.talvo_cross <- function(x, ...) {
  check_pair_result(x, "power")
  cat(sprintf("Cross-wavelet transform of %s and %s: %d time points x %d scales\n",
              x$labels[1], x$labels[2], nrow(x$power), ncol(x$power)))
  cat(sprintf("  periods %s to %s; %g%% significance against AR(1) backgrounds (lag-1 %s, %s)\n",
              format(signif(min(x$period), 4)), format(signif(max(x$period), 4)),
              100 * x$level, format(signif(x$lag1[1], 3)),
              format(signif(x$lag1[2], 3))))
  invisible(x)
}
