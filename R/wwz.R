#' Weighted wavelet Z-transform of a series with gaps or uneven sampling
#'
#' The weighted wavelet Z-transform (WWZ) of Foster (1996, Astron. J. 112,
#' 1709-1729), for series that `cwt_morlet()` does not take: points at
#' uneven times (cores dated at uneven depths, light curves, surveys with
#' missed visits), or a regular `ts` with `NA`, whose missing points are
#' simply absent. At each period `P` and shift `tau` the points are fitted
#' by weighted least squares with a constant and the two waves `cos(omega
#' (t - tau))`, `sin(omega (t - tau))`, `omega = 2 pi / P`, under the
#' Gaussian weights `exp(-c omega^2 (t - tau)^2)`, `c = 1 / (2 omega0^2)`:
#' the envelope of the Morlet wavelet of `omega0` whose period is `P`, of
#' dilation `a = omega0 / omega`, the one [cwt_morlet()] uses at that
#' period. `omega0 = 6` (the default) matches the regular transform's
#' default; `omega0 = 2 * pi` gives Foster's `c = 1 / (8 pi^2)`.
#'
#' From the fit (Foster's eqs. 8-13): the effective number of points
#' `N_eff = (sum w)^2 / sum w^2`; the weighted variances `V_x` of the data
#' and `V_y` of the fitted curve; the Z-statistic `WWZ = (N_eff - 3) V_y /
#' (2 (V_x - V_y))`; the amplitude `WWA = sqrt(y2^2 + y3^2)` of the fitted
#' wave, in the units of `x` (a sinusoid of amplitude `A` has `WWA = A` at
#' its period); and the complex coefficient `coef = y2 - i y3 = WWA
#' exp(i phase)`, `phase` the phase of the fitted wave at `tau` (so that
#' `cos(omega t)` has phase `omega tau`, as in [cwt_morlet()]). The fit,
#' rather than a plain projection on the wavelet, is Foster's point: on
#' uneven times the projection's peak moves off the sinusoid's period and
#' grows at long periods; the fit's does not.
#'
#' The grid of periods is that of [cwt_morlet()] (`smin`, `octaves`,
#' `voices`: [morlet_scales()]), with defaults from the sampling: `smin`
#' twice the median spacing (the shortest period the typical spacing
#' resolves, as two samples are for a regular series) and octaves up to
#' about a third of the record's span (a longer period has fewer than
#' three cycles in the record and is inside the cone nearly everywhere, as
#' on the regular grid). The shifts `tau` are a regular grid over the
#' record, by default as many as the points but at most 2000 (the
#' coefficients change on the scale of the window, which is at least a few
#' spacings wide; more shifts only interpolate).
#'
#' `outside_cone` is `FALSE` within the wavelet's e-folding time `sqrt(2)
#' a` of either end of the record (the cone of influence of Torrence and
#' Compo 1998), and wherever the window holds too few points to say
#' anything: where the window's weight `sum w` (its peak weight 1) is
#' below half of `sqrt(2 pi) a (n - 1) / span`, what it would be were the
#' record's points spread evenly, or where `N_eff` is below 4. Half the
#' even weight is what a window centred on the record's very end holds, so
#' a shift whose window has lost half of its weight to a gap is treated as
#' an end is; the floor is not higher because the points of a randomly
#' sampled record fill a short window unevenly by chance (a window of
#' `N_eff` 7, the default grid's shortest period, holds a weight that
#' varies by about 40% from shift to shift). `N_eff` itself does not serve
#' for this: a window whose points all lie in its far tails, across a gap,
#' weighs them nearly equally and keeps a large `N_eff`. Four is the least
#' `N_eff` that leaves the fit of three functions one degree of freedom
#' (`N_eff - 3`, which Foster's reference distribution needs). A gap
#' therefore shows as a cone of its own, over the periods whose windows
#' it empties; `floor` in the result is the weight's floor per period.
#'
#' How it is computed: a point's weight is below `1e-16` of the window's
#' peak beyond `c omega^2 (t - tau)^2 = 36.9`, so only the points within
#' that reach of a shift enter its sums, found by a window that moves over
#' the sorted times; along the regular grid of shifts the weights follow a
#' recurrence, without an exponential per term. A shift inside a gap,
#' whose nearest points lie far in its window's tail, is summed again over
#' the reach those points need. The cost grows as periods x shifts x the
#' points within a window, and the scratch beside the result is O(points
#' + shifts). The results agree with Foster's formulas evaluated directly
#' over every point to `1e-10` (tests and `bench/run_wwz`).
#'
#' @param x A numeric vector (with `time`), a univariate `ts` (its `NA`
#'   points are left out), or a `zoo` or `xts` series (its index, regular
#'   or not, as the times: `as.numeric(zoo::index(x))`). `NA` values are
#'   left out with their times; other non-finite values are refused.
#' @param time The times of `x`, finite and distinct (sorted here, with
#'   `x`); `NULL` for a `ts` or `zoo` series, or for a vector taken as
#'   sampled at `1, 2, ...`.
#' @param smin The smallest period, in the time unit of `time`.
#' @param octaves,voices The grid of periods, as for [cwt_morlet()].
#' @param omega0 The Morlet wavelet's centre frequency that sets the
#'   weights' decay, `c = 1 / (2 omega0^2)`.
#' @param tau The shifts: `NULL` for the default grid, or increasing
#'   finite times (a regular grid is the fast case; any other is summed
#'   term by term).
#' @param demean Whether to remove the points' mean first.
#' @param detrend Whether to remove their least-squares line in time
#'   instead; overrides `demean`.
#' @return An object of class `talvo_wwz`, a list: `wwz`, `amplitude`,
#'   `phase`, `coef` (complex) and `N_eff`, matrices of one row per shift
#'   and one column per period; `period`, `time` (the shifts),
#'   `outside_cone` (logical, of the same shape), `floor` (the `N_eff`
#'   floor per period), and `series` (the points used: `time`, `x` as
#'   centred, and what centring removed) and `grid` (`smin`, `octaves`,
#'   `voices`, `omega0`, `c`, `n`, `missing`, the number of `NA` points
#'   left out, and the time base's labels). [significance()] adds the
#'   test's thresholds and mask; [global_spectrum()] gives the time
#'   average.
#' @examples
#' set.seed(1)
#' t <- sort(runif(400, 0, 400))
#' x <- sin(2 * pi * t / 25) + rnorm(400)
#' z <- wwz(x, t)
#' z
#' z$period[which.max(colMeans(z$wwz, na.rm = TRUE))]
#' @export
wwz <- function(x, time = NULL, smin = NULL, octaves = NULL, voices = 12,
                omega0 = 6, tau = NULL, demean = TRUE, detrend = FALSE) {
  pts <- uneven_points(x, time)
  n <- length(pts$time)
  demean <- check_flag(demean, "demean")
  detrend <- check_flag(detrend, "detrend")
  omega0 <- check_number(omega0, "omega0")
  centred <- uneven_centring(pts$time, pts$x, demean, detrend)
  span <- pts$time[n] - pts$time[1]
  spacing <- stats::median(diff(pts$time))
  if (is.null(smin)) smin <- 2 * spacing
  smin <- check_number(smin, "smin")
  if (is.null(octaves)) {
    octaves <- max(0L, as.integer(floor(log2(span / 3 / smin))))
  }
  g <- check_grid(octaves, voices)
  check_grid_range(smin, g)
  period <- grid_scales(smin, g$J, g$voices)
  tau <- check_shifts(tau, pts$time)
  omega <- 2 * pi / period
  c <- 1 / (2 * omega0^2)
  r <- .External("wwz_call", pts$time, centred$x, omega, tau, c,
                 PACKAGE = "talvo")
  dimnames <- list(NULL, format(signif(period, 4), trim = TRUE))
  a <- omega0 / omega
  # The window's weight were the points spread evenly over the record:
  # density (n - 1) / span times the integral of the Gaussian.
  even <- sqrt(2 * pi) * a * (n - 1) / span
  floor <- 0.5 * even
  reach <- sqrt(2) * a
  ends <- outer(tau - pts$time[1], reach, `>=`) &
    outer(pts$time[n] - tau, reach, `>=`)
  outside <- ends & sweep(r$weight, 2, floor, `>=`) & r$n_eff >= 4 &
    is.finite(r$wwz)
  out <- list(wwz = r$wwz, amplitude = r$amplitude, phase = Arg(r$coef),
              coef = r$coef, N_eff = r$n_eff)
  out <- lapply(out, function(m) {
    dimnames(m) <- dimnames
    m
  })
  structure(c(out, list(
    period = period, time = tau, outside_cone = outside, floor = floor,
    series = c(list(time = pts$time, x = centred$x), centred$removed),
    grid = list(smin = smin, octaves = g$octaves, voices = g$voices,
                omega0 = omega0, c = c, n = n, missing = pts$missing,
                span = span, spacing = spacing, detrend = detrend,
                labels = pts$labels))), class = "talvo_wwz")
}

