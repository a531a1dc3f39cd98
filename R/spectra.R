#' Global wavelet spectrum
#'
#' The time average of the wavelet power at each scale, `mean(Mod(w[, j])^2)`
#' (Torrence and Compo 1998, eq. 22), with its significance against the
#' red-noise background of [significance()]: the average over its
#' expectation is taken as `chi^2_nu / nu`, and the test is of the
#' average over the series' own variance (below).
#'
#' With `dof = "exact"` (the default) `nu` is Satterthwaite's: twice the
#' squared mean over the variance of the average, the variance from the
#' exact autocorrelation of the coefficients' power at that scale under
#' the background (`|C(d)|^2`, `C` the inverse Fourier transform of the
#' wavelet's squared spectrum times the AR(1) spectrum over the bins the
#' transform keeps), summed over the lags of the `n_a` coefficients
#' actually averaged. With `dof = "tc"` it is Torrence and Compo's eq. 23,
#' `nu = 2 * sqrt(1 + (n_a * dt / (gamma * a))^2)`, `a` the dilation and
#' `gamma` the decorrelation factor ([decorrelation_factor()], 2.34 here
#' against the published 2.32 for `omega0 = 6`), for comparison with
#' published work. The fit overstates the degrees of freedom of long
#' averages (the exact limit of `gamma` is `sqrt(2 * pi) = 2.507`) by 6.4%,
#' and where the wavelet's band is cut by the Nyquist frequency by about
#' twice: with known parameters its 95% test is exceeded 5.5-6% of the
#' time, 10-13% at the shortest periods, where the exact one stays at 5%.
#'
#' The test is of what the threshold is compared with: the average over the
#' series' own sample variance `s^2` (the variance the transform recorded), not
#' over a known one. At short periods an average has hundreds of degrees of
#' freedom, as many as `s^2`, whose scatter is then as large as the average's:
#' for white noise `s^2` moves with the short periods' power (their ratio
#' scatters less than the average), for red noise it is set by the long periods
#' and adds scatter of its own. With `dof = "exact"` the threshold `t s^2`
#' solves `P(A > t s^2) = 1 - level` for the two quadratic forms of the same
#' Gaussian series: the average `A` as Satterthwaite's chi-square of the exact
#' mean and `nu` of the rows it takes (each row's own expected power, lower
#' where the wavelet reaches into the padding and, for red noise at short
#' periods, higher at the ends, where the step to the padding adds power; exact
#' for FFT lengths up to 2^16), `s^2` of its exact mean, variance and skewness
#' under AR(1) noise, and their exact covariance; `s^2` is split into `c A` and
#' a part `E` uncorrelated with `A`, taken as independent of it and as a
#' shifted chi-square of its three moments (Pearson's type III), so that
#' `P(A > t s^2) = P(A / E > t / (1 - c t))` is one integral. It is exact when
#' the band holds none of the variance and when it holds all of it; the delta
#' method on the ratio, and a scaled F of the two forms' Satterthwaite counts,
#' were off by 1 to 1.5 points at 256 points of lag-1 0.9 (the left tail of a
#' short red series' variance is lighter than a chi-square of the same two
#' moments), and Imhof's exact inversion (1961, Biometrika 48, 419-426) would
#' need the eigenvalues of an `n x n` form per scale. Calibration (by
#' simulation, `bench/analyses.R`, the lag-1 coefficient given, the variance
#' the series' own): in every band of periods (2-3, 3-8, 8-32, 32-128 and over
#' 128 samples) 4.5-5.5% of the scales are above the 95% level, for lag-1 0,
#' 0.3, 0.7 and 0.9 on 256, 1000 and 4096 points, over all rows and outside the
#' cone (3000 to 8000 series a case); the chi-square of a known variance it
#' replaces flagged 11-13% of red noise of lag-1 0.7 at periods 2-3 and 21-31%
#' at lag-1 0.9, 2.1-3% of white noise there, and 2.6-4.5% at the long periods
#' over all rows, where the ends lower the power. The `dof` column is still the
#' average's own count against a known variance, as before.
#'
#' With the lag-1 coefficient estimated as well (the default, `lag1 = NULL`),
#' its error moves the background, most at the shortest periods (at a period of
#' two samples it is `(1 - alpha) / (1 + alpha)` of the variance), and it moves
#' with the data: a series with more short-period power has a lower lag-1
#' estimate and so a higher background there. The test is then conservative at
#' short periods, at periods 2 to 3 samples 1.2-1.4% of white noise, 0.6-0.8%
#' at lag-1 0.3, 0.1-0.3% at 0.7 and none at 0.9, at periods 3 to 8 4.2-5%
#' (lag-1 0 and 0.3), 1-1.7% and 0.1%, and from 8 samples on 4.5-6.4% but at
#' lag-1 0.9 and periods 8 to 32 (1.7-2.2%); no estimator of
#' [lag1_coefficient()] mends it.
#'
#' `method = "montecarlo"` is the test whose rate is the level's by
#' construction: a parametric bootstrap of the whole test, `nsim` surrogates
#' (AR(1) noise of the lag-1 coefficient the test took, or with
#' `surrogates = "fourier"` the series' phase-randomised ones), each centred
#' and transformed as the series was, its lag-1 coefficient estimated as the
#' series' was (the named estimator; a number given is kept) and its average
#' divided by its own variance and its own background, as the data's are; the
#' threshold is the `level` quantile of those ratios (the unbiased rank,
#' `quantile(type = 6)`) times the data's variance and background. With both
#' parameters estimated it flagged 4.2-5.9%, 5.0% on average, in every band
#' (800 series of 256 and of 1000 points a case, 400 of 4096, 99 surrogates
#' each; standard errors about half a point). R's random numbers, so
#' [set.seed()] reproduces it; an interrupt stops it, and a progress bar shows
#' in interactive sessions once it has run a second. With `dof = "tc"` the
#' threshold stays Torrence and Compo's: the chi-square of eq. 23's count on
#' the background times the series' variance, as published.
#'
#' For a result of [wwz()] (a series at uneven times) the spectrum is the
#' time average over the shifts outside its cone of the squared amplitude
#' `WWA^2` (`power`, in the units of the series squared) and of the WWZ
#' (`wwz`), and `threshold` the `level` quantile of the same average of
#' red-noise surrogates on the series' own times: those of the result's
#' own Monte-Carlo test when [significance()] gave it one at this level,
#' else 300 of the estimated persistence time. `expected` and `dof` are
#' then `NA`, and `outside_cone`, `dof` and `background` do not apply.
#'
#' @inheritParams significance
#' @param outside_cone Whether to average only the coefficients outside the
#'   [cone_of_influence()], which the zero padding does not reach; `n_a` is
#'   then their number at each scale, and a scale with none gets `NA`.
#' @param dof `"exact"` or `"tc"`, as above.
#' @param method `"chisq"` (the default: the exact moments above) or
#'   `"montecarlo"`.
#' @param nsim The number of surrogates of `method = "montecarlo"`.
#' @param surrogates `"ar1"` or `"fourier"`, the surrogates of `method =
#'   "montecarlo"`, as above.
#' @param progress Whether to show a progress bar during long runs.
#' @return A data frame with one row per scale: `period`, `power` (in the
#'   units of `Mod(w)^2`), `threshold` (the `level` point of the
#'   average's distribution on the series' own variance), `expected` (the
#'   background's mean), `dof` and `n` (`n_a`), with attributes `level`,
#'   `lag1`, `method` and `nsim` (`NA` for `"chisq"`).
#' @examples
#' set.seed(2)
#' x <- sin(2 * pi * (1:2048) / 40) + rnorm(2048)
#' gs <- global_spectrum(cwt_morlet(x), outside_cone = TRUE)
#' gs$period[gs$power > gs$threshold]
#' @export
global_spectrum <- function(w, level = 0.95, lag1 = NULL,
                            outside_cone = FALSE, dof = c("exact", "tc"),
                            background = c("band", "peak"),
                            method = c("chisq", "montecarlo"), nsim = 300,
                            surrogates = c("ar1", "fourier"),
                            progress = interactive()) {
  if (inherits(w, "talvo_wwz")) return(wwz_global_spectrum(w, level, lag1))
  check_transform(w, "w")
  level <- check_level(level)
  outside_cone <- check_flag(outside_cone, "outside_cone")
  dof_kind <- check_choice(dof, c("exact", "tc"), "dof")
  background <- check_choice(background, c("band", "peak"), "background")
  method <- check_choice(method, c("chisq", "montecarlo"), "method")
  surrogates <- check_choice(surrogates, c("ar1", "fourier"), "surrogates")
  progress <- check_flag(progress, "progress")
  if (method == "montecarlo") nsim <- check_count(nsim, "nsim", 1, 1e7)
  g <- attr(w, "talvo")
  alpha <- test_lag1(lag1, g)
  if (method == "montecarlo" && surrogates == "fourier") {
    surrogate_series(g, "w")
  }
  # Column by column, so that no n x J power or mask is ever made: the
  # rows outside the cone of a column are those whose cone reaches its
  # period.
  coi <- if (outside_cone) cone_of_influence(w) else NULL
  rows <- lapply(seq_len(ncol(w)), function(j)
    if (outside_cone) which(coi >= g$period[j]) else seq_len(nrow(w)))
  na <- lengths(rows)
  mean_power <- rep(NA_real_, ncol(w))
  for (j in seq_len(ncol(w))) {
    if (na[j] > 0) mean_power[j] <- mean(Mod(.subset(w, rows[[j]], j))^2)
  }
  a <- g$period * g$omega0 / (2 * pi)
  moments <- if (dof_kind == "exact") global_moments(g, alpha, rows)
  dof <- if (dof_kind == "tc") {
    ifelse(na > 0, global_dof(na * g$dt, a, gamma_for(g$omega0)), NA)
  } else {
    moments$dof
  }
  unit <- background_power(g, alpha, background)
  expected <- g$variance * unit
  threshold <- if (method == "montecarlo") {
    g$variance * unit * bootstrap_quantile(g, lag1, alpha, nsim, surrogates,
                                           progress, level,
                                           function(ws, variance, a1) {
      p <- vapply(seq_along(rows), function(j)
        if (length(rows[[j]])) mean(Mod(.subset(ws, rows[[j]], j))^2)
        else NA_real_, numeric(1))
      p / (variance * if (a1 == alpha) unit else
        background_power(g, a1, background))
    })
  } else if (dof_kind == "tc") {
    expected * stats::qchisq(level, dof) / dof
  } else {
    # The rows' own mean power and degrees of freedom (the ends' share),
    # the covariance with s^2 scaled as the mean.
    g$variance * ratio_threshold(
      unit * moments$mean, moments$dof_rows,
      2 / (g$n - 1) * band_moment(g, alpha, 2) * moments$mean,
      ar1_variance_cumulants(g$n, alpha), level)
  }
  structure(data.frame(
    period = g$period, power = mean_power, threshold = threshold,
    expected = expected, dof = dof, n = na),
    level = level, lag1 = alpha, method = method,
    nsim = if (method == "montecarlo") nsim else NA_integer_,
    labels = axis_labels(g),
    class = c("talvo_global_spectrum", "data.frame"))
}

