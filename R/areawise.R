# Area-wise significance: Maraun, D., Kurths, J. and Holschneider, M.
# (2007), "Nonstationary Gaussian processes in wavelet domain: synthesis,
# estimation, and significance testing", Phys. Rev. E 75, 016707.
#
# The pointwise test's significant coefficients form patches. Under the
# null hypothesis their size is set by the reproducing kernel, about one
# dilation a in time and 1 / omega0 in log-scale; in units of it (a
# coefficient of scale j covers dt / a_j by omega0 ln 2 / voices) the areas
# of noise patches have one distribution at every scale. The critical area
# is the level quantile of the areas of the patches of surrogates under
# the same background and pointwise thresholds (patches wholly outside the
# cone of influence); a patch of the data survives when its area exceeds
# it. The Monte-Carlo loop is compiled (src/wavelet/areawise.cpp).

# The area of one coefficient of each scale of the grid in the kernel's
# units.
kernel_cells <- function(g) {
  a <- g$period * g$omega0 / (2 * pi)
  (g$dt / a) * (g$omega0 * log(2) / g$voices)
}

# Per column of the logical n x J matrix `outside` (TRUE outside the cone,
# which lies at both ends), its rows outside, zero-based: first[j] ...
# last[j], with first > last where there are none.
outside_rows <- function(outside) {
  n <- nrow(outside)
  first <- last <- integer(ncol(outside))
  for (j in seq_len(ncol(outside))) {
    r <- which(outside[, j])
    if (length(r) == 0L) {
      first[j] <- n
      last[j] <- -1L
    } else {
      first[j] <- r[1] - 1L
      last[j] <- r[length(r)] - 1L
    }
  }
  list(first = as.integer(first), last = as.integer(last))
}

# The patches of the logical matrix mask: list(label, area, cut), label
# an integer matrix of the mask's shape (0 outside every patch), per patch
# its area in the kernel's units and whether it reaches into the cone.
mask_patches <- function(mask, g, rows) {
  .External("patches_call", mask, kernel_cells(g), rows$first, rows$last,
        PACKAGE = "talvo")
}

# The critical area of nsim surrogates (AR(1) of lag-1 alpha and unit
# variance, or phase-randomised surrogates of `series`) at the pointwise
# thresholds `relative` (per unit variance), transformed on the grid of g.
# The loop runs in chunks on the user's future plan (parallel.R).
critical_area <- function(g, alpha, relative, level, nsim, rows,
                          series = NULL) {
  counts <- monte_carlo(nsim, list(fun = critical_area_sim, args = list(
    n = as.integer(g$n), dt = g$dt, omega0 = g$omega0, period = g$period,
    power = as.integer(g$power), nfft = transform_fft_length(g),
    alpha = alpha, series = series, level = level,
    relative = as.double(relative), cell = kernel_cells(g), rows = rows)),
    FALSE)
  histogram_quantiles(counts[[1]], level)
}

critical_area_sim <- function(a, count, show, report) {
  list(.External("criticalarea_call", a$n, a$dt, a$omega0, a$period, a$power,
                 a$nfft, a$alpha, a$series, as.integer(count), a$level,
                 a$relative, a$cell, a$rows$first, a$rows$last,
                 surrogate_chunk, report, PACKAGE = "talvo"))
}

# What significance() adds for areawise = TRUE: the critical area, the
# patches of the pointwise mask (period, area, whether it survives,
# whether the cone cuts it) and the area-wise mask.
areawise_result <- function(w, g, alpha, relative, mask, level, nsim,
                            series) {
  if (nrow(w) != g$n) {
    stop_arg("w", "a whole transform (all its time points) for the area-wise test")
  }
  rows <- outside_rows(coi_mask(w))
  # Scales that see nothing (above the Nyquist frequency) have no
  # threshold; no surrogate coefficient exceeds an infinite one.
  relative <- ifelse(relative > 0, relative, Inf)
  relative[!is.finite(relative)] <- .Machine$double.xmax
  crit <- critical_area(g, alpha, relative, level, nsim, rows, series)
  surviving_patches(mask, g, rows, crit)
}

# What coherence() adds for areawise = TRUE: the critical area of a second
# run of surrogate pairs (`pairs(area)` runs them) tested at the first
# run's thresholds, and the patches of the mask against it.
coherence_areawise <- function(mask, g, outside, threshold, level, pairs) {
  rows <- outside_rows(outside)
  # A scale whose threshold is NA (no coefficient outside the cone) flags
  # nothing.
  at <- ifelse(is.na(threshold), 2, threshold)
  crit <- histogram_quantiles(
    pairs(list(at, kernel_cells(g), rows$first, rows$last))$area, level)
  surviving_patches(mask, g, rows, crit)
}

# The patches of the mask, those larger than the critical area crit, and
# the mask of those.
surviving_patches <- function(mask, g, rows, crit) {
  p <- mask_patches(mask, g, rows)
  keep <- !is.na(crit) & p$area > crit
  areawise <- matrix(c(FALSE, keep)[p$label + 1L], nrow(mask), ncol(mask))
  list(critical_area = crit,
       patches = data.frame(period = patch_periods(p$label, g$period,
                                                   length(p$area)),
                            area = p$area, significant = keep, cut = p$cut),
       areawise = areawise)
}

# The period of each of the `count` patches of label: the geometric mean
# of the periods of its coefficients.
patch_periods <- function(label, scales, count) {
  if (count == 0L) return(numeric(0))
  inside <- which(label > 0L)
  j <- (inside - 1L) %/% nrow(label) + 1L
  p <- label[inside]
  exp(tabulate_sum(p, log(scales[j]), count) / tabulate(p, count))
}

# sum of v over the entries of each group 1 ... count.
tabulate_sum <- function(group, v, count) {
  out <- numeric(count)
  s <- rowsum(v, group)
  out[as.integer(rownames(s))] <- s[, 1]
  out
}
