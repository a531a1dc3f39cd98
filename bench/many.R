# Many series at once: cwt_many() on 1000 series of 4096 points, 8 octaves
# of 12 voices (97 scales), in this R process and spread over local PSOCK
# clusters of 4 workers and of one worker per core. Each worker keeps of a
# transform the power averaged over time (97 numbers), so what is timed is
# the transforms and not the 6.4 MB each would take to send back.
# Usage: Rscript bench/many.R [series] [points]
library(talvo)
args <- as.integer(commandArgs(trailingOnly = TRUE))
count <- if (length(args) >= 1) args[1] else 1000L
n <- if (length(args) >= 2) args[2] else 4096L
octaves <- 8L
voices <- 12L

set.seed(1)
x <- matrix(rnorm(n * count), n, count)
power <- function(w) colMeans(Mod(w)^2)
elapsed <- function(expr) system.time(expr)[["elapsed"]]

one <- NULL
alone <- elapsed(one <- cwt_many(x, octaves = octaves, voices = voices,
                                 FUN = power))
rows <- data.frame(workers = 1L, start = NA_real_, seconds = alone,
                   speedup = 1, identical = TRUE)
cores <- parallel::detectCores()
for (k in unique(c(4L, cores))) {
  start <- elapsed({
    cl <- parallel::makeCluster(k)
    parallel::clusterCall(cl, function(path) .libPaths(path), .libPaths())
    parallel::clusterEvalQ(cl, library(talvo))
  })
  spread <- NULL
  seconds <- elapsed(spread <- cwt_many(x, octaves = octaves, voices = voices,
                                        FUN = power, cl = cl))
  parallel::stopCluster(cl)
  rows <- rbind(rows, data.frame(workers = k, start = start, seconds = seconds,
                                 speedup = alone / seconds,
                                 identical = identical(spread, one)))
}
cat(sprintf("cwt_many: %d series of %d points, %d octaves x %d voices, %d cores\n",
            count, n, octaves, voices, cores))
cat(sprintf("%8s %14s %10s %9s %10s\n", "workers", "cluster start", "seconds",
            "speed-up", "identical"))
for (i in seq_len(nrow(rows))) {
  r <- rows[i, ]
  cat(sprintf("%8d %14s %10.2f %9.2f %10s\n", r$workers,
              if (is.na(r$start)) "-" else sprintf("%.2f s", r$start),
              r$seconds, r$speedup, r$identical))
}