# ", by Monte-Carlo on k surrogates" for a bootstrap's result, else "".
monte_carlo_words <- function(method, nsim) {
  if (!identical(method, "montecarlo")) return("")
  sprintf(", by Monte-Carlo on %d surrogates", nsim)
}

#' @rdname global_spectrum
#' @param object What `global_spectrum()` returned.
#' @details `print()` gives the test and the periods above its level;
#'   `summary()` the local peaks of the spectrum inside the grid, strongest
#'   first, with `period`, `power`, `threshold` and `significant`;
#'   `as.data.frame()` the plain data frame, one row per scale.
#' @export
summary.talvo_global_spectrum <- function(object, ...) {
  p <- object$power
  k <- seq_along(p)
  peak <- k > 1L & k < length(p) & !is.na(p) &
    c(FALSE, p[-1] >= p[-length(p)]) & c(p[-length(p)] > p[-1], FALSE)
  peak[is.na(peak)] <- FALSE
  top <- which(peak)
  top <- top[order(p[top], decreasing = TRUE)]
  out <- data.frame(period = object$period[top], power = p[top],
                    threshold = object$threshold[top],
                    significant = p[top] > object$threshold[top])
  rownames(out) <- NULL
  out
}

#' @export
print.talvo_global_spectrum <- function(x, ...) {
  above <- which(!is.na(x$power) & x$power > x$threshold)
  cat(sprintf(paste0(
    "Global wavelet spectrum: %d periods %s to %s, %g%% level against %s ",
    "noise (lag-1 %.3f)%s\n"), nrow(x), format(signif(min(x$period), 4)),
    format(signif(max(x$period), 4)), 100 * attr(x, "level"),
    if (attr(x, "lag1") == 0) "white" else "red", attr(x, "lag1"),
    monte_carlo_words(attr(x, "method"), attr(x, "nsim"))))
  print_above(x, above, "dof")
  invisible(x)
}

