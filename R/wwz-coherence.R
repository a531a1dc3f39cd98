#' Coherence of two series at uneven times
#'
#' The wavelet coherence and phase of two series each sampled at its own
#' uneven times (or with gaps), from the complex coefficients of their
#' weighted wavelet Z-transforms ([wwz()]) on one grid of periods and one
#' regular grid of shifts over the span the two records share. The
#' coefficient `coef = WWA exp(i phase)` of each series takes the place of
#' the regular transform's, and the coherence is Torrence and Webster's
#' (1999) and Grinsted et al.'s (2004), smoothed as [coherence()] smooths:
#'
#' `R^2 = |S(Wx Conj(Wy))|^2 / (S(|Wx|^2) S(|Wy|^2))`, phase `Arg(S(Wx
#' Conj(Wy)))`,
#'
#' `S` a Gaussian `exp(-t^2 / (2 a^2))` over the shifts at each period (`a
#' = omega0 P / (2 pi)` the dilation; the coefficients are zero beyond the
#' shared span, and where a window holds no fit) and then a boxcar 0.6
#' octaves wide across periods (half-width `0.3 voices`, fractional end
#' weights). The coefficients are amplitudes, the same for a sinusoid of
#' one amplitude at every period, so no factor of the period enters the
#' smoothing (the regular transform's `1 / s` brings its power to the
#' same footing).
#'
#' The significance is by Monte-Carlo: `nsim` pairs of AR(1) surrogates,
#' each series' on its own times with its own persistence time (estimated
#' by [persistence_time()] unless given), centred as the series was and
#' transformed and smoothed as the pair was; the threshold at a period is
#' the `level` quantile of the surrogates' `R^2` outside the cone of both
#' series, from a histogram of 1000 bins per period (memory independent of
#' `nsim`). The pairs run in chunks on whatever future plan is set, each
#' chunk on its own L'Ecuyer-CMRG stream, and the chunks' counts are
#' summed exactly, as for [coherence()]: [set.seed()] reproduces the
#' threshold on any plan and any number of workers. Progress is reported
#' through progressr where it is installed (else a text bar), in
#' interactive sessions by default.
#'
#' @param x,y The two series: each a numeric vector, `ts` or `zoo`
#'   series as [wwz()] takes it.
#' @param time_x,time_y Their times, as `time` of [wwz()].
#' @param smin,octaves,voices The grid of periods; by default from the
#'   coarser of the two samplings (`smin` twice its median spacing) up to
#'   about a third of the shared span.
#' @param omega0 As for [wwz()].
#' @param shifts The number of regular shifts over the shared span; by
#'   default as many as the larger series has points, at most 2000.
#' @param level The confidence level of the threshold.
#' @param nsim The number of surrogate pairs (0: no test).
#' @param persistence `NULL`, or the two series' persistence times.
#' @param progress Whether to report progress (see Details).
#' @param demean,detrend As for [wwz()], for both series.
#' @return An object of class `talvo_wwz_coherence`: `coherence` and
#'   `phase` (matrices of one row per shift and one column per period),
#'   `period`, `time` (the shifts), `outside_cone` (both series' cones),
#'   `threshold` (per period), `mask` (`coherence > threshold`, logical),
#'   `level`, `nsim`, `persistence` and `grid`.
#' @examples
#' set.seed(4)
#' tx <- sort(runif(250, 0, 250))
#' ty <- sort(runif(200, 0, 250))
#' x <- sin(2 * pi * tx / 20) + rnorm(250, sd = 0.5)
#' y <- sin(2 * pi * ty / 20 - 1) + rnorm(200, sd = 0.5)
#' r <- wwz_coherence(x, y, tx, ty, voices = 6, nsim = 30)
#' r
#' plot(r)
#' @export
wwz_coherence <- function(x, y, time_x = NULL, time_y = NULL, smin = NULL,
                          octaves = NULL, voices = 12, omega0 = 6,
                          shifts = NULL, level = 0.95, nsim = 300,
                          persistence = NULL, progress = interactive(),
                          demean = TRUE, detrend = FALSE) {
  px <- named_points(x, time_x, "x", "time_x")
  py <- named_points(y, time_y, "y", "time_y")
  level <- check_level(level)
  nsim <- check_count(nsim, "nsim", 0, 1e7)
  progress <- check_flag(progress, "progress")
  omega0 <- check_number(omega0, "omega0")
  from <- max(px$time[1], py$time[1])
  to <- min(px$time[length(px$time)], py$time[length(py$time)])
  if (!(to > from)) {
    stop_arg("y", "a series whose record overlaps that of `x`")
  }
  if (is.null(shifts)) shifts <- min(max(length(px$time), length(py$time)), 2000L)
  shifts <- check_count(shifts, "shifts", 2, 1e6)
  if (is.null(smin)) {
    smin <- 2 * max(stats::median(diff(px$time)), stats::median(diff(py$time)))
  }
  smin <- check_number(smin, "smin")
  if (is.null(octaves)) {
    octaves <- max(0L, as.integer(floor(log2((to - from) / 3 / smin))))
  }
  tau <- seq(from, to, length.out = shifts)
  zx <- wwz(px$x, px$time, smin = smin, octaves = octaves, voices = voices,
            omega0 = omega0, tau = tau, demean = demean, detrend = detrend)
  zy <- wwz(py$x, py$time, smin = smin, octaves = octaves, voices = voices,
            omega0 = omega0, tau = tau, demean = demean, detrend = detrend)
  outside <- zx$outside_cone & zy$outside_cone
  smooth <- pair_smoother(zx)
  measure <- uneven_coherence(zx$coef, zy$coef, smooth)
  threshold <- rep(NA_real_, length(zx$period))
  if (nsim > 0) {
    if (is.null(persistence)) {
      persistence <- c(persistence_time(zx), persistence_time(zy))
    }
    if (!is.numeric(persistence) || length(persistence) != 2L ||
        !all(is.finite(persistence)) || any(persistence < 0)) {
      stop_arg("persistence", "NULL or two finite numbers of 0 or more")
    }
    threshold <- coherence_surrogates(zx, zy, persistence, smooth, outside,
                                      level, nsim, progress)
  }
  dimnames(measure$coherence) <- dimnames(measure$phase) <- dimnames(zx$wwz)
  mask <- !is.na(measure$coherence) &
    measure$coherence > rep(threshold, each = shifts)
  mask[is.na(mask)] <- FALSE
  structure(list(
    coherence = measure$coherence, phase = measure$phase,
    period = zx$period, time = tau, outside_cone = outside,
    threshold = threshold, mask = mask, level = level, nsim = nsim,
    persistence = if (nsim > 0) as.double(persistence) else c(NA_real_, NA_real_),
    grid = c(zx$grid[c("smin", "octaves", "voices", "omega0", "c")],
             list(n = c(zx$grid$n, zy$grid$n), labels = px$labels,
                  x_times = px$time, y_times = py$time,
                  x_cone = zx$outside_cone, y_cone = zy$outside_cone))),
    class = "talvo_wwz_coherence")
}

