#' Significance of wavelet power against red noise
#'
#' Tests each coefficient's power `Mod(w)^2` against an AR(1) (red-noise)
#' background of the series' variance and lag-1 autocorrelation, after
#' Torrence and Compo (1998).
#'
#' The background's expected power at a scale (`background = "band"`, the
#' default) is the AR(1) spectrum ([red_noise_spectrum()]) averaged over
#' the band the wavelet sees there, a Gaussian in angular frequency centred
#' on `2 * pi / s` for the scale (period) `s`, times the variance and times
#' `a^(power - 1)`, `a = s * omega0 / (2 * pi)` the dilation: with talvo's
#' factor `sqrt(a^power * 2 * pi / dt)` white noise of variance `sigma^2`
#' has `E Mod(w)^2 = sigma^2 * a^(power - 1)`, whatever `dt` (`sigma^2` at
#' `power = 1`, the normalisation of Torrence and Compo), less at the
#' periods whose band runs past the Nyquist frequency: the band is
#' integrated up to the highest frequency the transform keeps, half a bin
#' of its FFT below the Nyquist frequency. That is the exact expectation
#' of the power of the coefficients outside the cone. `background =
#' "peak"` is Torrence and Compo's (eq. 16 and their software), the AR(1)
#' spectrum read at the scale's Fourier period `4 * pi * a / (omega0 +
#' sqrt(2 + omega0^2))`, for reproducing published figures; the two
#' differ by 5% at lag-1 0.72 between periods of 4 and 8 sampling
#' intervals (the published background the lower), and by up to half at a
#' period of two samples, where the transform keeps half of the wavelet's
#' band.
#'
#' Calibration (by simulation, `bench/analyses.R`; AR(1) noise of lag-1
#' 0.7 with known parameters): every scale's rate outside the cone is
#' within about 3 standard errors of 5% on 256 to 4096 points for `omega0 =
#' 6` and 12 (the largest of 168 scales 3.1), a period of two samples at 4.8-5.0%; it was 4.4-4.6% at 256
#' points before the Nyquist bin was left out of the background. The top
#' scales of short series, whose coefficients outside the cone lie within
#' two dilations of both ends, see a little less than the background (the
#' wavelet reaches past the ends) and test slightly conservative.
#'
#' With `method = "chisq"` a coefficient's power over its expected power is
#' taken as chi-square with 2 degrees of freedom over 2 (Torrence and Compo
#' 1998, eqs. 17-18 with the errata), so the threshold is the expected
#' power times `qchisq(level, 2) / 2`. With `method = "montecarlo"` the
#' threshold at each scale is the `level` quantile of the power of `nsim`
#' AR(1) surrogates of the series' length and variance, transformed on the
#' same grid, over their coefficients outside the [cone_of_influence()]
#' (all of them at scales that have none outside); R's random numbers feed
#' them, so [set.seed()] reproduces the result. With `surrogates =
#' "fourier"` the surrogates are instead the series' own phase-randomised
#' ones (Theiler et al. 1992, Physica D 58, 77-94): its DFT's moduli kept
#' and every phase drawn afresh, so that each has exactly the series'
#' periodogram. That tests against a stationary linear Gaussian process of
#' the series' own spectrum, whatever its shape: a spectral peak that the
#' AR(1) background flags is part of that null hypothesis, and flagged only
#' at the level's rate.
#'
#' @param w A transform from [cwt_morlet()].
#' @param level The confidence level, in (0, 1).
#' @param lag1 `NULL` to use the lag-1 autocorrelation of the series that
#'   [cwt_morlet()] recorded, the name of an estimator of
#'   [lag1_coefficient()] (`"sample"`, the same; `"kendall"` or `"ml"`,
#'   the bias-corrected ones), or a number in (-1, 1); 0 tests against
#'   white noise.
#' @param method `"chisq"` or `"montecarlo"`.
#' @param background `"band"` or `"peak"`, as above.
#' @param nsim The number of surrogates for `method = "montecarlo"`.
#' @param surrogates `"ar1"` or `"fourier"`, the surrogates of `method =
#'   "montecarlo"` and of the area-wise test, as above.
#' @param areawise Whether to run the area-wise test as well (below), on
#'   `nsim` surrogates.
#' @return An object of class `talvo_significance`: a list of `threshold`
#'   (per scale, in the units of `Mod(w)^2`), `ratio` (`Mod(w)^2 /
#'   threshold`, a matrix of the shape of `w`), `mask` (`ratio > 1`, which
#'   [reconstruct()] accepts as its `mask`), `expected` (the background's
#'   power per scale), `relative` (`threshold` over the variance), `period`,
#'   `level`, `lag1`, `variance` and `method`. With `areawise = TRUE` also
#'   `critical_area`, `patches` (a data frame, one row per patch of the
#'   mask: `period`, the geometric mean of its coefficients' periods,
#'   `area` in the kernel's units, `significant` and `cut`, whether
#'   the patch reaches into the cone of influence) and `areawise` (the
#'   mask of the patches that survive).
#' @section Area-wise significance:
#' Noise makes patches of pointwise-significant coefficients as well as
#' single ones, and a pointwise test at 95% flags 5% of the plane however
#' it lies. The area-wise test of Maraun, Kurths and Holschneider (2007,
#' Phys. Rev. E 75, 016707) keeps a patch only when its area exceeds what
#' noise patches reach with probability `1 - level`. Areas are measured in
#' the wavelet's own resolution, where the reproducing kernel has one size
#' at every scale: time in units of the dilation `a` and log-scale in
#' units of `1 / omega0` (a coefficient covers `dt / a` by `omega0 *
#' log(2) / voices`). The critical area is the `level` quantile of the
#' areas of the patches wholly outside the cone of `nsim` surrogates
#' (`surrogates`, under the same background, transformed on the same grid
#' and tested at the same pointwise thresholds); the loop is compiled, and
#' an interrupt stops it. Patches of the data that reach into the cone are
#' measured as they stand and flagged `cut`. Calibrated as the paper
#' defines its error: of the patches of noise outside the cone, a share
#' `1 - level` survives.
#' @examples
#' set.seed(1)
#' t <- 1:1024
#' x <- sin(2 * pi * t / 32) + as.numeric(arima.sim(list(ar = 0.7), 1024))
#' w <- cwt_morlet(x)
#' s <- significance(w)
#' range(cwt_periods(w)[colMeans(s$mask) > 0.5])
#' @export
significance <- function(w, level = 0.95, lag1 = NULL,
                         method = c("chisq", "montecarlo"), nsim = 1000,
                         background = c("band", "peak"),
                         surrogates = c("ar1", "fourier"), areawise = FALSE) {
  check_transform(w, "w")
  areawise <- check_flag(areawise, "areawise")
  level <- check_level(level)
  method <- check_choice(method, c("chisq", "montecarlo"), "method")
  surrogates <- check_choice(surrogates, c("ar1", "fourier"), "surrogates")
  kind <- check_choice(background, c("band", "peak"), "background")
  g <- attr(w, "talvo")
  alpha <- test_lag1(lag1, g)
  background <- background_power(g, alpha, kind)
  # The thresholds per unit variance: a series of any magnitude is tested
  # in these units, its power divided by its variance before anything is
  # squared.
  if (method == "montecarlo" || areawise) {
    nsim <- check_count(nsim, "nsim", 1, 1e7)
  }
  series <- if (surrogates == "fourier" && (method == "montecarlo" || areawise))
    surrogate_series(g, "w")
  relative <- if (method == "chisq") {
    pointwise_threshold(background, level)
  } else {
    surrogate_threshold(g, alpha, background, level, nsim, series)
  }
  ratio <- if (g$sd > 0) {
    r <- (Mod(unclass(w)) / g$sd)^2
    attributes(r) <- list(dim = dim(w))
    r / rep(relative, each = nrow(w))
  } else {
    matrix(0, nrow(w), ncol(w))
  }
  # Scales whose wavelet lies wholly beyond the Nyquist frequency see
  # nothing, neither signal nor background.
  ratio[, !(relative > 0)] <- 0
  out <- list(threshold = g$variance * relative, ratio = ratio,
              mask = ratio > 1, expected = g$variance * background,
              relative = relative, period = g$scales, level = level,
              lag1 = alpha, variance = g$variance, method = method)
  if (areawise) {
    out <- c(out, areawise_result(w, g, alpha, relative, out$mask, level,
                                  nsim, series))
  }
  structure(out, class = "talvo_significance")
}