# The periods `above` their level, with the columns period, power,
# threshold and `last`, or a line that says there are none.
print_above <- function(x, above, last) {
  if (!length(above)) {
    cat("  no period above the level\n")
  } else {
    cat(sprintf("  %d periods above the level:\n", length(above)))
    print(format(as.data.frame(x)[above, c("period", "power", "threshold",
                                           last)], digits = 4),
          row.names = FALSE)
  }
}

#' @rdname global_spectrum
#' @param row.names,optional Not used.
#' @export
as.data.frame.talvo_global_spectrum <- function(x, row.names = NULL,
                                                optional = FALSE, ...) {
  attributes(x) <- list(names = names(x), row.names = seq_len(nrow(x)),
                        class = "data.frame")
  x
}

#' @rdname global_spectrum
#' @param x What `global_spectrum()` returned.
#' @param horizontal Whether power runs across and period down (to stand
#'   beside a [scalogram()]) instead of period across and power up.
#' @param main,xlab,ylab Title and axis labels.
#' @param ... Passed on to [graphics::plot.window()].
#' @export
plot.talvo_global_spectrum <- function(x, horizontal = FALSE,
                                       main = if (inherits(x, "talvo_wwz_spectrum"))
                                         "Time-averaged WWZ spectrum" else
                                         "Global wavelet spectrum",
                                       xlab = NULL, ylab = NULL, ...) {
  horizontal <- check_flag(horizontal, "horizontal")
  held_plot(function() plot_global(x, horizontal = horizontal, main = main,
                                   xlab = xlab, ylab = ylab, ...))
  invisible(x)
}

