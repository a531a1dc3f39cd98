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
#' (all of them at scales that have none outside). They run in chunks on
#' whatever future plan is set, each chunk on its own L'Ecuyer-CMRG stream,
#' as for [coherence()], so [set.seed()] reproduces the result on any
#' plan. With `surrogates =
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
#' @param persistence For a result of [wwz()]: `NULL` to estimate the red
#'   noise's persistence time with [persistence_time()], or a number of 0
#'   or more (0 tests against white noise).
#' @param progress For a result of [wwz()]: whether to report progress
#'   while the surrogates run (through progressr where it is installed, as
#'   for [coherence()]; else a text bar).
#' @return An object of class `talvo_significance`: a list of what is per
#'   scale, `period`, `threshold` (in the units of `Mod(w)^2`), `expected`
#'   (the background's power), `relative` (`threshold` over the variance),
#'   and of the test's parameters, `level`, `lag1`, `variance`, `method`
#'   and `nsim`; and `w`, the transform it tested (shared with the caller's,
#'   not copied). The ratio `Mod(w)^2 / threshold` and the mask `ratio > 1`
#'   are computed on request by [significance_ratio()] and
#'   [significance_mask()], and by `as.data.frame()`; [reconstruct()] takes
#'   the object itself as its `mask`, and [scalogram()] as its
#'   `significance`.
#'   With `areawise = TRUE` also `critical_area`, `patches` (a data frame,
#'   one row per patch of the mask: `period`, the geometric mean of its
#'   coefficients' periods, `area` in the kernel's units, `significant` and
#'   `cut`, whether the patch reaches into the cone of influence) and
#'   `areawise` (the logical n x J mask of the patches that survive, which
#'   [reconstruct()] takes as its `mask`).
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
#' @section Series at uneven times:
#' For a result of [wwz()], `significance()` returns that result with its
#' test attached (`test`: `level`, `method`, `persistence`, `nsim`,
#' `threshold` and the logical `significant`, one per coefficient, and
#' `mean_threshold`, the level of the time average that
#' [global_spectrum()] reads). `method = "montecarlo"` (the default for a
#' WWZ) tests against red noise: `nsim` AR(1) surrogates on the series'
#' own times (Robinson 1977; Mudelsee 2002), of its variance and
#' persistence time, each centred as the series was and transformed on the
#' same grid in the compiled loop (interruptible; its memory does not grow
#' with `nsim`), in chunks on whatever future plan is set, each chunk on
#' its own L'Ecuyer-CMRG stream, as for [coherence()], so [set.seed()]
#' reproduces the result on any plan and any number of workers, with
#' progress through progressr where it is installed; the threshold at a
#' period is the `level` quantile of the surrogates' WWZ outside the cone.
#' Calibrated by simulation (tests): on AR(1) noise at gamma-distributed
#' spacings and at spacings with gaps, of persistence times of about one and
#' four mean spacings, 5% of the coefficients outside the cone exceed the 95%
#' level pooled and in each third of the periods, within the Monte-Carlo
#' error; with the persistence estimated, 5% pooled. `method = "F"` is
#' Foster's white-noise reference: the WWZ as F with 2 and `N_eff - 3`
#' degrees of freedom. On uneven white noise it is conservative where the
#' windows hold few points (1.5-3% at 95% for `N_eff` of 7 to 15, the
#' shortest periods of the default grid) and near its level beyond;
#' `persistence = 0` gives a calibrated Monte-Carlo test of white noise.
#' @examples
#' set.seed(1)
#' t <- 1:1024
#' x <- sin(2 * pi * t / 32) + as.numeric(arima.sim(list(ar = 0.7), 1024))
#' w <- cwt_morlet(x)
#' s <- significance(w)
#' range(cwt_periods(w)[colMeans(significance_mask(s)) > 0.5])
#' summary(s)
#' @export
significance <- function(w, level = 0.95, lag1 = NULL,
                         method = c("chisq", "montecarlo"), nsim = 300,
                         background = c("band", "peak"),
                         surrogates = c("ar1", "fourier"), areawise = FALSE,
                         persistence = NULL, progress = interactive()) {
  if (inherits(w, "talvo_wwz")) {
    check_wwz(w, "w")
    if (!is.null(lag1)) {
      stop_arg("lag1", paste(
        "NULL for a result of wwz(): its red noise is given by its",
        "persistence time, `persistence`"))
    }
    return(wwz_significance(w, level, if (missing(method)) "montecarlo"
                            else method, nsim, persistence, progress))
  }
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
  out <- structure(list(period = g$period, threshold = g$variance * relative,
                        expected = g$variance * background,
                        relative = relative, level = level, lag1 = alpha,
                        variance = g$variance, method = method,
                        nsim = if (method == "montecarlo" || areawise) nsim
                               else NA_integer_,
                        w = w),
                   class = "talvo_significance")
  if (areawise) {
    out <- structure(c(unclass(out), areawise_result(
      w, g, alpha, relative, significance_mask(out), level, nsim, series)),
      class = "talvo_significance")
  }
  out
}

