#' The pictures as ggplot2 objects
#'
#' `autoplot()` methods for every result that has a [plot()] method: the
#' same picture as ggplot2 layers, returned as a ggplot object that more
#' layers, scales, labels or themes can be added to. The data of each are
#' the result's long form, [as.data.frame()].
#'
#' The time x period results ([cwt_morlet()], [significance()],
#' [coherence()], [cross_wavelet()], [partial_coherence()],
#' [multiple_coherence()]) are drawn as a raster over time and period, the
#' period on a log axis reversed as in [plot()] (short periods at the
#' top; the y aesthetic is `log2(period)`, labelled in periods), with the
#' cone of influence shaded, the significance contour, and for the two-
#' and three-series results with a phase the phase arrows where the
#' measure is significant outside the cone (right: in phase; left:
#' anti-phase; down: the first series leads by a quarter period). An
#' arrow's direction is drawn in units of the arrows' own lattice (about
#' 36 time points by 3 per octave), so that it reads exactly for those
#' four directions on any aspect ratio. The global spectrum, the scale
#' average and the phase difference are line plots, as [plot()] draws
#' them.
#'
#' The results of [wwz()] and [wwz_coherence()] are drawn as their
#' `plot()` draws them: the log10 WWZ (or the squared amplitude, its colours
#' spanning the values outside the cone) or the coherence on `[0, 1]` over the
#' shifts and periods, the cone of the record's ends shaded from the longest
#' period, the cells whose windows hold too few points (a gap's own cone)
#' shaded where they are, the contour of the level once tested, and for the
#' coherence the phase arrows.
#'
#' The methods are registered for ggplot2's generic [ggplot2::autoplot()]
#' when ggplot2 is loaded; talvo does not import it (it is in Suggests),
#' so call `library(ggplot2)` or `ggplot2::autoplot()`.
#'
#' @param object A result of talvo.
#' @param arrows Whether to draw the phase arrows.
#' @param values For a WWZ, `"wwz"` or `"amplitude"` (its square, as
#'   power), as `plot()` of [wwz()][wwz-methods] draws it.
#' @param ... Not used.
#' @return A ggplot object.
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   x <- ts(sin(2 * pi * (1:240) / 12) + rnorm(240, sd = 0.5),
#'           frequency = 12, start = 1990)
#'   w <- cwt_morlet(x, octaves = 5)
#'   print(ggplot2::autoplot(w) + ggplot2::labs(subtitle = "a 12-month cycle"))
#'   print(ggplot2::autoplot(global_spectrum(w)))
#'   y <- ts(cos(2 * pi * (1:240) / 12) + rnorm(240, sd = 0.5),
#'           frequency = 12, start = 1990)
#'   print(ggplot2::autoplot(coherence(x, y, octaves = 5, nsim = 50)))
#' }
#' @name autoplot
NULL

# The layers name their columns through ggplot2's .data pronoun, which
# ggplot2 provides where it evaluates them; talvo does not import it.
utils::globalVariables(".data")

need_ggplot2 <- function() {
  if (!requireNamespace("ggplot2", quietly = TRUE)) {
    stop("autoplot() needs the package ggplot2", call. = FALSE)
  }
}

# The period axis of the images: log2(period) reversed, labelled at the
# ticks of the base-graphics pictures.
gg_period_axis <- function(period, title) {
  ticks <- period_ticks(2^sort(period_span(period)))
  ggplot2::scale_y_reverse(
    name = title, breaks = log2(ticks), expand = c(0, 0),
    labels = vapply(ticks, function(v) format(
      signif(v, 6), scientific = FALSE, trim = TRUE, drop0trailing = TRUE), ""))
}

# The cone of influence as one shaded region per side of the image: from
# the cone's period (log2) at each time point to the image's longest
# period.
gg_cone <- function(time, cone, period) {
  yr <- period_span(period)
  edge <- pmin(pmax(log2(pmax(cone, 2^(yr[1] - 1))), yr[1]), yr[2])
  d <- data.frame(time = time, edge = edge, bottom = yr[2])
  list(ggplot2::geom_ribbon(
         data = d, ggplot2::aes(x = .data$time, ymin = .data$edge,
                                ymax = .data$bottom),
         inherit.aes = FALSE, fill = "grey30", alpha = 0.45),
       ggplot2::geom_line(data = d, ggplot2::aes(x = .data$time,
                                                 y = .data$edge),
                          inherit.aes = FALSE, linetype = 2))
}

# The image of a long form d (columns time, period and the value `fill`):
# raster, cone, and the 0 contour of d$above where given.
gg_image <- function(d, fill, colours, limits, key, main, labels, time,
                     cone, period, trans = NULL, squish = FALSE) {
  d$lp <- log2(d$period)
  # squish: values beyond the limits take the end colours, as plot()'s
  # image gives them, rather than none.
  oob <- if (squish) function(v, range) pmin(pmax(v, range[1]), range[2])
  p <- ggplot2::ggplot(d, ggplot2::aes(x = .data$time, y = .data$lp)) +
    ggplot2::geom_raster(ggplot2::aes(fill = .data[[fill]])) +
    do.call(ggplot2::scale_fill_gradientn, c(list(
      colours = colours, limits = limits, name = key,
      na.value = "transparent"), if (squish) list(oob = oob))) +
    gg_cone(time, cone, period)
  if (!is.null(d$above) && any(is.finite(d$above)) &&
      length(unique(d$time)) > 1L && length(unique(d$lp)) > 1L) {
    p <- p + ggplot2::geom_contour(ggplot2::aes(z = .data$above),
                                   breaks = 0, colour = "black",
                                   linewidth = 0.5, na.rm = TRUE)
  }
  p + gg_period_axis(period, labels[2]) +
    ggplot2::scale_x_continuous(name = labels[1], expand = c(0, 0)) +
    ggplot2::labs(title = main) +
    ggplot2::theme_bw()
}

# The phase arrows on the lattice of plot()'s arrows, where the measure is
# significant outside the cone.
gg_arrows <- function(x) {
  tt <- x$time
  lp <- log2(x$period)
  it <- seq(1, length(tt), by = max(1, round(length(tt) / 36)))
  jt <- seq(1, length(lp), by = max(1, x$grid$voices %/% 3))
  pick <- as.matrix(expand.grid(t = it, j = jt))
  pick <- pick[(x$mask & x$outside_cone)[pick], , drop = FALSE]
  if (nrow(pick) == 0L) return(NULL)
  phase <- x$phase[pick]
  # Half a lattice cell at most each way: down for a positive phase on
  # the reversed axis, which is up the values of log2(period).
  hx <- 0.4 * (tt[it[min(2, length(it))]] - tt[1] + (length(it) == 1L))
  hy <- 0.4 * (lp[jt[min(2, length(jt))]] - lp[1] + (length(jt) == 1L))
  d <- data.frame(x0 = tt[pick[, 1]] - hx * cos(phase),
                  x1 = tt[pick[, 1]] + hx * cos(phase),
                  y0 = lp[pick[, 2]] - hy * sin(phase),
                  y1 = lp[pick[, 2]] + hy * sin(phase))
  ggplot2::geom_segment(
    data = d, ggplot2::aes(x = .data$x0, y = .data$y0, xend = .data$x1,
                           yend = .data$y1),
    inherit.aes = FALSE, linewidth = 0.4,
    arrow = ggplot2::arrow(length = ggplot2::unit(0.08, "cm")))
}

#' @rdname autoplot
autoplot.talvo_cwt <- function(object, ...) {
  need_ggplot2()
  check_transform(object, "object")
  g <- attr(object, "talvo")
  d <- as.data.frame(object)
  d$log_power <- log10(d$power)
  d$log_power[!is.finite(d$log_power)] <- NA
  gg_image(d, "log_power", grDevices::hcl.colors(96, "YlGnBu", rev = TRUE),
           default_zlim(matrix(d$log_power)), "log10 power", "Wavelet power",
           axis_labels(g), cwt_times(object), cone_of_influence(object),
           g$period)
}

#' @rdname autoplot
autoplot.talvo_significance <- function(object, ...) {
  need_ggplot2()
  check_significance(object, "object")
  w <- object$w
  g <- attr(w, "talvo")
  d <- as.data.frame(object)
  d$above <- log10(d$ratio)
  d$above[!is.finite(d$above)] <- NA
  d$shown <- ifelse(d$above > 0, d$above, NA)
  top <- if (any(is.finite(d$shown))) max(d$shown, na.rm = TRUE) else 1
  main <- sprintf("Wavelet power above its %g%% level against %s noise",
                  100 * object$level, if (object$lag1 == 0) "white" else "red")
  gg_image(d, "shown", grDevices::hcl.colors(64, "OrRd", rev = TRUE),
           c(0, max(top, 0.1)), "log10 power / threshold", main,
           axis_labels(g), cwt_times(w), cone_of_influence(w), g$period)
}

# The two- and three-series images: the measure `what` of the long form,
# coherence on [0, 1] or power on a log scale.
gg_pair <- function(x, d, what, key, main, arrows, log_scale) {
  threshold <- rep(x$threshold, each = length(x$time))
  d$above <- log10(d[[what]] / threshold)
  d$above[!is.finite(d$above)] <- NA
  if (log_scale) {
    d$shown <- log10(d[[what]])
    d$shown[!is.finite(d$shown)] <- NA
    colours <- grDevices::hcl.colors(96, "YlGnBu", rev = TRUE)
    limits <- default_zlim(matrix(d$shown))
    key <- paste("log10", key)
  } else {
    d$shown <- d[[what]]
    colours <- grDevices::hcl.colors(64, "viridis")
    limits <- c(0, 1)
  }
  p <- gg_image(d, "shown", colours, limits, key, main, axis_labels(x$grid),
                x$time, x$cone, x$period)
  if (isTRUE(arrows) && !is.null(x$phase)) p <- p + gg_arrows(x)
  p
}

#' @rdname autoplot
autoplot.talvo_coherence <- function(object, arrows = TRUE, ...) {
  need_ggplot2()
  check_pair_result(object, c("coherence", "nsim"), "object")
  gg_pair(object, as.data.frame(object), "coherence", "coherence",
          sprintf("Wavelet coherence of %s and %s", object$labels[1],
                  object$labels[2]), arrows, FALSE)
}

#' @rdname autoplot
autoplot.talvo_cross <- function(object, arrows = TRUE, ...) {
  need_ggplot2()
  check_pair_result(object, "power", "object")
  gg_pair(object, as.data.frame(object), "power", "cross-wavelet power",
          sprintf("Cross-wavelet power of %s and %s", object$labels[1],
                  object$labels[2]), arrows, TRUE)
}

#' @rdname autoplot
autoplot.talvo_partial_coherence <- function(object, arrows = TRUE, ...) {
  need_ggplot2()
  gg_pair(object, as.data.frame(object), "coherence", "partial coherence",
          three_title(object), arrows, FALSE)
}

#' @rdname autoplot
autoplot.talvo_multiple_coherence <- function(object, ...) {
  need_ggplot2()
  gg_pair(object, as.data.frame(object), "coherence", "multiple coherence",
          three_title(object), FALSE, FALSE)
}

#' @rdname autoplot
autoplot.talvo_global_spectrum <- function(object, ...) {
  need_ggplot2()
  d <- as.data.frame(object)
  level <- sprintf("%g%% level", 100 * attr(object, "level"))
  curves <- c("power", level, "background")
  long <- data.frame(
    period = rep(d$period, 3),
    value = c(d$power, d$threshold, d$expected),
    curve = factor(rep(curves, each = nrow(d)), levels = curves))
  long <- long[is.finite(long$value) & long$value > 0, , drop = FALSE]
  labels <- attr(object, "labels")
  ggplot2::ggplot(long, ggplot2::aes(x = log2(.data$period), y = .data$value,
                                     linetype = .data$curve,
                                     colour = .data$curve,
                                     linewidth = .data$curve)) +
    ggplot2::geom_line() +
    ggplot2::scale_y_log10(name = "power") +
    ggplot2::scale_x_continuous(
      name = if (!is.null(labels)) labels[2] else "period",
      breaks = log2(period_ticks(range(d$period))),
      labels = function(b) format(signif(2^b, 6), trim = TRUE,
                                  drop0trailing = TRUE)) +
    ggplot2::scale_linetype_manual(values = stats::setNames(c(1, 2, 3), curves),
                                   name = NULL) +
    ggplot2::scale_colour_manual(
      values = stats::setNames(c("black", "firebrick", "grey40"), curves),
      name = NULL) +
    ggplot2::scale_linewidth_manual(
      values = stats::setNames(c(1, 0.5, 0.5), curves), name = NULL) +
    ggplot2::labs(title = "Global wavelet spectrum") +
    ggplot2::theme_bw()
}

#' @rdname autoplot
autoplot.talvo_scale_average <- function(object, ...) {
  need_ggplot2()
  x <- object
  d <- as.data.frame(x)
  main <- sprintf("Power averaged over periods %s to %s",
                  format(signif(x$band[1], 3)), format(signif(x$band[2], 3)))
  runs <- function(inside, alpha) {
    r <- rle(inside)
    ends <- cumsum(r$lengths)
    k <- which(r$values)
    if (!length(k)) return(NULL)
    from <- ends[k] - r$lengths[k] + 1L
    ggplot2::annotate("rect", xmin = x$time[from] - x$dt / 2,
                      xmax = x$time[ends[k]] + x$dt / 2, ymin = -Inf,
                      ymax = Inf, fill = "grey30", alpha = alpha)
  }
  ggplot2::ggplot(d, ggplot2::aes(x = .data$time, y = .data$power)) +
    runs(x$cone < x$band[2], 0.15) + runs(x$cone < x$band[1], 0.25) +
    ggplot2::geom_line() +
    ggplot2::geom_hline(yintercept = x$threshold, linetype = 2,
                        colour = "firebrick") +
    ggplot2::geom_hline(yintercept = x$expected, linetype = 3,
                        colour = "grey40") +
    ggplot2::scale_x_continuous(name = x$labels[1], expand = c(0, 0)) +
    ggplot2::labs(title = main, y = "band-averaged power") +
    ggplot2::theme_bw()
}

#' @rdname autoplot
autoplot.talvo_phase_difference <- function(object, ...) {
  need_ggplot2()
  x <- object
  b <- attr(x, "band")
  labels <- attr(x, "labels")
  axes <- axis_labels(attr(x, "grid"))
  half <- attr(x, "period") / 2
  d <- as.data.frame(unclass(x))
  d$low <- pmax(d$lead_lower, -half)
  d$high <- pmin(d$lead_upper, half)
  p <- ggplot2::ggplot(d, ggplot2::aes(x = .data$time)) +
    ggplot2::geom_ribbon(ggplot2::aes(ymin = .data$low, ymax = .data$high),
                         fill = "steelblue", alpha = 0.3, na.rm = TRUE) +
    ggplot2::geom_line(ggplot2::aes(y = .data$lead), linewidth = 0.7,
                       na.rm = TRUE) +
    ggplot2::geom_hline(yintercept = 0, linetype = 3)
  if (any(x$outside_cone)) {
    p <- p + ggplot2::geom_vline(xintercept = range(x$time[x$outside_cone]),
                                 linetype = 2, colour = "grey40")
  }
  p + ggplot2::coord_cartesian(ylim = c(-1, 1) * half) +
    ggplot2::labs(title = sprintf("Lead of %s over %s, periods %s to %s",
                                  labels[1], labels[2],
                                  format(signif(b[1], 3)),
                                  format(signif(b[2], 3))),
                  x = axes[1], y = sub("^period", "lead", axes[2])) +
    ggplot2::theme_bw()
}

# The cells of too few points that the ends' cone leaves unshaded (a gap's
# own cone), shaded as the cone is: one tile per such cell of the long form.
gg_sparse <- function(time, period, sparse) {
  if (!any(sparse)) return(NULL)
  nt <- length(time)
  lp <- log2(period)
  at <- which(sparse, arr.ind = TRUE)
  d <- data.frame(time = time[at[, 1]], lp = lp[at[, 2]])
  ggplot2::geom_tile(
    data = d, ggplot2::aes(x = .data$time, y = .data$lp), inherit.aes = FALSE,
    width = if (nt > 1L) (time[nt] - time[1]) / (nt - 1) else 1,
    height = if (length(lp) > 1L) lp[2] - lp[1] else 1,
    fill = "grey30", alpha = 0.45)
}

#' @rdname autoplot
autoplot.talvo_wwz <- function(object, values = c("wwz", "amplitude"), ...) {
  need_ggplot2()
  check_wwz(object, "object")
  values <- check_choice(values, c("wwz", "amplitude"), "values")
  z <- object
  d <- as.data.frame(z)
  v <- if (values == "wwz") d$wwz else d$amplitude^2
  v[!is.finite(v) | v <= 0] <- NA
  d$shown <- log10(v)
  if (!is.null(z$test)) {
    d$above <- log10(pmax(d$wwz, 1e-300) / d$threshold)
    d$above[!is.finite(d$above)] <- NA
  }
  # The colours span the values outside the cone, as plot()'s do.
  edges <- uneven_cone(z$time, z$series$time[1], z$series$time[z$grid$n],
                       z$period, z$grid$omega0, z$outside_cone)
  inside <- d$shown
  inside[!d$outside_cone] <- NA
  main <- if (values == "wwz") "Weighted wavelet Z-transform" else
    "Weighted wavelet amplitude"
  gg_image(d, "shown", grDevices::hcl.colors(96, "YlGnBu", rev = TRUE),
           default_zlim(matrix(inside)),
           paste("log10", if (values == "wwz") "WWZ" else "WWA^2"), main,
           z$grid$labels, z$time, edges$cone, z$period, squish = TRUE) +
    gg_sparse(z$time, z$period, edges$sparse)
}

#' @rdname autoplot
autoplot.talvo_wwz_coherence <- function(object, arrows = TRUE, ...) {
  need_ggplot2()
  if (!inherits(object, "talvo_wwz_coherence") || !is.matrix(object$coherence)) {
    stop_arg("object", "a result of wwz_coherence()")
  }
  arrows <- check_flag(arrows, "arrows")
  x <- object
  d <- as.data.frame(x)
  d$shown <- d$coherence
  if (x$nsim > 0) {
    d$above <- log10(pmax(d$coherence, 1e-12) /
                       rep(x$threshold, each = length(x$time)))
    d$above[!is.finite(d$above)] <- NA
  }
  edges <- wwz_coherence_cone(x)
  p <- gg_image(d, "shown", grDevices::hcl.colors(96, "YlGnBu", rev = TRUE),
                c(0, 1), "coherence", "Wavelet coherence (uneven times)",
                x$grid$labels, x$time, edges$cone, x$period) +
    gg_sparse(x$time, x$period, edges$sparse)
  if (arrows) p <- p + gg_arrows(x)
  p
}