# Power (log) against log2 period, the threshold dashed and the
# background's mean dotted; only what is finite and positive is drawn.
plot_global <- function(x, horizontal, main = "", xlab = NULL, ylab = NULL,
                        show_threshold = TRUE, yaxt = "s", ylim = NULL, ...) {
  lp <- log2(x$period)
  curves <- cbind(x$power, if (show_threshold) x$threshold, x$expected)
  curves[!is.finite(curves) | curves <= 0] <- NA
  pr <- if (any(!is.na(curves))) range(curves, na.rm = TRUE) else c(1, 10)
  pr <- log10(pr) + c(-0.05, 0.05) * max(diff(log10(pr)), 1)
  if (is.null(ylim)) ylim <- rev(range(lp) + c(-0.02, 0.02) * max(diff(range(lp)), 1))
  graphics::plot.new()
  if (horizontal) {
    graphics::plot.window(xlim = pr, ylim = ylim, xaxs = "r", yaxs = "i", ...)
  } else {
    graphics::plot.window(xlim = rev(ylim), ylim = pr, xaxs = "i", ...)
  }
  draw <- function(v, ...) {
    if (horizontal) graphics::lines(log10(v), lp, ...) else
      graphics::lines(lp, log10(v), ...)
  }
  draw(curves[, 1], lwd = 2)
  if (show_threshold) draw(x$threshold, lty = 2, col = "firebrick")
  draw(x$expected, lty = 3, col = "grey40")
  power_side <- if (horizontal) 1 else 2
  power_axis(power_side, pr)
  period_title <- if (!is.null(attr(x, "labels"))) attr(x, "labels")[2] else
    "period"
  if (horizontal) {
    if (yaxt != "n") period_axis(2, sort(ylim), if (is.null(ylab)) period_title else ylab)
    graphics::title(main = main, xlab = if (is.null(xlab)) "power" else xlab)
  } else {
    period_axis(1, sort(ylim), if (is.null(xlab)) period_title else xlab)
    graphics::title(main = main, ylab = if (is.null(ylab)) "power" else ylab)
  }
  graphics::box()
  if (show_threshold) {
    # The background only where there is one (a WWZ's spectrum has none).
    k <- if (any(is.finite(x$expected))) 1:3 else 1:2
    graphics::legend(if (horizontal) "topright" else "topleft",
                     c("power", sprintf("%g%% level", 100 * attr(x, "level")),
                       "background")[k], lty = c(1, 2, 3)[k],
                     lwd = c(2, 1, 1)[k],
                     col = c("black", "firebrick", "grey40")[k], bty = "n",
                     cex = 0.8)
  }
}

# A power axis over log10 power pr, at its decades as 10^k; where the
# power spans less than two decades (one label or none) ticked as the
# period axes are: 1, 2 and 5 times the powers of ten, or plain ticks
# within one decade. Gives the tick positions (log10 power).
power_axis <- function(side, pr) {
  if (diff(pr) >= 2) {
    at <- seq(ceiling(pr[1]), floor(pr[2]))
    labels <- parse(text = paste0("10^", at))
  } else {
    ticks <- period_ticks(10^pr)
    at <- log10(ticks)
    labels <- period_labels(ticks)
  }
  graphics::axis(side, at = at, labels = labels, las = 1)
  invisible(at)
}