#' Where and how far power exceeds its threshold
#'
#' The ratio of each coefficient's power to the threshold of its scale, and
#' the mask of the coefficients above it, computed from a [significance()]
#' result and the transform it refers to, column by column. Scales whose
#' wavelet lies wholly beyond the Nyquist frequency see nothing, neither
#' signal nor background, and have ratio 0; so has every coefficient of a
#' constant series.
#'
#' @param s What [significance()] returned.
#' @return `significance_ratio()`: a numeric matrix of the shape of the
#'   transform, `Mod(w)^2 / threshold`. `significance_mask()`: a logical
#'   matrix of that shape, `ratio > 1`, which [reconstruct()] accepts as its
#'   `mask`.
#' @examples
#' w <- cwt_morlet(sin(2 * pi * (1:512) / 32) + rnorm(512), octaves = 6)
#' s <- significance(w)
#' mean(significance_mask(s))
#' max(significance_ratio(s))
#' @export
significance_ratio <- function(s) {
  check_significance(s)
  by_column(s, numeric(1), function(modulus, root) (modulus / root)^2)
}

#' @rdname significance_ratio
#' @export
significance_mask <- function(s) {
  check_significance(s)
  by_column(s, logical(1), function(modulus, root) modulus > root)
}

# f(|w[, j]| / sd, sqrt(relative_j)) for every scale j that sees anything,
# one column at a time, so that only the result is n x J; the columns that
# see nothing are f of zeros against 1 (ratio 0, mask FALSE).
by_column <- function(s, type, f) {
  w <- s$w
  g <- attr(w, "talvo")
  n <- nrow(w)
  out <- matrix(vector(typeof(type), 1L), n, ncol(w),
                dimnames = dimnames(w))
  if (!(g$sd > 0)) {
    out[] <- f(0, 1)
    return(out)
  }
  for (j in seq_len(ncol(w))) {
    out[, j] <- if (s$relative[j] > 0) {
      f(Mod(.subset(w, seq_len(nrow(w)), j)) / g$sd, sqrt(s$relative[j]))
    } else f(numeric(n), 1)
  }
  out
}

#' @export
print.talvo_significance <- function(x, ...) {
  cat(sprintf(paste0(
    "Wavelet power against %s noise (lag-1 %.3f, variance %s), %g%% level ",
    "by %s%s\n"), if (x$lag1 == 0) "white" else "red", x$lag1,
    format(signif(x$variance, 4)), 100 * x$level, x$method,
    if (x$method == "montecarlo") sprintf(" (%d surrogates)", x$nsim) else ""))
  above <- exceedances(x)
  cat(sprintf("  %d time points x %d scales, periods %s to %s\n",
              nrow(x$w), ncol(x$w), format(signif(min(x$period), 4)),
              format(signif(max(x$period), 4))))
  # Noise alone puts 1 - level of the coefficients above the threshold:
  # that share is no signal, and the headline says so.
  cat(sprintf(paste0(
    "  outside the cone of influence %.1f%% of the coefficients above the ",
    "threshold, where noise alone would put %g%%\n"),
    100 * sum(above$outside) / max(1, sum(above$count)), 100 * (1 - x$level)))
  invisible(x)
}

# Per scale, the count of coefficients above the threshold, in all and
# outside the cone of influence, and the count outside the cone; one
# column at a time.
exceedances <- function(s) {
  w <- s$w
  g <- attr(w, "talvo")
  cone <- cone_of_influence(w)
  J <- ncol(w)
  all <- outside <- count <- numeric(J)
  for (j in seq_len(J)) {
    free <- cone >= g$period[j]
    count[j] <- sum(free)
    if (!(g$sd > 0) || !(s$relative[j] > 0)) next
    above <- Mod(.subset(w, seq_len(nrow(w)), j)) / g$sd > sqrt(s$relative[j])
    all[j] <- sum(above)
    outside[j] <- sum(above & free)
  }
  list(all = all, outside = outside, count = count)
}

#' @rdname significance_ratio
#' @param object,x What [significance()] or `summary()` of it returned.
#' @param ... Not used.
#' @details `summary()` gives one row per scale: `period`, `threshold`,
#'   `expected`, and the share of the coefficients outside the cone of
#'   influence above the threshold (`above`, `NA` where none is outside);
#'   it prints its header and the scales where power is above it.
#' @export
summary.talvo_significance <- function(object, ...) {
  check_significance(object, "object")
  counts <- exceedances(object)
  out <- data.frame(period = object$period, threshold = object$threshold,
                    expected = object$expected,
                    above = ifelse(counts$count > 0,
                                   counts$outside / pmax(counts$count, 1), NA))
  attr(out, "test") <- object[c("level", "lag1", "variance", "method", "nsim")]
  structure(out, class = c("summary.talvo_significance", "data.frame"))
}