#' @export
print.talvo_significance <- function(x, ...) {
  cat(sprintf(paste0(
    "Wavelet power against %s noise (lag-1 %.3f, variance %s), %g%% level ",
    "by %s\n"), if (x$lag1 == 0) "white" else "red", x$lag1,
    format(signif(x$variance, 4)), 100 * x$level, x$method))
  cat(sprintf("  %.1f%% of %d coefficients above the threshold\n",
              100 * mean(x$mask), length(x$mask)))
  invisible(x)
}

# The Monte-Carlo threshold per scale, from the compiled loop over the
# surrogates. The rows outside the cone of influence at scale s are those
# the cone's reach or more samples from either end of the series: the rows
# coi_mask() has TRUE in the scale's column.
surrogate_threshold <- function(g, alpha, background, level, nsim,
                                series = NULL) {
  n <- g$n
  reach <- .External("cone_reach_call", as.integer(n), as.double(g$dt),
                     as.double(g$omega0), as.double(g$scales), PACKAGE = "talvo")
  first <- reach
  last <- n - 1 - reach
  none <- first > last
  first[none] <- 0
  last[none] <- n - 1
  # Surrogates of unit variance: the quantiles come out per unit variance.
  # (A scale that sees nothing has background 0; any positive reference
  # does for its histogram.)
  .External("rednoisequantiles", as.integer(n), g$dt, g$omega0, g$scales,
        as.integer(g$power), alpha, 1, as.integer(nsim), level,
        as.integer(first), as.integer(last),
        ifelse(background > 0, background, 1), transform_fft_length(g),
        series, PACKAGE = "talvo")
}

# The series a transform was made of, centred and in units of its standard
# deviation (its phase-randomised surrogates then have unit sample
# variance, as the AR(1) ones have unit variance), for Fourier surrogates.
surrogate_series <- function(g, name) {
  if (is.null(g$series) || length(g$series) != g$n) {
    stop_arg(name, paste(
      "a transform that holds its series (made by cwt_morlet()) for",
      "Fourier surrogates"))
  }
  if (g$sd > 0) g$series / g$sd else g$series
}

check_level <- function(level, name = "level") {
  if (!is.numeric(level) || length(level) != 1L || !is.finite(level) ||
      level <= 0 || level >= 1) {
    stop_arg(name, "a single number in (0, 1)")
  }
  as.double(level)
}

check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1L || !(x %in% choices)) {
    stop_arg(name, paste0("one of ", paste0('"', choices, '"', collapse = ", ")))
  }
  x
}