#' Scale-averaged wavelet power
#'
#' The power of a band of scales over time, in the units of the series'
#' variance: `(dj * dt / C) * sum_j Mod(w1[, j])^2 / a_j` over the scales
#' within `periods` (Torrence and Compo 1998, eq. 24), `w1` the
#' coefficients at `power = 1`, `a_j` the dilations and `dj = 1 / voices`.
#' The constant `C` is the grid's own, `pi * dj * sum_j psi(a_j * w)^2`
#' (`psi` the Morlet spectrum; its mean over one voice step): with it a
#' sinusoid inside the band (and not within a few voices of the grid's
#' ends, where the sum falls off) comes out at its variance, to the ripple of
#' that sum from voice to voice (about `2 * exp(-pi^2 / du^2)`, `du =
#' omega0 * log(2) / voices`: 1.2% at 3 voices for `omega0 = 6`, nothing
#' measurable at 12). On a fine grid it is 0.766 for `omega0 = 6`, where
#' Torrence and Compo table 0.776, the constant of their delta-function
#' reconstruction (a sum of `psi`, not of its square).
#'
#' Its significance against the red-noise background (eqs. 25-28): the
#' average is distributed as its expectation under the background times
#' `chi^2_nu / nu`. With `dof = "exact"` (the default) `nu` is
#' Satterthwaite's, `2 (sum_j c_j C_jj)^2 / sum_jk c_j c_k C_jk^2`, from the
#' exact covariance `C_jk` of the band's coefficients at one time under the
#' background (the integral of the two scales' wavelet spectra times the
#' AR(1) spectrum over the frequencies the transform keeps; `c_j` the
#' weights above). With `dof = "tc"` it is eq. 28, `nu = (2 * n_a * S_avg
#' / S_mid) * sqrt(1 + (n_a * dj / dj0)^2)`, `n_a` the number of scales,
#' `S_avg = 1 / sum(1 / a_j)`, `S_mid` the dilation at the band's middle
#' and `dj0 = 0.60` octaves for `omega0 = 6`, scaled as `6 / omega0` for
#' other centre frequencies (the wavelet's bandwidth relative to its
#' frequency is `1 / omega0`); Torrence and Compo find it good up to about
#' the 95% level. For a band of three octaves of red noise eq. 28 gives
#' about 8.7 where the exact value is about 10, and its 95% test is
#' exceeded 4.2% of the time instead of 5%.
#'
#' As for [global_spectrum()], what is tested is the band's power over the
#' series' own sample variance: with `dof = "exact"` the threshold is that of
#' the ratio, from the band's mean, `nu` and exact covariance with the sample
#' variance and the sample variance's own three cumulants (the times within the
#' cone take the threshold of the times outside it). The few degrees of freedom
#' of a band hide most of the variance's scatter, but not at the short periods
#' of red series: for a band of periods 2 to 4 of 512 points of lag-1 0.9 the
#' chi-square of a known variance is exceeded 7.2% of the time, the ratio's
#' 5.1% (periods 4 to 32: 7.9% and 5.3%; 2000 series, `bench/analyses.R`).
#' `method = "montecarlo"` is the same parametric bootstrap, the surrogates'
#' band power over their own variance and background pooled over (at most 2000
#' of) the times where the whole band is outside the cone.
#'
#' @inheritParams significance
#' @inheritParams global_spectrum
#' @param periods A range `c(from, to)` of periods: the scales within it
#'   are averaged.
#' @param dof `"exact"` or `"tc"`, as above.
#' @return A list of class `talvo_scale_average`: `time`, `power` (a `ts` when
#' the transform was of one), `threshold`, `expected`, `dof`, `band` (the range
#' of the periods used), `nscales` (their number), `level`, `lag1`, `cone`
#' ([cone_of_influence()]), `dt`, the axis `labels`, `method` and `nsim` (`NA`
#' for `"chisq"`). `plot()` draws the band's power over time with its
#' threshold, shading the times where the band reaches into the cone of
#' influence (lighter where only its longest periods do); `summary()` gives the
#' share of the time outside the cone above the threshold and the runs of time
#' above it; `as.data.frame()` one row per time point: `time`, `power`,
#' `threshold`, `significant` and `outside_cone` (the whole band outside the
#' cone).
#' @examples
#' set.seed(3)
#' t <- 1:2048
#' x <- sin(2 * pi * t / 40) * (t > 1024) + rnorm(2048)
#' b <- scale_average(cwt_morlet(x), periods = c(30, 50))
#' c(before = mean(b$power[200:900]), after = mean(b$power[1200:1900]))
#' b$threshold
#' @export
scale_average <- function(w, periods, level = 0.95, lag1 = NULL,
                          dof = c("exact", "tc"),
                          background = c("band", "peak"),
                          method = c("chisq", "montecarlo"), nsim = 300,
                          surrogates = c("ar1", "fourier"),
                          progress = interactive()) {
  check_transform(w, "w")
  level <- check_level(level)
  dof_kind <- check_choice(dof, c("exact", "tc"), "dof")
  background <- check_choice(background, c("band", "peak"), "background")
  method <- check_choice(method, c("chisq", "montecarlo"), "method")
  surrogates <- check_choice(surrogates, c("ar1", "fourier"), "surrogates")
  progress <- check_flag(progress, "progress")
  if (method == "montecarlo") nsim <- check_count(nsim, "nsim", 1, 1e7)
  g <- attr(w, "talvo")
  alpha <- test_lag1(lag1, g)
  if (method == "montecarlo" && surrogates == "fourier") {
    surrogate_series(g, "w")
  }
  sel <- in_band(g$period, periods)
  a <- (g$period * g$omega0 / (2 * pi))[sel]
  dj <- 1 / g$voices
  cdelta <- band_constant(g)
  power <- Mod(unclass(w)[, sel, drop = FALSE])^2
  attributes(power) <- list(dim = c(nrow(w), sum(sel)))
  # |W|^2 a^(1 - power) is the power at power = 1; then eq. 24's dt / a_j,
  # with the dilation in samples (dimensionless) so that no product of
  # two quantities in the unit of time can over- or underflow whatever
  # that unit.
  a_samples <- a / g$dt
  weight <- (dj / cdelta) * a^(1 - g$power) / a_samples
  band <- as.vector(power %*% weight)
  band_grid <- g
  band_grid$period <- g$period[sel]
  band_grid$power <- 1L
  expected_one <- g$variance * background_power(band_grid, alpha, background)
  expected <- (dj / cdelta) * sum(expected_one / a_samples)
  dof <- if (dof_kind == "tc") {
    scale_average_dof(length(a), 1 / sum(1 / a_samples),
                      sqrt(min(a_samples)) * sqrt(max(a_samples)), dj,
                      scale_decorrelation(g$omega0))
  } else {
    exact_band_dof(band_grid, alpha, 1 / a_samples)
  }
  cone <- cone_of_influence(w)
  unit <- (dj / cdelta) * sum(background_power(band_grid, alpha, background) /
                                a_samples)
  threshold <- if (method == "montecarlo") {
    # The band's power per unit of its background, pooled over at most
    # 2000 evenly spaced time points a surrogate (neighbouring points are
    # correlated over the band's dilations) where the whole band is
    # outside the cone, or over all of them where it never is.
    free <- which(cone >= max(g$period[sel]))
    if (!length(free)) free <- seq_len(nrow(w))
    free <- free[unique(round(seq(1, length(free), length.out = min(
      2000, length(free)))))]
    g$variance * unit * bootstrap_quantile(g, lag1, alpha, nsim, surrogates,
                                           progress, level,
                                           function(ws, variance, a1) {
      p <- Mod(ws[free, sel, drop = FALSE])^2
      attributes(p) <- list(dim = c(length(free), sum(sel)))
      bg <- if (a1 == alpha) unit else (dj / cdelta) *
        sum(background_power(band_grid, a1, background) / a_samples)
      as.vector(p %*% weight) / (variance * bg)
    }, pooled = TRUE)
  } else if (dof_kind == "tc") {
    expected * stats::qchisq(level, dof) / dof
  } else {
    cov <- (dj / cdelta) *
      sum(2 / (g$n - 1) * band_moment(band_grid, alpha, 2) / a_samples)
    g$variance * ratio_threshold(unit, dof, cov,
                                 ar1_variance_cumulants(g$n, alpha), level)
  }
  if (isTRUE(g$ts)) band <- ts(band, start = cwt_times(w)[1],
                               frequency = g$frequency)
  structure(list(time = cwt_times(w), power = band,
                 threshold = threshold,
                 expected = expected, dof = dof,
                 band = range(g$period[sel]), nscales = sum(sel),
                 level = level, lag1 = alpha, cone = cone,
                 dt = g$dt, labels = axis_labels(g), method = method,
                 nsim = if (method == "montecarlo") nsim else NA_integer_),
            class = "talvo_scale_average")
}

