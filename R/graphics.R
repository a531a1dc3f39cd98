# The graphics primitives every picture of the package is drawn with: the
# plot's manners (what is restored, the device held while drawing), the
# one routine that draws a time x period image with its cone, contour,
# axes and key, and the pieces it is made of. Base graphics only.

# A new plot whose region draw() fills, with the colour key it describes
# (see draw_key()) in a strip at the right when key is TRUE, drawn while
# the device is held. The device's parameters are left as they were found
# (plt included, so that the next plot has the same size), except the user
# coordinates: they are stretched over the whole plot region so that
# graphics::lines() and graphics::points() in the image's coordinates land
# where the image was drawn.
with_key <- function(key, draw) {
  grDevices::dev.hold()
  on.exit(grDevices::dev.flush())
  graphics::plot.new()
  outer <- graphics::par("plt")
  main_plt <- outer
  if (key) main_plt[2] <- outer[1] + 0.84 * (outer[2] - outer[1])
  graphics::par(plt = main_plt)
  drawn <- draw()
  usr <- graphics::par("usr")
  if (key) {
    draw_key(c(outer[1] + c(0.87, 0.90) * (outer[2] - outer[1]), outer[3],
               outer[4]), drawn)
  }
  graphics::par(plt = outer, new = FALSE)
  graphics::par(usr = stretch_usr(usr, main_plt, outer))
  invisible(drawn)
}

# The user coordinates over the region `outer` that give the region
# `inner` the coordinates `usr` (either axis may run backwards).
stretch_usr <- function(usr, inner, outer) {
  stretch <- function(u, i, o) {
    per <- (u[2] - u[1]) / (i[2] - i[1])
    c(u[1] - (i[1] - o[1]) * per, u[2] + (o[2] - i[2]) * per)
  }
  c(stretch(usr[1:2], inner[1:2], outer[1:2]),
    stretch(usr[3:4], inner[3:4], outer[3:4]))
}

# One time x period image in the current plot region (after plot.new()):
# `z` the values per pixel column (rows) and scale (columns) in the units
# of the key, `above` NULL or log10 of value over threshold on the same
# cells (its 0 contour is drawn), the cone of influence shaded, and
# `shade` NULL or a logical matrix of those cells, TRUE where they are
# shaded as the cone is (a gap's cells in an uneven series), the time
# and period axes and the titles. Returns the key, its range filled in.
draw_image <- function(z, time, period, dt, cone, key, labels, main, xlab,
                       ylab, above = NULL, shade = NULL, ...) {
  z[!is.finite(z)] <- NA
  if (is.null(key$zlim)) key$zlim <- default_zlim(z)
  xr <- time_span(time, dt)
  yr <- period_span(period)
  graphics::plot.window(xlim = xr, ylim = rev(yr), xaxs = "i", yaxs = "i", ...)
  # The raster's first row is drawn at ytop: the shortest period, which
  # the reversed axis puts at the top.
  graphics::rasterImage(colour_raster(z, key$zlim, key$col), xr[1], yr[2],
                        xr[2], yr[1], interpolate = FALSE)
  if (!is.null(shade) && any(shade, na.rm = TRUE)) {
    cells <- matrix(NA_character_, nrow(shade), ncol(shade))
    cells[shade %in% TRUE] <- grDevices::adjustcolor("grey30", 0.45)
    graphics::rasterImage(grDevices::as.raster(t(cells)), xr[1], yr[2],
                          xr[2], yr[1], interpolate = FALSE)
  }
  if (!is.null(above) && nrow(above) > 1L && ncol(above) > 1L) {
    draw_contour(above, xr, log2(period))
  }
  draw_cone(cone, time, dt, yr, nrow(z))
  time_axis(1)
  period_axis(2, yr, if (is.null(ylab)) labels[2] else ylab)
  graphics::box()
  graphics::title(main = main, xlab = if (is.null(xlab)) labels[1] else xlab,
                  cex.main = title_cex(main))
  key
}

