#' Continuous Morlet wavelet transform
#'
#' Transforms a real series with the Morlet wavelet at the scales of
#' [morlet_scales()], in the Fourier domain: the series is zero-padded at
#' its end to a power of two, so near both ends the coefficients feel the
#' padding (see [cone_of_influence()]). With `pad = TRUE` the padding holds
#' at least three dilations of the largest scale beyond the end (a power of
#' two from about 1.5 to 4 times the series' length on the default grid,
#' as Torrence and Compo's 1.4 to 2.8): the largest wavelets then neither
#' overlap themselves around the FFT's circle nor carry one end of the
#' series onto the other (the wavelet's envelope is `exp(-4.5)` there; at
#' most `8 * n` is padded, which the default grid's wavelets outgrow only
#' from `omega0 = 44` on), and
#' the coefficients outside the cone have the power the red-noise tests
#' expect at every scale. `pad = FALSE` gives the FFT length of the `.C`
#' entries, the smallest power of two not below `n`, where a series whose
#' length is a power of two is not padded at all and its two ends wrap
#' onto each other.
#'
#' A scale is the Fourier period at which the wavelet's spectrum peaks; the
#' wavelet at scale `s` is dilated by `a = s * omega0 / (2 * pi)` and its
#' coefficients are multiplied by `sqrt(a^power * 2 * pi / dt)`.
#' With `power = 0` a unit sinusoid has the same coefficient magnitude at
#' its own period whatever that period is: `sqrt(2 * pi / dt) * pi^(-1/4) /
#' 2`, about `0.94 / sqrt(dt)` (0.94 at `dt = 1`, 2.98 at `dt = 0.1`; the
#' wavelet's peak `pi^(-1/4)`, half of the sinusoid's amplitude in the
#' positive frequencies, and the factor `sqrt(2 * pi / dt)`). With `power =
#' 1` the same sinusoid has `0.94 * sqrt(a / dt)` at dilation `a`, and white
#' noise of variance `sigma^2` has mean power `sigma^2` at every scale
#' whatever `dt` (in general `sigma^2 * a^(power - 1)`, see
#' [significance()]); this is the normalisation that [reconstruct()]
#' expects and the one of the published red-noise tests.
#'
#' The power of a sinusoid peaks at its own period with `power = 0`; with
#' `power = 1` the factor `sqrt(a)` tilts the response towards longer
#' scales, and it peaks at a scale about 1.4% above the period (for `omega0
#' = 6`; at Torrence and Compo's "Fourier period" `4 pi a / (omega0 +
#' sqrt(2 + omega0^2))`): a sinusoid of period `P` shows its largest
#' power, in the columns and in [global_spectrum()], at about `1.0137 * P`.
#'
#' The series is centred first: the transform pads it with zeros to a
#' power of two, and against the padding a mean that is not zero is a step
#' at each end, whose power fills the longest periods (and a trend is a
#' ramp that does the same). What is removed is recorded, and
#' [reconstruct()] of the whole grid adds it back.
#'
#' @param x A numeric vector or a univariate `ts`, free of `NA`. A series
#'   of another class that [stats::as.ts()] converts (a regular `zoo` or
#'   `xts` series, for example) is taken through it, time base included; one
#'   it cannot convert without filling gaps is refused.
#' @param dt The sampling interval; for a `ts` its `deltat()`.
#' @param smin The smallest scale (period), by default two samples.
#' @param octaves Number of octaves above `smin`; by default enough to reach
#'   periods of about a third of the series' duration.
#' @param voices Scales per octave.
#' @param omega0 Centre frequency of the Morlet wavelet (dimensionless).
#' @param power Normalisation exponent, a whole number from -3 to 3.
#' @param demean Whether to remove the series' mean before the transform
#'   (`FALSE` keeps it).
#' @param detrend Whether to remove the least-squares straight line over
#'   time instead (its mean included); overrides `demean`.
#' @param pad Whether to pad beyond the reach of the largest wavelet (see
#'   above) rather than to the next power of two only.
#' @return A complex matrix of class `talvo_cwt`, one row per time point and
#'   one column per scale, the columns named by their period; attribute
#'   `"talvo"` holds the grid (`scales`, `dt`, `smin`, `octaves`, `voices`,
#'   `omega0`, `power`, and `nfft`, the FFT length), the series' time base,
#'   the centred `series` itself, what was removed from it
#'   (`offset`, `slope` per sample), and its standard deviation `sd`,
#'   `variance` and `lag1` autocorrelation after that, for
#'   [significance()].
#' @examples
#' x <- sin(2 * pi * (1:512) / 32)
#' w <- cwt_morlet(x, octaves = 5, voices = 8)
#' dim(w)
#' cwt_periods(w)[which.max(colMeans(Mod(w)))]
#' @export
cwt_morlet <- function(x, dt = if (is.ts(x)) deltat(x) else 1, smin = 2 * dt,
                       octaves = NULL, voices = 12, omega0 = 6, power = 1,
                       demean = TRUE, detrend = FALSE, pad = TRUE) {
  # Converted before the default of dt reads it.
  x <- regular_series(x, uneven_hint = TRUE)
  missing_points(x)
  s <- transform_setup(x, dt, smin, octaves, voices, omega0, power, demean,
                       detrend, pad)
  g <- s$grid
  # The compiled entry allocates the n x J complex matrix and the engine
  # writes each scale's column straight into it.
  coef <- .External("cwtmorlet_call", s$series, g$dt, g$smin, g$octaves,
                    g$voices, g$omega0, g$power, s$nfft, PACKAGE = "talvo")
  as_cwt(coef, g)
}