#' @export
print.summary.talvo_significance <- function(x, ...) {
  test <- attr(x, "test")
  cat(sprintf(paste0(
    "Wavelet power against %s noise (lag-1 %.3f), %g%% level by %s, by period ",
    "(outside the cone of influence):\n"),
    if (test$lag1 == 0) "white" else "red", test$lag1, 100 * test$level,
    test$method))
  expected_share <- 1 - test$level
  rows <- which(x$above > 2 * expected_share)
  if (!length(rows)) {
    cat(sprintf("  no period has more than twice the %g%% of its coefficients above the threshold that noise would give\n",
                100 * expected_share))
    return(invisible(x))
  }
  cat(sprintf("  %d of %d periods have more than twice the %g%% above the threshold that noise would give:\n",
              length(rows), nrow(x), 100 * expected_share))
  print(format(as.data.frame(unclass(x))[rows, , drop = FALSE], digits = 3),
        row.names = FALSE)
  invisible(x)
}

#' @rdname significance_ratio
#' @param main,xlab,ylab Title and axis labels, by default from the series'
#'   time base.
#' @param col Colours for increasing power over threshold.
#' @details `plot()` draws where and how far the power exceeds its threshold:
#'   the ratio of the power (averaged over the time points of each pixel
#'   column) to the threshold, coloured on a log scale where it is above 1
#'   and left blank elsewhere, with the threshold's contour and the cone of
#'   influence, as [scalogram()] draws.
#' @export
plot.talvo_significance <- function(x, main = NULL, col = NULL, xlab = NULL,
                                    ylab = NULL, ...) {
  check_significance(x, "x")
  w <- x$w
  g <- attr(w, "talvo")
  if (is.null(main)) main <- sprintf(
    "Wavelet power above its %g%% level against %s noise", 100 * x$level,
    if (x$lag1 == 0) "white" else "red")
  if (is.null(col)) col <- grDevices::hcl.colors(64, "OrRd", rev = TRUE)
  with_key(TRUE, function() {
    bins <- device_columns(nrow(w))
    lg <- .External("binnedlogpower", w, as.integer(bins), PACKAGE = "talvo")
    above <- sweep(lg, 2, 2 * log10(g$sd) + log10(x$relative), `-`)
    above[, !(x$relative > 0)] <- NA
    z <- above
    z[!(z > 0)] <- NA
    top <- if (any(is.finite(z))) max(z, na.rm = TRUE) else 1
    draw_image(z, cwt_times(w), x$period, g$dt, cone_of_influence(w),
               list(zlim = c(0, max(top, 0.1)), col = col, values = "log",
                    title = "power / threshold"), axis_labels(g), main,
               xlab, ylab, above, ...)
  })
  invisible(x)
}

#' @rdname significance_ratio
#' @param row.names,optional Not used.
#' @details `as.data.frame()` gives one row per coefficient, time varying
#'   fastest: `time`, `period`, `power`, `threshold`, `ratio`,
#'   `significant` and `outside_cone`.
#' @export
as.data.frame.talvo_significance <- function(x, row.names = NULL,
                                             optional = FALSE, ...) {
  check_significance(x, "x")
  w <- x$w
  ratio <- significance_ratio(x)
  data.frame(time = rep(cwt_times(w), ncol(w)),
             period = rep(x$period, each = nrow(w)),
             power = as.vector(Mod(w))^2,
             threshold = rep(x$threshold, each = nrow(w)),
             ratio = as.vector(ratio), significant = as.vector(ratio > 1),
             outside_cone = as.vector(coi_mask(w)))
}

# The Monte-Carlo threshold per scale, from the compiled loop over the
# surrogates. The rows outside the cone of influence at scale s are those
# the cone's reach or more samples from either end of the series: the rows
# coi_mask() has TRUE in the scale's column.
surrogate_threshold <- function(g, alpha, background, level, nsim,
                                series = NULL) {
  n <- g$n
  reach <- .External("cone_reach_call", as.integer(n), as.double(g$dt),
                     as.double(g$omega0), as.double(g$period), PACKAGE = "talvo")
  first <- reach
  last <- n - 1 - reach
  none <- first > last
  first[none] <- 0
  last[none] <- n - 1
  # Surrogates of unit variance: the quantiles come out per unit variance.
  # (A scale that sees nothing has background 0; any positive reference
  # does for its histogram.)
  # The loop runs in chunks on the user's future plan (parallel.R).
  reference <- ifelse(background > 0, background, 1)
  counts <- monte_carlo(nsim, list(fun = red_noise_sim, args = list(
    n = as.integer(n), dt = g$dt, omega0 = g$omega0, period = g$period,
    power = as.integer(g$power), alpha = alpha, level = level,
    first = as.integer(first), last = as.integer(last),
    reference = reference, nfft = transform_fft_length(g),
    series = series)), FALSE)
  reference * histogram_quantiles(counts[[1]], level)
}

red_noise_sim <- function(a, count, show, report) {
  list(.External("rednoisequantiles", a$n, a$dt, a$omega0, a$period, a$power,
                 a$alpha, 1, as.integer(count), a$level, a$first, a$last,
                 a$reference, a$nfft, a$series, surrogate_chunk, report,
                 PACKAGE = "talvo"))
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