#' @rdname scale_average
#' @param x,object What `scale_average()` returned.
#' @param main,xlab,ylab Title and axis labels; by default from the series'
#'   time base.
#' @param ... Passed on to [graphics::plot.window()] by `plot()`; not used
#'   otherwise.
#' @export
plot.talvo_scale_average <- function(x, main = NULL, xlab = NULL,
                                     ylab = "band-averaged power", ...) {
  if (is.null(main)) main <- sprintf("Power averaged over periods %s to %s",
                                     format(signif(x$band[1], 3)),
                                     format(signif(x$band[2], 3)))
  held_plot(function() {
    t <- x$time
    p <- as.numeric(x$power)
    xr <- time_span(t, x$dt)
    graphics::plot.new()
    graphics::plot.window(xlim = xr, ylim = range(0, p, x$threshold,
                                                  finite = TRUE),
                          xaxs = "i", ...)
    usr <- graphics::par("usr")
    shade <- function(inside, col) {
      runs <- rle(inside)
      ends <- cumsum(runs$lengths)
      for (k in which(runs$values)) {
        from <- ends[k] - runs$lengths[k] + 1L
        graphics::rect(t[from] - x$dt / 2, usr[3], t[ends[k]] + x$dt / 2,
                       usr[4], col = col, border = NA)
      }
    }
    shade(x$cone < x$band[2], grDevices::adjustcolor("grey30", 0.15))
    shade(x$cone < x$band[1], grDevices::adjustcolor("grey30", 0.25))
    graphics::lines(t, p)
    graphics::abline(h = x$threshold, lty = 2, col = "firebrick")
    graphics::abline(h = x$expected, lty = 3, col = "grey40")
    time_axis(1)
    graphics::axis(2, las = 1)
    graphics::box()
    graphics::title(main = main, ylab = ylab,
                    xlab = if (is.null(xlab)) x$labels[1] else xlab)
    graphics::legend("topleft", c("power", sprintf("%g%% level", 100 * x$level),
                                  "background"), lty = c(1, 2, 3),
                     col = c("black", "firebrick", "grey40"), bty = "n",
                     cex = 0.8)
  })
  invisible(x)
}