# The points of a series at uneven times: `time` increasing, `x` of its
# length, without the NA points (counted in `missing`), and the axis
# labels of the time base.
uneven_points <- function(x, time) {
  labels <- c("time", "period (time units)")
  numeric_series <- function(v, what) {
    if (!is.numeric(v) || is.factor(v) || !is.null(dim(v)) && NCOL(v) != 1L) {
      stop_arg("x", what)
    }
    if (length(v) > max_points) stop_arg("x", "a series of at most 2^30 points")
  }
  if (!is.null(time)) {
    if (is.ts(x) || inherits(x, "zoo")) {
      stop_arg("x", paste("a plain numeric vector when `time` is given",
                          "(a ts or zoo series brings its own times)"))
    }
    numeric_series(x, "a numeric vector")
    if (!is.numeric(time) || !is.null(dim(time)) || length(time) != length(x)) {
      stop_arg("time", "a numeric vector of the length of `x`")
    }
    if (!all(is.finite(time))) stop_arg("time", "free of NA, NaN and Inf")
    if (anyDuplicated(time)) {
      stop_arg("time", sprintf(
        "free of duplicates (%d times occur more than once)",
        sum(duplicated(time))))
    }
    tt <- as.double(time)
    xs <- as.double(x)
  } else if (inherits(x, "zoo")) {
    if (!requireNamespace("zoo", quietly = TRUE) || NCOL(x) != 1L ||
        !is.numeric(zoo::coredata(x))) {
      stop_arg("x", "a univariate numeric zoo series (with zoo installed)")
    }
    tt <- as.numeric(zoo::index(x))
    xs <- as.double(zoo::coredata(x))
    if (!all(is.finite(tt))) stop_arg("x", "a series of finite times")
    if (anyDuplicated(tt)) stop_arg("x", "a series of distinct times")
  } else if (is.ts(x)) {
    if (NCOL(x) != 1L || !is.numeric(x) || length(tsp(x)) != 3L ||
        !all(is.finite(tsp(x))) || !(deltat(x) > 0)) {
      stop_arg("x", "a univariate numeric ts with a finite positive sampling interval")
    }
    numeric_series(x, "a univariate numeric ts")
    tt <- as.numeric(stats::time(x))
    xs <- as.double(x)
    labels <- if (frequency(x) %in% c(4, 12, 52, 365))
      c("year", "period (years)") else c("time", "period (time units of the series)")
  } else {
    numeric_series(x, "a numeric vector, a univariate ts or a zoo series")
    xs <- as.double(x)
    tt <- seq_along(xs) + 0
    labels <- c("time (samples)", "period (samples)")
  }
  missing <- is.na(xs)
  if (any(!is.finite(xs) & !missing)) {
    stop_arg("x", "free of NaN and Inf (NA points are left out)")
  }
  tt <- tt[!missing]
  xs <- xs[!missing]
  if (length(xs) < 5L) {
    stop_arg("x", sprintf("a series of at least 5 points that are not NA, not %d",
                          length(xs)))
  }
  o <- order(tt)
  list(time = tt[o], x = xs[o], missing = sum(missing), labels = labels)
}