# The points of one series of a pair, its errors naming its own arguments.
named_points <- function(v, t, name, time_name) {
  tryCatch(uneven_points(v, t), error = function(e) {
    msg <- gsub("`time`", paste0("`", time_name, "`"), conditionMessage(e))
    stop(gsub("`x`", paste0("`", name, "`"), msg), call. = FALSE)
  })
}

# The smoothing of a pair's products on z's grid: per period the Gaussian
# over the regular shifts (zero beyond the ends), applied to all periods
# at once through R's FFT on a length that holds the shifts and the
# longest kernel's reach, so that nothing wraps around; and the boxcar
# across periods as a J x J matrix whose columns sum to 1.
pair_smoother <- function(z) {
  tau <- z$time
  nt <- length(tau)
  step <- (tau[nt] - tau[1]) / (nt - 1)
  a <- z$grid$omega0 * z$period / (2 * pi)
  J <- length(z$period)
  reach <- pmin(nt - 1, ceiling(4 * a / step))
  L <- stats::nextn(nt + max(reach), 2)
  kernels <- matrix(0, L, J)
  for (j in seq_len(J)) {
    k <- seq(-reach[j], reach[j])
    g <- exp(-(k * step)^2 / (2 * a[j]^2))
    kernels[(k %% L) + 1L, j] <- g / sum(g)
  }
  h <- 0.3 * z$grid$voices
  whole <- floor(h)
  d <- abs(outer(seq_len(J), seq_len(J), `-`))
  boxcar <- ifelse(d <= whole, 1, ifelse(d == whole + 1, h - whole, 0))
  boxcar <- sweep(boxcar, 2, colSums(boxcar), `/`)
  list(spectra = stats::mvfft(kernels), L = L, nt = nt, boxcar = boxcar)
}