# A series with NA is refused with the count of its missing points and
# the function that analyses it as it is.
missing_points <- function(x, name = "x") {
  if (!is.numeric(x) || !anyNA(x)) return(invisible(x))
  stop_arg(name, sprintf(paste(
    "free of NA, NaN and Inf (it misses %d of its %d points), and",
    "cwt_morlet() needs a complete, evenly sampled series; wwz() analyses",
    "a series with gaps as it is (its missing points simply absent)"),
    sum(is.na(x)), length(x)))
}

# What a transform of x is made from, checked: the series as the engine
# takes it (with what centring removes removed), the FFT length the entries
# take (0: the smallest power of two >= n) and the grid record the
# transform carries. The two-series analyses take it without making the
# transform itself.
transform_setup <- function(x, dt, smin, octaves, voices, omega0, power,
                            demean, detrend, pad = TRUE) {
  x <- regular_series(x)
  start <- if (is.ts(x)) tsp(x)[1] else 0
  xs <- check_series(x)
  removed <- centring(xs, check_flag(demean, "demean"),
                      check_flag(detrend, "detrend"))
  xs <- removed$series
  dt <- check_number(dt, "dt")
  # A ts brings its own time base: another dt would count its periods in
  # one unit and its times in another.
  if (is.ts(x) && abs(dt - deltat(x)) > 1e-9 * deltat(x)) {
    stop_arg("dt", sprintf(paste(
      "the sampling interval of the ts `x`, deltat(x) = %s; to count time",
      "in other units give the series as a plain vector, as.vector(x)"),
      format(deltat(x))))
  }
  smin <- check_number(smin, "smin")
  if (smin < 2 * dt * (1 - 1e-9)) {
    warning("`smin` is below two samples (2 * dt): periods that short lie ",
            "beyond the Nyquist frequency, where the series has no content",
            call. = FALSE)
  }
  omega0 <- check_number(omega0, "omega0")
  power <- check_count(power, "power", -3, 3)
  n <- length(xs)
  if (n > 1L && removed$record$sd == 0) {
    warning("`x` is constant (once what `demean` or `detrend` removes is ",
            "removed): its variance is 0, and nothing in it can be tested ",
            "against a background", call. = FALSE)
  }
  if (n > 1L && smin > n * dt) {
    warning("`smin` is beyond the series' duration (n * dt = ",
            format(n * dt), "): every coefficient lies within the cone of ",
            "influence, where the wavelet reaches past the series' ends",
            call. = FALSE)
  }
  pad <- check_flag(pad, "pad")
  if (is.null(octaves)) octaves <- default_octaves(n, dt, smin)
  g <- check_grid(octaves, voices)
  check_grid_range(smin, g)
  scales <- grid_scales(smin, g$J, g$voices)
  nfft <- if (pad) analysis_fft_length(n, max(scales) * omega0 / (2 * pi) / dt)
          else 0L
  grid <- list(period = scales, dt = dt,
               smin = smin, octaves = g$octaves, voices = g$voices,
               omega0 = omega0, power = power, start = start,
               ts = is.ts(x), frequency = if (is.ts(x)) frequency(x) else NA,
               nfft = if (pad) nfft else power_of_two_above(n))
  list(series = xs, nfft = nfft,
       grid = c(grid, removed$record, list(series = xs)))
}