# The size of a plot's title that fits within its figure: R's own
# where it fits, smaller where a long default title (three series' labels)
# would run past the figure's edges in a narrow panel.
title_cex <- function(main) {
  cex <- graphics::par("cex.main")
  if (is.null(main) || !length(main) || identical(main, "")) return(cex)
  width <- graphics::strwidth(main, units = "inches", cex = cex,
                              font = graphics::par("font.main"))
  # The title is centred over the plot region: its half-width must fit on
  # the nearer side of that centre.
  fin <- graphics::par("fin")[1]
  centre <- mean(graphics::par("plt")[1:2]) * fin
  room <- 2 * min(centre, fin - centre) * 0.98
  if (width > room) cex * room / width else cex
}

# The 0 contour of log10(value / threshold) over the bins' centres, where
# anything of it is finite.
draw_contour <- function(above, xr, lp) {
  above[!is.finite(above)] <- NA
  if (!any(is.finite(above))) return(invisible())
  centres <- xr[1] + (seq_len(nrow(above)) - 0.5) * diff(xr) / nrow(above)
  graphics::contour(centres, lp, above, levels = 0, add = TRUE,
                    drawlabels = FALSE, lwd = 1.5, col = "black")
}

# The cells' extent: half a step beyond the first and last time, and half
# a voice beyond the ends of log2 period.
time_span <- function(times, dt) range(times) + c(-0.5, 0.5) * dt

period_span <- function(periods) {
  lp <- log2(periods)
  step <- if (length(lp) > 1L) lp[2] - lp[1] else 1
  range(lp) + c(-0.5, 0.5) * step
}

# The cone (a period per time point) at twice the image's resolution at
# most, shaded from the image's outer edge: the first and last time
# points' cells reach half a sample beyond them, and so does the shading.
draw_cone <- function(cone, tt, dt, yr, bins) {
  edge <- cone_outline(cone, tt, dt, yr, bins)
  graphics::polygon(c(edge$x, rev(edge$x)), c(edge$y, rep(yr[2], length(edge$x))),
                    col = grDevices::adjustcolor("grey30", 0.45), border = NA)
  graphics::lines(edge$x, edge$y, lty = 2)
}

# The cone's edge in the image's coordinates (time, log2 period clipped to
# the period range yr), from the outer edge of the first cell to that of
# the last.
cone_outline <- function(cone, tt, dt, yr, bins) {
  at <- unique(round(seq(1, length(tt), length.out = min(length(tt),
                                                         2 * bins + 1))))
  x <- c(tt[1] - dt / 2, tt[at], tt[length(tt)] + dt / 2)
  edge <- c(cone[1], cone[at], cone[length(cone)])
  list(x = x, y = pmin(log2(pmax(edge, 2^(yr[1] - 1))), yr[2]))
}

# A time axis at R's own ticks, labelled in plain digits (200000, not
# R's 2e+05, on a long series in samples) wherever that stays short;
# beyond, R's own labels.
time_axis <- function(side = 1) {
  at <- graphics::axTicks(side)
  graphics::axis(side, at = at, labels = time_labels(at))
}

time_labels <- function(at) {
  size <- abs(at[at != 0])
  if (!length(size) || max(size) >= 1e9 || min(size) < 1e-4) return(TRUE)
  format(at, scientific = FALSE, trim = TRUE, drop0trailing = TRUE)
}

# A period axis on log2 period, its ticks from grDevices::axisTicks(), and
# its title (when given) beyond the widest of its labels. Periods that
# reach beyond plain digits (a series sampled in microseconds) are labelled
# in units of a power of ten that the title names: 1, 2, 5 with
# "(x 10^-6)", not 10^-6, 2 x 10^-6, 5 x 10^-6, which outgrow the margin.
period_axis <- function(side, yr, title = NULL) {
  ticks <- period_ticks(2^sort(yr))
  k <- period_exponent(ticks)
  labels <- period_labels(ticks / 10^k)
  graphics::axis(side, at = log2(ticks), labels = labels, las = 1)
  if (is.null(title)) return(invisible(labels))
  if (k != 0L) title <- bquote(.(title) ~ "(" * "" %*% 10^.(k) * ")")
  if (side %% 2 == 0) {
    graphics::title(ylab = title, line = period_title_line(labels))
  } else {
    graphics::title(xlab = title)
  }
  invisible(labels)
}

