# The Monte-Carlo loops on a future plan: coherence() of two series of
# 4096 points (the default grid, 12 voices) with 1000 surrogate pairs, in
# this R process (plan sequential) and on multisession plans of 2 and 4
# workers, each started and warmed up before the clock (one small call
# loads talvo in every worker). The thresholds must be identical on every
# plan; the speed-up is the sequential time over the plan's. Give the run
# as many free cores as the largest plan has workers (taskset -c 4-7
# Rscript bench/parallel.R, say): the workers inherit the affinity.
# Usage: Rscript bench/parallel.R [points] [nsim] [workers...]
library(talvo)
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 4096L
nsim <- if (length(args) >= 2) args[2] else 1000L
plans <- if (length(args) >= 3) args[-(1:2)] else c(2L, 4L)
if (!requireNamespace("future.apply", quietly = TRUE)) {
  stop("bench/parallel.R needs the packages future and future.apply")
}
set.seed(1)
t <- seq_len(n)
x <- sin(2 * pi * t / 64) + rnorm(n)
y <- sin(2 * pi * t / 64 + 1) + rnorm(n)
run <- function() {
  set.seed(7)
  coherence(x, y, nsim = nsim, progress = FALSE)
}
elapsed <- function(expr) system.time(expr)[["elapsed"]]
future::plan("sequential")
invisible(coherence(x[1:256], y[1:256], nsim = 30, progress = FALSE))
one <- NULL
alone <- elapsed(one <- run())
rows <- data.frame(plan = "sequential", workers = 1L, start = NA_real_,
                   seconds = alone, speedup = 1, identical = TRUE)
for (k in plans) {
  start <- elapsed({
    future::plan("multisession", workers = k)
    invisible(coherence(x[1:256], y[1:256], nsim = 25 * k, progress = FALSE))
  })
  got <- NULL
  seconds <- elapsed(got <- run())
  rows <- rbind(rows, data.frame(
    plan = "multisession", workers = k, start = start, seconds = seconds,
    speedup = alone / seconds,
    identical = identical(got$threshold, one$threshold) &&
      identical(got$average_threshold, one$average_threshold)))
}
future::plan("sequential")
cat(sprintf("coherence(): %d points, %d scales, nsim = %d, %d cores here\n",
            n, ncol(one$coherence), nsim, length(parallel::mcaffinity())))
print(rows, row.names = FALSE, digits = 3)