# The matrix m (shifts x periods, real or complex) smoothed in time and
# then across periods.
smooth_pair_matrix <- function(m, smooth) {
  padded <- matrix(0, smooth$L, ncol(m))
  padded[seq_len(smooth$nt), ] <- m
  back <- stats::mvfft(stats::mvfft(padded) * smooth$spectra, inverse = TRUE)
  back <- back[seq_len(smooth$nt), , drop = FALSE] / smooth$L
  if (!is.complex(m)) back <- Re(back)
  back %*% smooth$boxcar
}

# R^2 and the phase of two coefficient matrices on one grid; a shift
# without a fit contributes nothing.
uneven_coherence <- function(cx, cy, smooth) {
  cx[!is.finite(cx)] <- 0
  cy[!is.finite(cy)] <- 0
  cross <- smooth_pair_matrix(cx * Conj(cy), smooth)
  px <- smooth_pair_matrix(Mod(cx)^2, smooth)
  py <- smooth_pair_matrix(Mod(cy)^2, smooth)
  r2 <- Mod(cross)^2 / (px * py)
  # Where a series' smoothed power is lost in the FFT's rounding (no fit
  # within reach) there is no coherence to give.
  r2[!(px > 1e-12 * max(px)) | !(py > 1e-12 * max(py)) | !is.finite(r2)] <- NA
  list(coherence = pmin(r2, 1), phase = Arg(cross))
}

# The level quantile per period of R^2 outside the cone over nsim pairs of
# AR(1) surrogates on each series' own times, from a histogram of 1000
# bins per period. The pairs run in chunks on the user's future plan, each
# chunk on its own stream (parallel.R); the chunks' counts are whole
# numbers, so their sum, and the quantiles read from it, are the same
# whatever the plan and the number of workers.
coherence_surrogates <- function(zx, zy, persistence, smooth, outside, level,
                                 nsim, progress) {
  use <- outside
  none <- colSums(use) == 0
  use[, none] <- TRUE
  one <- function(z) list(time = z$series$time, sd = z$series$sd,
                          detrend = z$grid$detrend, tau = z$time)
  counts <- monte_carlo(nsim, list(fun = wwz_coherence_sim, args = list(
    x = one(zx), y = one(zy), persistence = persistence,
    omega = 2 * pi / zx$period, c = zx$grid$c, smooth = smooth, use = use)),
    progress)
  apply(counts$coherence, 2, function(cnt) {
    total <- sum(cnt)
    if (!(total > 0)) return(NA_real_)
    (histogram_position(cnt, level * total)) / 1000
  })
}