# The margin line of a side axis's title: past the tick labels (which are
# horizontal, las = 1) by half a line, and never nearer than R's own.
period_title_line <- function(labels) {
  inches_per_line <- graphics::par("mai")[2] / graphics::par("mar")[2]
  width <- max(graphics::strwidth(labels, units = "inches",
                                  cex = graphics::par("cex.axis")))
  max(graphics::par("mgp")[1],
      graphics::par("mgp")[2] + width / inches_per_line + 0.5)
}

# Ticks at 1, 2 and 5 times the powers of ten in the range (as R's own log
# axes have them); where the range holds fewer than three of those,
# ordinary linear ticks within it.
period_ticks <- function(range) {
  ticks <- grDevices::axisTicks(log10(range), log = TRUE, nint = 6)
  ticks <- ticks[ticks >= range[1] * (1 - 1e-9) & ticks <= range[2] * (1 + 1e-9)]
  if (length(ticks) >= 3L) return(ticks)
  linear <- grDevices::axisTicks(range, log = FALSE, nint = 4)
  linear <- linear[linear >= range[1] & linear <= range[2] & linear > 0]
  if (length(linear)) linear else signif(sqrt(range[1] * range[2]), 3)
}

# The power of ten the period labels are counted in: 0 where every tick
# reads in plain digits (from 0.001 to below 10^5), else that of the
# smallest tick.
period_exponent <- function(ticks) {
  if (all(ticks >= 1e-3 * (1 - 1e-9) & ticks < 1e5)) return(0L)
  as.integer(floor(log10(min(ticks)) + 1e-9))
}

# Tick labels that are never scientific: plain numbers from 0.001 to below
# 10^5, powers of ten (and m x 10^k) as plotmath beyond, so that no label
# is wider than five digits.
period_labels <- function(ticks) {
  plain <- ticks >= 1e-3 * (1 - 1e-9) & ticks < 1e5
  text <- character(length(ticks))
  text[plain] <- sprintf('"%s"', vapply(ticks[plain], function(v) format(
    signif(v, 6), scientific = FALSE, trim = TRUE, drop0trailing = TRUE), ""))
  k <- floor(log10(ticks[!plain]) + 1e-9)
  m <- signif(ticks[!plain] / 10^k, 3)
  text[!plain] <- ifelse(m == 1, sprintf("10^%d", k),
                         sprintf("%s %%*%% 10^%d", format(m), k))
  parse(text = text)
}

# Axis labels from the series' time base: a ts of 4, 12, 52 or 365
# samples a year is taken to run in years.
axis_labels <- function(g) {
  if (isTRUE(g$ts) && g$frequency %in% c(4, 12, 52, 365)) {
    return(c("year", "period (years)"))
  }
  if (isTRUE(g$ts)) return(c("time", "period (time units of the series)"))
  if (g$dt == 1) return(c("time (samples)", "period (samples)"))
  c("time", sprintf("period (time units; dt = %s)", format(g$dt)))
}

# Pixel columns of the current plot region: one image column each at
# most, and at least one.
device_columns <- function(n) {
  px <- grDevices::dev.size("px")[1] * diff(graphics::par("plt")[1:2])
  max(1L, min(n, as.integer(ceiling(px))))
}

# The mean of the rows of z over `bins` runs of consecutive rows of about
# equal length: one per pixel column.
bin_rows <- function(z, bins) {
  if (bins >= nrow(z)) return(z)
  group <- ceiling(seq_len(nrow(z)) * bins / nrow(z))
  rowsum(z, group, reorder = FALSE) / tabulate(group, bins)
}

default_zlim <- function(z) {
  finite <- z[is.finite(z)]
  if (!length(finite)) return(c(0, 1))
  lo <- stats::quantile(finite, 0.01, names = FALSE)
  hi <- max(finite)
  if (!(hi > lo)) return(lo + c(-0.5, 0.5))
  c(lo, hi)
}

# The colours of the raster: rows from the shortest period down, columns
# across time; NA stays transparent.
colour_raster <- function(z, zlim, col) {
  k <- floor((z - zlim[1]) / (zlim[2] - zlim[1]) * length(col)) + 1
  k <- pmin(pmax(k, 1), length(col))
  out <- matrix(col[k], nrow(z), ncol(z))
  out[is.na(z)] <- NA
  grDevices::as.raster(t(out))
}