# The points less their mean, or less their least-squares line in time.
uneven_centring <- function(t, x, demean, detrend) {
  offset <- 0
  slope <- 0
  if (detrend) {
    tm <- mean(t)
    slope <- sum((t - tm) * (x - mean(x))) / sum((t - tm)^2)
    offset <- mean(x) - slope * tm
  } else if (demean) {
    offset <- mean(x)
  }
  r <- x - (offset + slope * t)
  list(x = r, removed = list(offset = offset, slope = slope,
                             sd = stats::sd(r), variance = stats::var(r)))
}

# The shifts: by default a regular grid over the record of as many shifts
# as points, at most 2000; the user's, finite and strictly increasing
# once sorted.
check_shifts <- function(tau, time) {
  n <- length(time)
  if (is.null(tau)) {
    return(seq(time[1], time[n], length.out = min(n, 2000L)))
  }
  if (!is.numeric(tau) || length(tau) < 1L || !all(is.finite(tau))) {
    stop_arg("tau", "NULL or a vector of finite times")
  }
  tau <- sort(as.double(tau))
  if (anyDuplicated(tau)) stop_arg("tau", "free of duplicates")
  tau
}

is_wwz <- function(z) {
  inherits(z, "talvo_wwz") && is.list(z) && is.matrix(z$wwz) &&
    is.numeric(z$period) && ncol(z$wwz) == length(z$period) &&
    nrow(z$wwz) == length(z$time) && is.list(z$grid) && is.list(z$series)
}

