# The Monte-Carlo loops of series at uneven times on a future plan:
# significance() of the WWZ of 1000 uneven points (the default grid: 1000
# shifts, 12 voices) with 300 red-noise surrogates, and wwz_coherence() of
# it with a second series of 800 points with 100 surrogate pairs, in this
# R process (plan sequential) and on multisession plans of 2 and 4
# workers, each started and warmed up before the clock. The thresholds
# must be identical on every plan; the speed-up is the sequential time
# over the plan's. Give the run as many free cores as the largest plan has
# workers (taskset -c 4-7 Rscript bench/parallel-uneven.R, say).
# Usage: Rscript bench/parallel-uneven.R [workers...]
library(talvo)
plans <- as.integer(commandArgs(trailingOnly = TRUE))
if (!length(plans)) plans <- c(2L, 4L)
if (!requireNamespace("future.apply", quietly = TRUE)) {
  stop("bench/parallel-uneven.R needs the packages future and future.apply")
}
set.seed(1)
t <- sort(runif(1000, 0, 1000))
x <- sin(2 * pi * t / 40) + rnorm(1000)
ty <- sort(runif(800, 0, 1000))
y <- sin(2 * pi * ty / 40 + 1) + rnorm(800)
z <- wwz(x, t)
run <- function() {
  set.seed(7)
  a <- system.time(s <- significance(z, nsim = 300, persistence = 2,
                                     progress = FALSE))[["elapsed"]]
  set.seed(7)
  b <- system.time(r <- wwz_coherence(x, y, t, ty, nsim = 100,
                                      persistence = c(2, 2),
                                      progress = FALSE))[["elapsed"]]
  list(times = c(a, b), thresholds = list(s$test$threshold[1, ],
                                          s$test$mean_threshold, r$threshold))
}
# One chunk for every worker of the largest plan, so that each loads talvo.
warm <- function() {
  invisible(significance(wwz(x[1:100], t[1:100]), nsim = 25 * max(plans),
                         persistence = 2, progress = FALSE))
}
future::plan("sequential")
warm()
alone <- run()
cat(sprintf("sequential: significance(wwz, nsim = 300) %.1f s, wwz_coherence(nsim = 100) %.1f s\n",
            alone$times[1], alone$times[2]))
for (k in plans) {
  future::plan("multisession", workers = k)
  warm()
  on <- run()
  if (!identical(on$thresholds, alone$thresholds)) {
    stop(sprintf("the thresholds on %d workers differ from the sequential ones", k))
  }
  cat(sprintf(paste0("multisession, %d workers: %.1f s (%.1fx), %.1f s (%.1fx); ",
                     "thresholds identical\n"), k, on$times[1],
              alone$times[1] / on$times[1], on$times[2],
              alone$times[2] / on$times[2]))
}
future::plan("sequential")