# The key of the colours drawn$col over drawn$zlim in the region plt:
# ticks at drawn$at labelled drawn$labels where given, else by
# drawn$values (an axis as it is for "linear", powers of ten otherwise);
# the title drawn$title, else the power's.
draw_key <- function(plt, drawn) {
  zlim <- drawn$zlim
  graphics::par(plt = plt, new = TRUE)
  graphics::plot.window(xlim = c(0, 1), ylim = zlim, xaxs = "i", yaxs = "i")
  # Changing plt leaves the clipping region of the image's last drawing in
  # force until something resets it: xpd = TRUE clips to the figure.
  graphics::rasterImage(grDevices::as.raster(matrix(rev(drawn$col), ncol = 1)),
                        0, zlim[1], 1, zlim[2], interpolate = FALSE,
                        xpd = TRUE)
  graphics::box()
  if (!is.null(drawn$at)) {
    graphics::axis(4, at = drawn$at, labels = drawn$labels, las = 1)
  } else if (identical(drawn$values, "linear")) {
    graphics::axis(4, las = 1)
  } else {
    at <- pretty(zlim)
    at <- at[at >= zlim[1] & at <= zlim[2]]
    labels <- if (all(at == round(at))) parse(text = paste0("10^", at)) else
      format(signif(10^at, 2), trim = TRUE, drop0trailing = TRUE)
    graphics::axis(4, at = at, labels = labels, las = 1)
  }
  title <- if (!is.null(drawn$title)) drawn$title else
    if (identical(drawn$values, "variance")) "power / variance" else "power"
  graphics::mtext(title, side = 3, line = 0.3, cex = 0.8)
}

# Arrows on a lattice of about 36 time points by 3 per octave, where the
# measure is significant outside the cone. The direction is set in inches,
# so that it reads the same whatever the axes' scales: (cos phase,
# -sin phase), down for a positive phase.
draw_phase_arrows <- function(x, tt, lp) {
  it <- seq(1, length(tt), by = max(1, round(length(tt) / 36)))
  jt <- seq(1, length(lp), by = max(1, x$grid$voices %/% 3))
  pick <- as.matrix(expand.grid(t = it, j = jt))
  pick <- pick[(x$mask & x$outside_cone)[pick], , drop = FALSE]
  if (nrow(pick) == 0L) return(invisible())
  phase <- x$phase[pick]
  half <- 0.07  # inches
  x0 <- graphics::grconvertX(tt[pick[, 1]], "user", "inches")
  y0 <- graphics::grconvertY(lp[pick[, 2]], "user", "inches")
  dx <- half * cos(phase)
  dy <- -half * sin(phase)
  graphics::arrows(graphics::grconvertX(x0 - dx, "inches", "user"),
                   graphics::grconvertY(y0 - dy, "inches", "user"),
                   graphics::grconvertX(x0 + dx, "inches", "user"),
                   graphics::grconvertY(y0 + dy, "inches", "user"),
                   length = 0.04, lwd = 1.2)
}

# A long series as a line would be millions of segments on a few hundred
# pixels: beyond two points a pixel column it is drawn as its range in each
# column (the envelope a line of it would fill), which looks the same and
# draws in a moment.
draw_series <- function(t, x) {
  columns <- device_columns(length(x))
  if (length(x) <= 2L * columns) return(graphics::lines(t, x))
  bin <- pmin(columns, 1L + floor((seq_along(x) - 1) * columns / length(x)))
  # Each column's range reaches the next column's first value, as the
  # line's segment between them would.
  nxt <- x[c(which(diff(bin) != 0) + 1L, length(x))]
  lo <- pmin(vapply(split(x, bin), min, numeric(1)), nxt)
  hi <- pmax(vapply(split(x, bin), max, numeric(1)), nxt)
  at <- vapply(split(t, bin), mean, numeric(1))
  graphics::segments(at, lo, at, hi)
}

# A plot that draws with base graphics' plot.new(): held while drawing,
# and the device's parameters as they were found once it is drawn, but
# the user coordinates it leaves for additions.
held_plot <- function(draw) {
  grDevices::dev.hold()
  on.exit(grDevices::dev.flush())
  old <- graphics::par(c("mar", "las", "mgp"))
  result <- draw()
  usr <- graphics::par("usr")
  graphics::par(old)
  graphics::par(usr = usr)
  invisible(result)
}