check_wwz <- function(z, name = "z") {
  if (!is_wwz(z)) stop_arg(name, "a result of wwz()")
  invisible(z)
}

#' Persistence time of red noise on uneven times
#'
#' The persistence time `tau_p` of the AR(1) model of a series at uneven
#' times (Robinson 1977; Mudelsee 2002, Comput. Geosci. 28, 69-72): `x_i =
#' exp(-(t_i - t_{i-1}) / tau_p) x_{i-1} + e_i`, a red noise of one
#' variance for any spacing. On a regular grid of step `dt` it is the
#' AR(1) of lag-1 coefficient `exp(-dt / tau_p)`.
#'
#' Estimated by least squares: `sum (x_i - r^(d_i / dbar) x_{i-1})^2` is
#' minimised over `r` in (0, 1), `d_i` the spacings and `dbar` their mean
#' (`r` is the lag-1 coefficient at the mean spacing), and `tau_p = -dbar
#' / log(r)`. The estimate is biased low on short series, as the lag-1
#' autocorrelation is; Mudelsee corrects it by bootstrap, and so does
#' `bias = "bootstrap"` (the default): `nboot` AR(1) series of the
#' estimate on the same times are estimated in turn, and `r` less their
#' mean's departure from it gives the corrected `r` (at 0 or below the
#' series is white noise, `tau_p = 0`). R's random numbers feed the
#' bootstrap, so [set.seed()] reproduces it.
#'
#' @param x,time The series, as [wwz()] takes it (or a result of [wwz()],
#'   whose points are used).
#' @param bias `"bootstrap"` or `"none"`.
#' @param nboot The bootstrap's number of series.
#' @return The persistence time, in the time unit of `time` (0 for white
#'   noise).
#' @examples
#' set.seed(2)
#' t <- cumsum(rexp(500))
#' x <- numeric(500)
#' for (i in 2:500) {
#'   phi <- exp(-(t[i] - t[i - 1]) / 3)
#'   x[i] <- phi * x[i - 1] + sqrt(1 - phi^2) * rnorm(1)
#' }
#' persistence_time(x, t)
#' @export
persistence_time <- function(x, time = NULL, bias = c("bootstrap", "none"),
                             nboot = 200) {
  bias <- check_choice(bias, c("bootstrap", "none"), "bias")
  if (is_wwz(x)) {
    tt <- x$series$time
    xs <- x$series$x
  } else {
    pts <- uneven_points(x, time)
    tt <- pts$time
    xs <- pts$x - mean(pts$x)
  }
  if (bias == "bootstrap") nboot <- check_count(nboot, "nboot", 10, 1e5)
  d <- diff(tt)
  dbar <- mean(d)
  r <- ls_persistence(xs, d / dbar)
  if (bias == "bootstrap" && r > 0) {
    # In batches of at most about 2e6 values, whatever nboot and the
    # series' length.
    batch <- max(1L, min(nboot, floor(2e6 / length(tt))))
    rs <- numeric(0)
    while (length(rs) < nboot) {
      sims <- uneven_ar1(tt, -dbar / log(r), min(batch, nboot - length(rs)))
      rs <- c(rs, apply(sims, 2, function(s) ls_persistence(s - mean(s), d / dbar)))
    }
    r <- min(2 * r - mean(rs), 0.999999)
  }
  if (r <= 0) 0 else -dbar / log(r)
}