#' @rdname scale_average
#' @export
summary.talvo_scale_average <- function(object, ...) {
  outside <- object$cone >= object$band[2]
  above <- as.numeric(object$power) > object$threshold
  runs <- rle(above & outside)
  ends <- cumsum(runs$lengths)
  k <- which(runs$values)
  from <- ends[k] - runs$lengths[k] + 1L
  peak <- vapply(seq_along(k), function(r)
    max(as.numeric(object$power)[from[r]:ends[k[r]]]), numeric(1))
  structure(list(
    band = object$band, nscales = object$nscales, level = object$level,
    lag1 = object$lag1, threshold = object$threshold, dof = object$dof,
    above = if (any(outside)) mean(above[outside]) else NA_real_,
    runs = data.frame(from = object$time[from], to = object$time[ends[k]],
                      peak = peak)),
    class = "summary.talvo_scale_average")
}

#' @export
print.summary.talvo_scale_average <- function(x, ...) {
  cat(sprintf(paste0(
    "Scale-averaged power over periods %s to %s (%s), %g%% level %s ",
    "(%.2f degrees of freedom, lag-1 %.3f)\n"),
    format(signif(x$band[1], 4)), format(signif(x$band[2], 4)), counted(x$nscales, "scale"),
    100 * x$level, format(signif(x$threshold, 4)), x$dof, x$lag1))
  if (is.na(x$above)) {
    cat("  no time point has the whole band outside the cone of influence\n")
    return(invisible(x))
  }
  cat(sprintf("  outside the cone of influence %.1f%% of the time above the level (noise: %g%%)%s\n",
              100 * x$above, 100 * (1 - x$level),
              if (nrow(x$runs)) ", in these runs:" else ""))
  if (nrow(x$runs)) {
    shown <- x$runs[order(x$runs$peak, decreasing = TRUE), , drop = FALSE]
    print(format(utils::head(shown, 10L), digits = 4), row.names = FALSE)
    if (nrow(shown) > 10L) cat(sprintf("  ... and %d shorter or weaker runs\n",
                                       nrow(shown) - 10L))
  }
  invisible(x)
}

#' @rdname scale_average
#' @param row.names,optional Not used.
#' @export
as.data.frame.talvo_scale_average <- function(x, row.names = NULL,
                                              optional = FALSE, ...) {
  p <- as.numeric(x$power)
  data.frame(time = x$time, power = p, threshold = x$threshold,
             significant = p > x$threshold,
             outside_cone = x$cone >= x$band[2])
}

#' @export
print.talvo_scale_average <- function(x, ...) {
  cat(sprintf(paste0(
    "Scale-averaged power over periods %s to %s (%s), %d time points\n",
    "  %g%% threshold %s (%.2f degrees of freedom%s), %.1f%% of the time ",
    "outside the cone of influence above it\n"),
    format(signif(x$band[1], 4)), format(signif(x$band[2], 4)),
    counted(x$nscales, "scale"), length(x$power), 100 * x$level, format(signif(x$threshold, 4)),
    x$dof, monte_carlo_words(x$method, x$nsim),
    100 * mean((x$power > x$threshold)[x$cone >= x$band[2]])))
  invisible(x)
}

