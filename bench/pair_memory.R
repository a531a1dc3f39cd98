# The peak memory of the two- and three-series functions against the size
# of their result: each case in a fresh R process (Rscript
# bench/pair_memory.R, with R_LIBS naming the library talvo is installed
# in), the process's resident peak reset just before the call (Linux:
# /proc/self/clear_refs) and read after it, less what was resident before.
# 2^16 points on 97 scales, as the coherence of a long series is usually
# asked for. None of them holds an n x J transform: each scale's columns
# are made in scratch, reduced and dropped (the surrogates' loops
# likewise), so the peak is the result and the scratch of one scale's
# smoothing (of two pairs more for the partial and multiple coherence,
# whose results are smaller).
cases <- c("coherence", "coherence_sim", "cross", "partial", "partial_sim",
           "multiple", "multiple_sim")
if (length(commandArgs(TRUE)) == 0L) {
  for (k in cases) {
    system2(file.path(R.home("bin"), "Rscript"),
            c("--vanilla", shQuote(normalizePath(sub("^--file=", "",
              grep("^--file=", commandArgs(FALSE), value = TRUE)))), k))
  }
  quit(save = "no")
}
suppressPackageStartupMessages(library(talvo))
set.seed(1)
n <- 2^16
x <- rnorm(n)
y <- rnorm(n) + 0.3 * x
z <- rnorm(n) + 0.5 * x
status <- function(key) {
  l <- grep(paste0("^", key, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", l)), " ")[[1]][1]) * 1024
}
which <- commandArgs(TRUE)[1]
invisible(gc())
before <- status("VmRSS")
cat("5", file = "/proc/self/clear_refs")
r <- switch(which,
  coherence = coherence(x, y, octaves = 8, voices = 12, nsim = 0,
                        progress = FALSE),
  coherence_sim = coherence(x, y, octaves = 8, voices = 12, nsim = 1,
                            progress = FALSE),
  cross = cross_wavelet(x, y, octaves = 8, voices = 12),
  partial = partial_coherence(y, x, z, octaves = 8, voices = 12, nsim = 0,
                              progress = FALSE),
  partial_sim = partial_coherence(y, x, z, octaves = 8, voices = 12,
                                  nsim = 1, progress = FALSE),
  multiple = multiple_coherence(y, x, z, octaves = 8, voices = 12, nsim = 0,
                                progress = FALSE),
  multiple_sim = multiple_coherence(y, x, z, octaves = 8, voices = 12,
                                    nsim = 1, progress = FALSE))
peak <- status("VmHWM") - before
size <- as.numeric(object.size(r))
# The target of every function: the two-series ones hold one pair's
# smoothing scratch; the three-series ones three pairs' against a smaller
# result, their ring of smoothed rows alone nine quantities over the
# boxcar's nine scales (42 MB at 2^16 points).
target <- sprintf("  target <= 1.5: %s", if (peak / size <= 1.5) "met" else "NOT met")
cat(sprintf(paste("%-13s n %d, J %d: result %.0f MB, peak above the start",
                  "%.0f MB, %.2f x the result%s\n"),
            which, n, ncol(r$mask), size / 2^20, peak / 2^20, peak / size,
            target))