# The least-squares r in [0, 1) of sum (x_i - r^e_i x_{i-1})^2, e_i the
# spacings in units of their mean.
ls_persistence <- function(x, e) {
  a <- x[-1]
  b <- x[-length(x)]
  f <- function(r) sum((a - r^e * b)^2)
  r <- stats::optimize(f, c(0, 1 - 1e-9), tol = 1e-8)$minimum
  if (f(0) <= f(r)) 0 else r
}

# `count` AR(1) series of unit variance and persistence time p on the
# times t, one a column (R's random numbers).
uneven_ar1 <- function(t, p, count) {
  n <- length(t)
  phi <- if (p > 0) exp(-diff(t) / p) else rep(0, n - 1L)
  e <- matrix(stats::rnorm(n * count), n, count)
  for (i in seq_len(n - 1L) + 1L) {
    e[i, ] <- phi[i - 1L] * e[i - 1L, ] + sqrt(1 - phi[i - 1L]^2) * e[i, ]
  }
  e
}

# The significance of a WWZ, attached to it: against white noise from
# Foster's F reference, or against red noise by Monte-Carlo on the
# series' own times.
wwz_significance <- function(z, level, method, nsim, persistence, progress) {
  level <- check_level(level)
  method <- check_choice(method, c("montecarlo", "F"), "method")
  progress <- check_flag(progress, "progress")
  test <- list(level = level, method = method)
  if (method == "F") {
    # Foster (1996), sec. 5: under white noise and no signal the WWZ is
    # F-distributed with 2 and N_eff - 3 degrees of freedom, approximately.
    nu <- z$N_eff - 3
    nu[!(nu > 0)] <- NA
    test$threshold <- matrix(stats::qf(level, 2, nu), nrow(nu), ncol(nu),
                             dimnames = dimnames(z$wwz))
    test$persistence <- 0
    test$nsim <- NA_integer_
    test$mean_threshold <- rep(NA_real_, length(z$period))
  } else {
    nsim <- check_count(nsim, "nsim", 1, 1e7)
    if (is.null(persistence)) persistence <- persistence_time(z)
    if (!is.numeric(persistence) || length(persistence) != 1L ||
        !is.finite(persistence) || persistence < 0) {
      stop_arg("persistence", "NULL or a single finite number of 0 or more")
    }
    sd <- z$series$sd
    if (!(sd > 0)) stop_arg("z", "the WWZ of a series that is not constant")
    # A period with no coefficient outside the cone is tested over all of
    # its coefficients, as the regular transform's Monte-Carlo test does.
    outside <- z$outside_cone
    none <- colSums(outside) == 0
    outside[, none] <- is.finite(z$wwz[, none])
    # The loop's counts, in chunks on the user's future plan (parallel.R).
    counts <- monte_carlo(nsim, list(fun = wwz_sim, args = list(
      time = z$series$time, omega = 2 * pi / z$period, tau = z$time,
      c = z$grid$c, persistence = as.double(persistence), sd = as.double(sd),
      level = level, detrend = z$grid$detrend, outside = outside)), progress)
    point <- histogram_quantiles(counts$point, level)
    test$threshold <- matrix(point, nrow(z$wwz), ncol(z$wwz), byrow = TRUE,
                             dimnames = dimnames(z$wwz))
    test$persistence <- as.double(persistence)
    test$nsim <- nsim
    # The counts are of the average of WWA^2 over the variance.
    test$mean_threshold <- sd^2 * histogram_quantiles(counts$mean, level)
  }
  test$significant <- !is.na(test$threshold) & !is.na(z$wwz) &
    z$wwz > test$threshold
  z$test <- test
  z
}