# The parametric bootstrap of a test on the series' own variance (and
# lag-1 coefficient, where it was estimated): nsim surrogates of the
# series, AR(1) noise of the lag-1 coefficient `alpha` the test took (any
# variance: the statistic is normalised by the surrogate's own) or the
# series' phase-randomised surrogates (Theiler et al. 1992), each centred
# as the series was, transformed on its grid and normalised as the data
# are: by its own sample variance and by the background at its own lag-1
# estimate when `lag1` names an estimator (NULL: the sample one), at
# `alpha` when it is a number. stat(w, variance, lag1) gives the
# surrogate's statistics, one per scale, and the result is their `level`
# quantile per scale; with `pooled` the values of all surrogates make
# one sample and one quantile. The same rule applied to
# the data is then exceeded at 1 - level whatever the parameters, up to
# the bootstrap's own error in them. R's random numbers, so set.seed()
# reproduces it; an interrupt stops the loop; with `progress` a bar shows
# once it has run a second.
bootstrap_quantile <- function(g, lag1, alpha, nsim, surrogates, progress,
                               level, stat, pooled = FALSE) {
  n <- g$n
  estimator <- if (is.null(lag1)) "sample" else if (is.character(lag1)) lag1
  if (identical(estimator, "ml") && is.null(g$series)) estimator <- "sample"
  detrend <- !is.null(g$slope) && g$slope != 0
  demean <- detrend || (!is.null(g$offset) && g$offset != 0)
  nfft <- transform_fft_length(g)
  fourier <- if (surrogates == "fourier") fourier_moduli(g$series)
  bar <- progress_bar(nsim, progress)
  out <- NULL
  for (k in seq_len(nsim)) {
    x <- if (surrogates == "fourier") fourier_draw(fourier) else
      ar1_draw(n, alpha)
    removed <- centring(x, demean, detrend)
    a1 <- if (is.null(estimator)) alpha else
      if (estimator == "kendall") kendall(removed$record$lag1, n) else
        if (estimator == "ml") lag1_estimate(removed$series, "ml") else
          removed$record$lag1
    ws <- .External("cwtmorlet_call", removed$series, g$dt, g$smin,
                    g$octaves, g$voices, g$omega0, g$power, nfft,
                    PACKAGE = "talvo")
    v <- stat(ws, removed$record$variance, a1)
    if (is.null(out)) out <- matrix(NA_real_, length(v), nsim)
    out[, k] <- v
    bar(k)
  }
  q <- function(r) if (all(is.na(r))) NA_real_ else
    stats::quantile(r, level, names = FALSE, type = 6, na.rm = TRUE)
  if (pooled) q(out) else apply(out, 1, q)
}

# n values of stationary AR(1) noise of lag-1 alpha and unit variance from
# R's normal generator: x_1 = e_1, x_t = alpha x_(t-1) + sqrt(1 - alpha^2)
# e_t.
ar1_draw <- function(n, alpha) {
  e <- stats::rnorm(n)
  if (alpha == 0) return(e)
  as.numeric(stats::filter(c(e[1], sqrt(1 - alpha^2) * e[-1]), alpha,
                           method = "recursive"))
}

# The DFT of the series (its own length), for its phase-randomised
# surrogates (Theiler et al. 1992): every modulus kept, each bin 1 <= k <
# n/2 given a uniform phase and its mirror bin the conjugate, bin 0 and
# the Nyquist bin of an even length kept as they are.
fourier_moduli <- function(x) list(n = length(x), spectrum = stats::fft(x))

fourier_draw <- function(f) {
  n <- f$n
  k <- seq_len((n - 1) %/% 2)
  s <- f$spectrum
  if (length(k)) {
    turned <- Mod(s[k + 1]) * exp(1i * stats::runif(length(k), 0, 2 * pi))
    s[k + 1] <- turned
    s[n + 1 - k] <- Conj(turned)
  }
  Re(stats::fft(s, inverse = TRUE)) / n
}

# A progress bar for an R loop of `total` steps: nothing until a second
# has passed, then redrawn when its percentage changes, as the compiled
# loops draw theirs. Returns the function to call after each step.
progress_bar <- function(total, show, label = "surrogates") {
  start <- proc.time()[["elapsed"]]
  shown <- FALSE
  last <- -1L
  function(done) {
    if (!show) return(invisible())
    if (!shown && proc.time()[["elapsed"]] - start < 1) return(invisible())
    percent <- as.integer(100 * done / total)
    if (shown && percent == last) return(invisible())
    filled <- percent * 40L %/% 100L
    cat(sprintf("\r  %s |%s%s| %3d%%", label, strrep("=", filled),
                strrep(" ", 40L - filled), percent))
    utils::flush.console()
    shown <<- TRUE
    last <<- percent
    if (done == total) cat("\n")
    invisible()
  }
}
