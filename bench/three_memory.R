# The peak memory of the partial and the multiple coherence against the
# size of their result, as bench/pair_memory.R measures the two-series
# functions: each case in a fresh R process (Rscript bench/three_memory.R,
# with R_LIBS naming the library talvo is installed in), the process's
# resident peak reset just before the call (Linux: /proc/self/clear_refs)
# and read after it, less what was resident before. 2^16 points on 97
# scales. No n x J transform of the three series is held: each scale's
# three columns are made in scratch, smoothed in the three pairs and
# dropped (the surrogate triples' loop likewise), so the peak is the
# result and the scratch of one scale's three smoothings.
cases <- c("partial", "partial_sim", "multiple", "multiple_sim")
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
z <- rnorm(n)
x <- rnorm(n) + 0.5 * z
y <- rnorm(n) + 0.3 * x + 0.3 * z
status <- function(key) {
  l <- grep(paste0("^", key, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(".*:", "", l)), " ")[[1]][1]) * 1024
}
which <- commandArgs(TRUE)[1]
f <- if (startsWith(which, "partial")) partial_coherence else multiple_coherence
nsim <- if (endsWith(which, "_sim")) 1 else 0
invisible(gc())
before <- status("VmRSS")
cat("5", file = "/proc/self/clear_refs")
r <- f(y, x, z, octaves = 8, voices = 12, nsim = nsim, progress = FALSE)
peak <- status("VmHWM") - before
size <- as.numeric(object.size(r))
cat(sprintf(paste("%-13s n %d, J %d: result %.0f MB, peak above the start",
                  "%.0f MB, %.2f x the result\n"),
            which, n, ncol(r$coherence), size / 2^20, peak / 2^20,
            peak / size))