# `count` red-noise surrogates of a WWZ in the compiled loop: the counts
# of its histograms (monte_carlo()'s `sim`).
wwz_sim <- function(a, count, show, report) {
  .External("wwz_red_noise_call", a$time, a$omega, a$tau, a$c,
            a$persistence, a$sd, a$level, as.integer(count), a$detrend,
            a$outside, show, surrogate_chunk, report, PACKAGE = "talvo")
}

#' @export
print.talvo_wwz <- function(x, ...) {
  g <- x$grid
  cat(sprintf(paste0(
    "Weighted wavelet Z-transform: %d points at uneven times",
    "%s (spacings: median %s, largest %s)\n"),
    g$n, if (g$missing > 0) sprintf(" (%d NA left out)", g$missing) else "",
    format(signif(g$spacing, 4)),
    format(signif(max(diff(x$series$time)), 4))))
  cat(sprintf("  %d shifts x %d periods %s to %s (%s), omega0 %s\n",
              length(x$time), length(x$period),
              format(signif(min(x$period), 4)), format(signif(max(x$period), 4)),
              grid_words(g$octaves, g$voices), format(g$omega0)))
  cat(sprintf("  %.1f%% of the coefficients outside the cone\n",
              100 * mean(x$outside_cone)))
  if (!is.null(x$test)) {
    cat(sprintf("  %s: %.1f%% of those above the %g%% level\n",
                wwz_test_words(x$test),
                100 * wwz_share(x), 100 * x$test$level))
  }
  invisible(x)
}

wwz_test_words <- function(test) {
  if (test$method == "F") return("against white noise (F reference)")
  sprintf("against red noise (persistence %s, %d surrogates)",
          format(signif(test$persistence, 3)), test$nsim)
}

# The share of the coefficients outside the cone above the level.
wwz_share <- function(z) {
  o <- z$outside_cone
  if (!any(o)) return(NA_real_)
  mean(z$test$significant[o])
}

#' Methods for a weighted wavelet Z-transform
#'
#' `summary()` gives, per period, the time averages outside the cone of the
#' WWZ and of the squared amplitude, with the share of those coefficients
#' above the level where [significance()] has tested the transform, and
#' the strongest peaks of the averaged WWZ. `as.data.frame()` gives one
#' row per coefficient (`time`, `period`, `wwz`, `amplitude`, `phase`,
#' `N_eff`, `outside_cone`, and `threshold` and `significant` once
#' tested), time varying fastest. `plot()` draws the WWZ (or the
#' amplitude) over time and period on the image of [scalogram()]: period
#' down on a log axis, the cone of the record's ends shaded from the
#' bottom and the cells of too few points (the gaps' own cones) shaded
#' where they are, and the contour of the level once tested.
#'
#' @param x,object A result of [wwz()].
#' @param values `"wwz"` or `"amplitude"` (its square, as power).
#' @param main,xlab,ylab Title and axis labels.
#' @param col Colours for increasing values.
#' @param key Whether to draw the colour key.
#' @param row.names,optional Ignored; part of the generic.
#' @param ... Ignored (`plot()`: passed on to [graphics::plot.window()]).
#' @return `summary()`: an object of class `summary.talvo_wwz`, which
#'   prints. `as.data.frame()`: a data frame. `plot()`: `x`, invisibly,
#'   with the graphical parameters as [scalogram()] leaves them.
#' @examples
#' set.seed(3)
#' t <- sort(runif(300, 0, 300))
#' z <- significance(wwz(sin(2 * pi * t / 20) + rnorm(300), t), nsim = 50)
#' summary(z)
#' plot(z)
#' head(as.data.frame(z))
#' @name wwz-methods
NULL