# `count` surrogate pairs of wwz_coherence(), from R's generator as it
# stands: list(coherence), the 1000 x J counts of their R^2 where `use`
# says, with report(done) at every chunk's end and a text bar with `show`
# (monte_carlo()'s `sim`).
wwz_coherence_sim <- function(a, count, show, report) {
  J <- length(a$omega)
  counts <- matrix(0, 1000L, J)
  bar <- if (show) utils::txtProgressBar(0, count, style = 3) else NULL
  on.exit(if (!is.null(bar)) close(bar))
  for (k in seq_len(count)) {
    sx <- centred_surrogate(a$x, a$persistence[1])
    sy <- centred_surrogate(a$y, a$persistence[2])
    cx <- .External("wwz_call", a$x$time, sx, a$omega, a$x$tau, a$c,
                    PACKAGE = "talvo")$coef
    cy <- .External("wwz_call", a$y$time, sy, a$omega, a$y$tau, a$c,
                    PACKAGE = "talvo")$coef
    r2 <- uneven_coherence(cx, cy, a$smooth)$coherence
    for (j in seq_len(J)) {
      v <- r2[a$use[, j], j]
      v <- v[!is.na(v)]
      counts[, j] <- counts[, j] + tabulate(pmin(1000L, 1L + floor(v * 1000)), 1000L)
    }
    if (!is.null(bar)) utils::setTxtProgressBar(bar, k)
    if (k %% surrogate_chunk == 0L || k == count) report(k)
  }
  list(coherence = counts)
}

# Where the cumulative count passes `want`, in bins, linear inside the bin.
histogram_position <- function(cnt, want) {
  cum <- cumsum(cnt)
  b <- which(cum >= want & cnt > 0)[1]
  below <- if (b > 1) cum[b - 1] else 0
  (b - 1) + (want - below) / cnt[b]
}

# An AR(1) surrogate on the times z$time of standard deviation z$sd,
# centred as its series was (on its least-squares line with z$detrend).
centred_surrogate <- function(z, persistence) {
  t <- z$time
  s <- z$sd * uneven_ar1(t, persistence, 1L)[, 1]
  if (z$detrend) {
    tm <- mean(t)
    slope <- sum((t - tm) * (s - mean(s))) / sum((t - tm)^2)
    s - mean(s) - slope * (t - tm)
  } else {
    s - mean(s)
  }
}

#' @export
print.talvo_wwz_coherence <- function(x, ...) {
  cat(sprintf(paste0("Wavelet coherence of two series at uneven times ",
                     "(%d and %d points): %d shifts x %d periods %s to %s\n"),
              x$grid$n[1], x$grid$n[2], length(x$time), length(x$period),
              format(signif(min(x$period), 4)), format(signif(max(x$period), 4))))
  o <- x$outside_cone
  cat(sprintf("  outside both cones: %.1f%% of the coefficients, mean coherence %.3f\n",
              100 * mean(o), mean(x$coherence[o], na.rm = TRUE)))
  if (x$nsim > 0) {
    cat(sprintf(paste0("  %g%% level from %d surrogate pairs (persistence %s ",
                       "and %s): %.1f%% of those above it\n"),
                100 * x$level, x$nsim, format(signif(x$persistence[1], 3)),
                format(signif(x$persistence[2], 3)), 100 * mean(x$mask[o])))
  }
  invisible(x)
}

#' Methods for the coherence of two series at uneven times
#'
#' `summary()` gives per period the mean coherence outside both cones, its
#' threshold, the share above it and the circular mean phase there.
#' `as.data.frame()` gives one row per coefficient (`time`, `period`,
#' `coherence`, `phase`, `outside_cone`, `significant`), time varying
#' fastest. `plot()` draws the coherence on a fixed `[0, 1]` scale through
#' the image of [scalogram()], the cones shaded, the contour of its level
#' and the phase arrows of [coherence()] where it is significant (right in
#' phase, left anti-phase, down the first series leading by a quarter
#' period).
#'
#' @param x,object A result of [wwz_coherence()].
#' @param main,xlab,ylab Title and axis labels.
#' @param arrows Whether to draw the phase arrows.
#' @param col Colours for increasing coherence.
#' @param key Whether to draw the colour key.
#' @param row.names,optional Ignored; part of the generic.
#' @param ... Ignored (`plot()`: passed on to [graphics::plot.window()]).
#' @return `summary()`: a data frame of class
#'   `summary.talvo_wwz_coherence`, which prints. `as.data.frame()`: a
#'   data frame. `plot()`: `x`, invisibly.
#' @examples
#' set.seed(5)
#' tx <- sort(runif(200, 0, 200))
#' ty <- sort(runif(200, 0, 200))
#' r <- wwz_coherence(sin(tx / 3) + rnorm(200), sin(ty / 3) + rnorm(200),
#'                    tx, ty, voices = 4, nsim = 20)
#' summary(r)
#' head(as.data.frame(r))
#' plot(r)
#' @name wwz-coherence-methods
NULL

