# The R functions (and through them every .External entry) and the .C entries
# on a table of sizes and grids, serialized into the file argv[1]: run
# under two installations (R_LIBS), the files compare byte for byte.
suppressMessages(library(talvo))
# The analyses of very short series may refuse them; their messages are
# compared then. From 64 points on each must give a result: an error there
# (a renamed argument, say) would compare equal on both sides and hide the
# very results the dump is for.
attempt <- function(n, expr) {
  tryCatch(expr, error = function(e) {
    if (n >= 64L) stop("same-bits dump at n = ", n, ": ", conditionMessage(e), call. = FALSE)
    conditionMessage(e)
  })
}
out <- list()
for (n in c(1L, 2L, 3L, 17L, 64L, 100L, 255L, 1000L, 4096L, 5000L)) {
  set.seed(n)
  x <- cumsum(rnorm(n))
  y <- cumsum(rnorm(n))
  z <- cumsum(rnorm(n))
  oct <- if (n < 8) 1L else 4L
  key <- paste0("n", n)
  w <- cwt_morlet(x, dt = 0.5, smin = 1, octaves = oct, voices = 4L)
  out[[key]] <- list(
    cwt = w, inv = invmorlet(w), cone = cone_of_influence(w), mask = coi_mask(w),
    rec = reconstruct(w), recm = reconstruct(w, mask = coi_mask(w)),
    gs = attempt(n, global_spectrum(w, outside_cone = TRUE)),
    sig = attempt(n, { set.seed(1); significance(w, method = "montecarlo", nsim = 20) }),
    coh = attempt(n, { set.seed(2); coherence(x, y, dt = 0.5, smin = 1, octaves = oct,
                  voices = 4L, nsim = 5, progress = FALSE) }),
    cross = attempt(n, cross_wavelet(x, y, dt = 0.5, smin = 1, octaves = oct, voices = 4L)),
    phase = attempt(n, { set.seed(3); phase_difference(x, y, periods = c(2, 4), dt = 0.5,
                    smin = 1, octaves = oct, voices = 4L, nsim = 5,
                    significant_only = TRUE) }),
    partial = attempt(n, { set.seed(4); partial_coherence(x, y, z, dt = 0.5, smin = 1,
                      octaves = oct, voices = 4L, nsim = 5, progress = FALSE) }),
    multiple = attempt(n, { set.seed(5); multiple_coherence(x, y, z, dt = 0.5, smin = 1,
                       octaves = oct, voices = 4L, nsim = 5, progress = FALSE) }),
    .C = .C("cwtmorlet", as.double(x), n, 0.5, 1, oct, 4L, 6, 1L,
            re = double(n * (4L * oct + 1L)), im = double(n * (4L * oct + 1L)),
            PACKAGE = "talvo"),
    binned = .External("binnedlogpower", matrix(as.complex(unclass(w)), nrow(w)), min(3L, n), PACKAGE = "talvo"))
}
grids <- expand.grid(n = c(50L, 333L, 2048L), dt = c(1, 0.25, 1/12, 3),
                     omega0 = c(6, 5, 8), power = c(1L, 0L, 2L))
for (k in seq_len(nrow(grids))) {
  p <- grids[k, ]
  set.seed(k)
  x <- cumsum(rnorm(p$n))
  w <- cwt_morlet(x, dt = p$dt, smin = 2 * p$dt, octaves = 4, voices = 6,
                  omega0 = p$omega0, power = p$power)
  set.seed(k)
  out[[paste0("grid", k)]] <- list(w = w, cone = cone_of_influence(w), mask = coi_mask(w),
    sig = significance(w, method = "montecarlo", nsim = 10),
    part = cone_of_influence(w[10:40, ]), inv = invmorlet(w))
}
saveRDS(out, commandArgs(TRUE)[1], compress = FALSE)