#' @rdname wwz-methods
#' @export
summary.talvo_wwz <- function(object, ...) {
  z <- object
  o <- z$outside_cone
  avg <- function(m) {
    m[!o] <- NA
    colMeans(m, na.rm = TRUE)
  }
  per <- data.frame(period = z$period, wwz = avg(z$wwz),
                    power = avg(z$amplitude^2), outside = colSums(o))
  if (!is.null(z$test)) {
    s <- z$test$significant
    s[!o] <- NA
    per$significant <- colMeans(s, na.rm = TRUE)
  }
  p <- per$wwz
  k <- seq_along(p)
  peak <- k > 1L & k < length(p) & !is.na(p) &
    c(FALSE, p[-1] >= p[-length(p)]) & c(p[-length(p)] > p[-1], FALSE)
  peak[is.na(peak)] <- FALSE
  top <- which(peak)
  top <- top[order(p[top], decreasing = TRUE)][seq_len(min(3L, length(top)))]
  structure(list(per_period = per, peaks = per[top, , drop = FALSE],
                 n = z$grid$n, shifts = length(z$time),
                 outside = mean(o), test = z$test,
                 share = if (!is.null(z$test)) wwz_share(z)),
            class = "summary.talvo_wwz")
}

#' @export
print.summary.talvo_wwz <- function(x, ...) {
  cat(sprintf("Weighted wavelet Z-transform of %d points on %d shifts x %d periods\n",
              x$n, x$shifts, nrow(x$per_period)))
  cat(sprintf("  outside the cone: %.1f%% of the coefficients\n", 100 * x$outside))
  if (!is.null(x$test)) {
    cat(sprintf("  %s: %.1f%% above the %g%% level\n", wwz_test_words(x$test),
                100 * x$share, 100 * x$test$level))
  }
  if (nrow(x$peaks)) {
    cat("  strongest peaks of the time-averaged WWZ outside the cone:\n")
    print(format(x$peaks, digits = 4), row.names = FALSE)
  } else {
    cat("  no peak of the time-averaged WWZ inside the grid\n")
  }
  invisible(x)
}

#' @rdname wwz-methods
#' @export
as.data.frame.talvo_wwz <- function(x, row.names = NULL, optional = FALSE,
                                    ...) {
  nt <- length(x$time)
  out <- data.frame(time = rep(x$time, length(x$period)),
                    period = rep(x$period, each = nt),
                    wwz = as.vector(x$wwz),
                    amplitude = as.vector(x$amplitude),
                    phase = as.vector(x$phase), N_eff = as.vector(x$N_eff),
                    outside_cone = as.vector(x$outside_cone))
  if (!is.null(x$test)) {
    out$threshold <- as.vector(x$test$threshold)
    out$significant <- as.vector(x$test$significant)
  }
  out
}

#' @rdname wwz-methods
#' @export
plot.talvo_wwz <- function(x, values = c("wwz", "amplitude"), main = NULL,
                           col = NULL, key = TRUE, xlab = NULL, ylab = NULL,
                           ...) {
  values <- check_choice(values, c("wwz", "amplitude"), "values")
  key <- check_flag(key, "key")
  if (is.null(main)) {
    main <- if (values == "wwz") "Weighted wavelet Z-transform" else
      "Weighted wavelet amplitude"
  }
  with_key(key, function() draw_wwz(x, values, main, col, xlab, ylab, ...))
  invisible(x)
}

# The image of a WWZ in the current plot region, through the image routine
# of the package: values binned per pixel column, the ends' cone, the
# gaps' cells shaded, the level's contour.
draw_wwz <- function(z, values, main, col, xlab, ylab, ...) {
  if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
  nt <- length(z$time)
  bins <- device_columns(nt)
  v <- if (values == "wwz") z$wwz else z$amplitude^2
  v[!is.finite(v) | v <= 0] <- NA
  lv <- log10(v)
  zb <- bin_rows_na(lv, bins)
  above <- NULL
  if (!is.null(z$test)) {
    ratio <- log10(pmax(z$wwz, 1e-300) / z$test$threshold)
    above <- bin_rows_na(ratio, bins)
  }
  edges <- uneven_cone(z$time, z$series$time[1], z$series$time[z$grid$n],
                       z$period, z$grid$omega0, z$outside_cone)
  cone <- edges$cone
  step <- if (nt > 1L) (z$time[nt] - z$time[1]) / (nt - 1) else 1
  shade <- bin_rows_na(edges$sparse + 0, bins) > 0.5
  labels <- z$grid$labels
  # The colours span the values outside the cone: a window of a few points
  # in a gap may fit them all but exactly, and its WWZ is then huge.
  inside <- lv
  inside[!z$outside_cone] <- NA
  zlim <- default_zlim(inside)
  draw_image(zb, z$time, z$period, step, cone,
             list(zlim = zlim, col = col,
                  title = if (values == "wwz") "WWZ" else "WWA^2",
                  values = "log"),
             labels, main, xlab, ylab, above, shade = shade, ...)
}