# What is taken off the series before the transform: the straight line
# offset + slope * k over the samples k = 0 ... n-1 (slope 0 for the mean,
# both 0 when nothing is removed); the series with it removed, and the
# series' length, variance and lag-1 autocorrelation about that line, which
# the red-noise background needs. The series less the line is the residual
# about it, or the series itself when nothing is removed; a flat line is
# one number, and no vector of the series' length is made for it.
centring <- function(x, demean, detrend) {
  n <- length(x)
  offset <- 0
  slope <- 0
  sloped <- detrend && n > 1L
  removes <- demean || detrend
  if (sloped) {
    k <- seq_len(n) - 1
    slope <- sum((k - mean(k)) * (x - mean(x))) / sum((k - mean(k))^2)
    offset <- mean(x) - slope * mean(k)
    fitted <- offset + slope * k
  } else {
    fitted <- mean(x)
    if (removes) offset <- fitted
  }
  residual <- x - fitted
  # The standard deviation in units of the largest departure, so that it
  # is finite for any finite series even where its square is not.
  m <- max(abs(residual))
  sd <- if (n > 1L && m > 0) m * sqrt(sum((residual / m)^2) / (n - 1)) else 0
  list(series = if (removes) residual else x, record = list(
    offset = offset, slope = slope, n = n, first = 0L, sd = sd,
    variance = sd^2, lag1 = lag1(residual)))
}

# The FFT length of the analyses for n samples whose largest wavelet has
# the dilation `reach` samples: the smallest power of two >= n + 3 reach.
# The wavelet's envelope exp(-t^2 / (2 a^2)) is exp(-4.5) = 1.1% of its
# peak 3 a from its centre, so a coefficient at one end sees the other
# end's samples at that weight at most (1.2e-4 of its power), and a
# wavelet spans less than the circle. At most 8 n (the default grid's
# largest wavelets need that from omega0 = 44 on, wavelets that span the
# whole series many times over; their coefficients are all inside the
# cone), within the library's 2^30.
analysis_fft_length <- function(n, reach) {
  need <- min(n + ceiling(3 * reach - 1e-9), 8 * n, max_points)
  as.integer(power_of_two_above(need))
}

# The FFT length a transform was made on (a record made before the length
# was kept: the smallest power of two >= n).
transform_fft_length <- function(g) {
  if (is.null(g$nfft)) power_of_two_above(g$n) else as.integer(g$nfft)
}

# The smallest power of two >= n, at least 2: the FFT length of the .C
# entries.
power_of_two_above <- function(n) {
  as.integer(max(2, 2^ceiling(log2(n) - 1e-12)))
}

# Octaves from smin up to about a third of the duration n * dt, at least 0.
default_octaves <- function(n, dt, smin) {
  max(0L, as.integer(floor(log2(n * dt / 3 / smin))))
}

# The attributes are set one by one on the matrix itself: structure() would
# copy the whole matrix to set them.
as_cwt <- function(coef, grid) {
  dimnames(coef) <- grid_dimnames(grid)
  attr(coef, "talvo") <- grid
  class(coef) <- "talvo_cwt"
  coef
}

# The dimnames of a transform on the grid: its columns named by their
# period.
grid_dimnames <- function(grid) {
  list(NULL, format(signif(grid$period, 4), trim = TRUE))
}

#' Periods and times of a wavelet transform
#'
#' @param w A transform from [cwt_morlet()].
#' @return `cwt_periods()`: the scale of each column, a period in the time unit
#'   of the series. `cwt_times()`: the time of each row.
#' @examples
#' w <- cwt_morlet(ts(rnorm(120), start = 2000, frequency = 12), octaves = 3)
#' range(cwt_periods(w))
#' range(cwt_times(w))
#' @export
cwt_periods <- function(w) {
  check_transform(w)
  grid_attr(w, "period")
}

#' @rdname cwt_periods
#' @export
cwt_times <- function(w) {
  check_transform(w)
  grid_attr(w, "start") + (seq_len(nrow(w)) - 1) * grid_attr(w, "dt")
}

#' @export
print.talvo_cwt <- function(x, ...) {
  g <- attr(x, "talvo")
  if (!is_transform(x)) return(print(unclass(x), ...))
  cat(sprintf(
    "Morlet wavelet transform: %d time points x %d scales\n", nrow(x), ncol(x)))
  cat(sprintf(
    "  periods %s to %s (%s), dt %s, omega0 %s, power %d\n",
    format(signif(min(g$period), 4)), format(signif(max(g$period), 4)),
    grid_words(g$octaves, g$voices), format(g$dt), format(g$omega0), g$power))
  invisible(x)
}
