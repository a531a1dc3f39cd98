#' Wavelet coherence and phase of two series
#'
#' The wavelet coherence of Torrence & Webster (1999), in the form of
#' Grinsted, Moore & Jevrejeva (2004):
#' `R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) * S(|W_y|^2 / s))`, between 0
#' and 1, and the phase `Arg(S(W_xy / s))`. The smoothing `S` is that of
#' the Morlet wavelet: at each scale a Gaussian `exp(-t^2 / (2 * s^2))` in
#' time, `s` the wavelet's dilation `scale * omega0 / (2 * pi)`, applied in
#' the Fourier domain (the series counts as zero beyond its ends), then a
#' boxcar 0.6 octaves wide across scales, with fractional weights for the
#' scales at its ends. It is compiled; the coherence of two series of 1000
#' points on 85 scales takes milliseconds.
#'
#' The significance is found by Monte-Carlo: `nsim` pairs of independent
#' AR(1) series with the lag-1 coefficients of `x` and `y` are transformed
#' and smoothed the same way, and at each scale the `level` quantile of
#' their coherence over the coefficients outside the cone of influence is
#' the threshold. 1000 pairs of 1000 points on 85 scales take a few
#' seconds on one core.
#'
#' The surrogates run in chunks of 25 on whatever plan of the future
#' package is set (`future::plan(multisession, workers = 4)`, a cluster,
#' an HPC scheduler), where future.apply is installed; otherwise here, one
#' after the other. Each chunk draws from its own L'Ecuyer-CMRG stream of
#' R's parallel package, the first seeded from one draw of R's own
#' generator, so [set.seed()] reproduces the thresholds, and they are
#' the same on every plan and any number of workers. With `progress`,
#' progressr reports the run where it is installed (with the handlers set
#' by `progressr::handlers()`, by default a bar that shows once a second
#' has passed), from the workers too; otherwise a bar of the compiled loop
#' shows for runs longer than a second. An interrupt stops the loop.
#'
#' The phase reads as for [cross_wavelet()]: 0 in phase, `pi` anti-phase,
#' and a positive phase `phi` means `x` leads `y` by `phi / (2 * pi)`
#' periods. The plot draws it as arrows: right in phase, left anti-phase,
#' down `x` leading by a quarter period, up `x` lagging by one.
#'
#' @inheritParams cross_wavelet
#' @param nsim The number of surrogate pairs; 0 skips the test (the
#'   thresholds are then `NA` and the mask all `FALSE`).
#' @param progress Whether to report progress during long runs (see
#'   Details).
#' @param surrogates `"ar1"` or `"fourier"`: with `"fourier"` the pairs are
#'   the two series' own phase-randomised surrogates, drawn independently
#'   (Theiler et al. 1992, Physica D 58, 77-94); each keeps its series'
#'   periodogram exactly, so the null hypothesis is two independent
#'   stationary linear Gaussian processes with the series' own spectra.
#' @param areawise Whether to run the area-wise test on the mask as well
#'   (as [significance()] does for the power; a second run of `nsim` pairs
#'   gives the critical area at the thresholds of the first). The result
#'   then also holds `critical_area`, `patches` and `areawise`, as
#'   [significance()]'s.
#' @return An object of class `talvo_coherence`: a list with `coherence`
#'   (the n x J matrix of `R^2`), `phase` (radians), `threshold` (per
#'   scale), `mask` (`coherence > threshold`), `average_threshold` (per
#'   scale, the level of the coherence averaged over time outside the cone,
#'   from the same surrogates), `outside_cone` (`TRUE` outside the cone of
#'   influence), `period`, `time`, `cone`, `lag1`, `nsim`, `level` and the
#'   grid.
#' @examples
#' set.seed(1)
#' t <- 1:400
#' common <- sin(2 * pi * t / 25)
#' x <- common + rnorm(400)
#' y <- -common + rnorm(400)                 # anti-phase at period 25
#' wc <- coherence(x, y, octaves = 6, nsim = 100)
#' summary(wc)
#' plot(wc)
#' @export
coherence <- function(x, y, dt = pair_dt(x, y), smin = 2 * dt, octaves = NULL,
                      voices = 12, omega0 = 6, nsim = 300, level = 0.95,
                      lag1 = NULL, progress = interactive(),
                      surrogates = c("ar1", "fourier"), areawise = FALSE) {
  labels <- c(series_label(substitute(x), "x"), series_label(substitute(y), "y"))
  x <- regular_series(x, "x")
  y <- regular_series(y, "y")
  check_pair(x, y)
  nsim <- check_count(nsim, "nsim", 0)
  level <- check_level(level)
  lag1 <- check_pair_lag1(lag1)
  progress <- check_flag(progress, "progress")
  surrogates <- check_choice(surrogates, c("ar1", "fourier"), "surrogates")
  areawise <- check_flag(areawise, "areawise")
  w <- pair_setup(x, y, dt, smin, octaves, voices, omega0, TRUE)
  lag1 <- pair_lag1(lag1, w)
  g <- w$x$grid
  # The cone first, while nothing of the result's size is held.
  frame <- pair_frame(w, labels, lag1, level)
  J <- length(g$period)
  levels <- rep(NA_real_, 2 * J)
  series <- if (surrogates == "fourier") list(
    surrogate_series(g, "x"), surrogate_series(w$y$grid, "y"))
  # The loop's counts, in chunks on the user's future plan (parallel.R).
  pairs <- function(area = NULL) {
    monte_carlo(nsim, list(fun = coherence_sim, args = list(
      n = length(w$x$series), dt = g$dt, omega0 = g$omega0, period = g$period,
      voices = as.double(g$voices), lag1 = lag1, level = level,
      mask = frame$outside_cone, nfft = transform_fft_length(g),
      series = series, area = area)), progress)
  }
  if (nsim > 0L) {
    counts <- pairs()
    levels <- c(histogram_quantiles(counts$pointwise, level),
                histogram_quantiles(counts$average, level))
  }
  threshold <- levels[seq_len(J)]
  # From the two series, a scale at a time, the mask against the
  # thresholds with them: neither transform is held whole, here or in the
  # loop over surrogates (which comes first, so that its scratch is gone
  # before the result is made). The entry refuses a value that is not
  # finite; a check in R here would hold a second reference to the
  # matrices, and dimnames<- would then copy them.
  r <- .External("coherence_series_call", w$x$series, w$y$series, g$dt,
                 g$omega0, g$period, as.double(g$voices), threshold,
                 transform_fft_length(g), PACKAGE = "talvo")
  dn <- grid_dimnames(g)
  dimnames(r$coherence) <- dn
  dimnames(r$phase) <- dn
  dimnames(r$mask) <- dn
  extra <- if (areawise && nsim > 0L) {
    coherence_areawise(r$mask, g, frame$outside_cone, threshold, level,
                       pairs)
  }
  structure(c(list(coherence = r$coherence, phase = r$phase,
                   threshold = threshold, mask = r$mask, nsim = nsim,
                   average_threshold = levels[J + seq_len(J)]), frame,
              extra),
            class = "talvo_coherence")
}

# `count` surrogate pairs of the compiled loop, on the arguments a that
# coherence() gathered: the counts of their histograms.
coherence_sim <- function(a, count, show, report) {
  .External("coherence_sim_call", a$n, a$dt, a$omega0, a$period, a$voices,
            a$lag1, count, a$level, a$mask, show, a$nfft, a$series, a$area,
            surrogate_chunk, report, PACKAGE = "talvo")
}

#' @export
print.talvo_coherence <- function(x, ...) {
  check_pair_result(x, c("coherence", "nsim"))
  cat(sprintf("Wavelet coherence of %s and %s: %d time points x %d scales\n",
              x$labels[1], x$labels[2], nrow(x$coherence), ncol(x$coherence)))
  cat(sprintf("  periods %s to %s; %s\n",
              format(signif(min(x$period), 4)), format(signif(max(x$period), 4)),
              if (x$nsim > 0) sprintf(
                "%g%% thresholds from %d AR(1) surrogate pairs (lag-1 %s, %s)",
                100 * x$level, x$nsim, format(signif(x$lag1[1], 3)),
                format(signif(x$lag1[2], 3))) else "no significance test"))
  invisible(x)
}