# The cone of a record from `first` to `last` at the shifts `time`: per
# shift the longest period whose e-folding time sqrt(2) a fits between the
# shift and the nearer end, a = omega0 P / (2 pi); and `sparse`, the cells
# outside that cone which are still not outside_cone (too few points in
# the window: a gap's own cone).
uneven_cone <- function(time, first, last, period, omega0, outside_cone) {
  ends <- pmin(time - first, last - time)
  reach <- sqrt(2) * omega0 * period / (2 * pi)
  list(cone = 2 * pi * pmax(ends, 0) / (sqrt(2) * omega0),
       sparse = !outside_cone & outer(ends, reach, `>=`))
}

# The mean of the rows of z over `bins` runs of consecutive rows, NA left
# out of each run's mean.
bin_rows_na <- function(z, bins) {
  if (bins >= nrow(z)) return(z)
  group <- ceiling(seq_len(nrow(z)) * bins / nrow(z))
  ok <- !is.na(z)
  z[!ok] <- 0
  s <- rowsum(z, group, reorder = FALSE)
  k <- rowsum(ok + 0, group, reorder = FALSE)
  out <- s / k
  out[k == 0] <- NA
  out
}

# The time average outside the cone of a WWZ's squared amplitude (its
# power, in the units of x^2) and of the WWZ, per period, with the level
# of the average from the red-noise surrogates of significance(): those of
# z's own Monte-Carlo test when it has one at this level, else 300 of the
# estimated persistence time.
wwz_global_spectrum <- function(z, level, lag1) {
  check_wwz(z, "w")
  level <- check_level(level)
  if (!is.null(lag1)) {
    stop_arg("lag1", "NULL for a result of wwz() (see `persistence` of significance())")
  }
  test <- z$test
  if (is.null(test) || test$method != "montecarlo" || test$level != level) {
    test <- wwz_significance(z, level, "montecarlo",
                             if (is.null(test) || is.na(test$nsim)) 300
                             else test$nsim,
                             if (is.null(test) || test$method != "montecarlo")
                               NULL else test$persistence,
                             interactive())$test
  }
  o <- z$outside_cone
  avg <- function(m) {
    m[!o] <- NA
    out <- colMeans(m, na.rm = TRUE)
    out[colSums(o) == 0] <- NA
    out
  }
  structure(data.frame(
    period = z$period, power = avg(z$amplitude^2),
    threshold = test$mean_threshold, expected = NA_real_, dof = NA_real_,
    n = colSums(o), wwz = avg(z$wwz)),
    level = level, persistence = test$persistence, nsim = test$nsim,
    labels = z$grid$labels,
    class = c("talvo_wwz_spectrum", "talvo_global_spectrum", "data.frame"))
}

#' @export
print.talvo_wwz_spectrum <- function(x, ...) {
  above <- which(!is.na(x$power) & x$power > x$threshold)
  cat(sprintf(paste0(
    "Time-averaged WWZ spectrum: %d periods %s to %s, %g%% level against ",
    "red noise (persistence %s, %d surrogates)\n"), nrow(x),
    format(signif(min(x$period), 4)), format(signif(max(x$period), 4)),
    100 * attr(x, "level"), format(signif(attr(x, "persistence"), 3)),
    attr(x, "nsim")))
  print_above(x, above, "wwz")
  invisible(x)
}