#' @rdname wwz-coherence-methods
#' @export
summary.talvo_wwz_coherence <- function(object, ...) {
  o <- object$outside_cone
  mean_of <- function(m) {
    m[!o] <- NA
    out <- colMeans(m, na.rm = TRUE)
    out[colSums(o) == 0] <- NA
    out
  }
  ph <- object$phase
  ph[!o] <- NA
  phase <- atan2(colMeans(sin(ph), na.rm = TRUE), colMeans(cos(ph), na.rm = TRUE))
  phase[colSums(o) == 0] <- NA
  structure(data.frame(period = object$period,
                       coherence = mean_of(object$coherence),
                       threshold = object$threshold,
                       significant = mean_of(object$mask + 0),
                       phase = phase),
            class = c("summary.talvo_wwz_coherence", "data.frame"))
}

#' @export
print.summary.talvo_wwz_coherence <- function(x, ...) {
  cat("Coherence of two series at uneven times, per period outside both cones:\n")
  print(format(as.data.frame(unclass(x)), digits = 3), row.names = FALSE)
  invisible(x)
}

#' @rdname wwz-coherence-methods
#' @export
as.data.frame.talvo_wwz_coherence <- function(x, row.names = NULL,
                                              optional = FALSE, ...) {
  nt <- length(x$time)
  data.frame(time = rep(x$time, length(x$period)),
             period = rep(x$period, each = nt),
             coherence = as.vector(x$coherence), phase = as.vector(x$phase),
             outside_cone = as.vector(x$outside_cone),
             significant = as.vector(x$mask))
}

#' @rdname wwz-coherence-methods
#' @export
plot.talvo_wwz_coherence <- function(x, main = "Wavelet coherence (uneven times)",
                                     arrows = TRUE, col = NULL, key = TRUE,
                                     xlab = NULL, ylab = NULL, ...) {
  arrows <- check_flag(arrows, "arrows")
  key <- check_flag(key, "key")
  with_key(key, function() {
    if (is.null(col)) col <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
    nt <- length(x$time)
    bins <- device_columns(nt)
    zb <- bin_rows_na(x$coherence, bins)
    above <- NULL
    if (x$nsim > 0) {
      ratio <- log10(pmax(x$coherence, 1e-12) / rep(x$threshold, each = nt))
      above <- bin_rows_na(ratio, bins)
    }
    edges <- wwz_coherence_cone(x)
    cone <- edges$cone
    shade <- bin_rows_na(edges$sparse + 0, bins) > 0.5
    step <- (x$time[nt] - x$time[1]) / (nt - 1)
    drawn <- draw_image(zb, x$time, x$period, step, cone,
                        list(zlim = c(0, 1), col = col, values = "linear",
                             title = "coherence"),
                        x$grid$labels, main, xlab, ylab, above,
                        shade = shade, ...)
    if (arrows) {
      draw_phase_arrows(list(mask = x$mask, outside_cone = x$outside_cone,
                             phase = x$phase, grid = x$grid),
                        x$time, log2(x$period))
    }
    drawn
  })
  invisible(x)
}

# The cone of the span the two records share, and the cells of too few
# points outside it (uneven_cone()).
wwz_coherence_cone <- function(x) {
  t1 <- max(x$grid$x_times[1], x$grid$y_times[1])
  t2 <- min(x$grid$x_times[length(x$grid$x_times)],
            x$grid$y_times[length(x$grid$y_times)])
  uneven_cone(x$time, t1, t2, x$period, x$grid$omega0, x$outside_cone)
}
