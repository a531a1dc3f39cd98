# The Monte-Carlo loops in chunks: the same thresholds on any future plan,
# streams that are R's own L'Ecuyer-CMRG streams, counts that merge
# exactly, the caller's generator moved on by one draw, and progress
# through the user's progressr handlers.

skip_if_no_futures <- function() {
  for (p in c("future", "future.apply")) {
    if (!requireNamespace(p, quietly = TRUE)) {
      skip(sprintf("the package %s is not installed", p))
    }
  }
}

# Every Monte-Carlo result on small cases, run from one seed.
mc_results <- function() {
  t <- 1:200
  x <- sin(2 * pi * t / 16) + rnorm(200)
  y <- cos(2 * pi * t / 16) + rnorm(200)
  z <- x + y + rnorm(200)
  w <- cwt_morlet(x, octaves = 4, voices = 6)
  set.seed(11)
  list(
    coherence = coherence(x, y, octaves = 4, voices = 6, nsim = 60,
                          areawise = TRUE, progress = FALSE)[
      c("threshold", "average_threshold", "critical_area")],
    partial = partial_coherence(y, x, z, octaves = 4, voices = 6,
                                nsim = 55, progress = FALSE)$threshold,
    multiple = multiple_coherence(y, x, z, octaves = 4, voices = 6,
                                  nsim = 30, progress = FALSE)$threshold,
    significance = significance(w, method = "montecarlo", nsim = 80,
                                areawise = TRUE)[
      c("threshold", "critical_area")],
    fourier = coherence(x, y, octaves = 4, voices = 6, nsim = 26,
                        surrogates = "fourier", progress = FALSE)$threshold,
    after = runif(1))
}

test_that("the thresholds for a seed are the same on every plan and number of workers", {
  # Worker processes, three at once: not on CRAN, which allows two cores.
  skip_on_cran()
  skip_if_no_futures()
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  set.seed(3)
  future::plan("sequential")
  want <- mc_results()
  expect_false(anyNA(unlist(want)))
  cl <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  parallel::clusterCall(cl, function(path) .libPaths(path), .libPaths())
  # The workers find talvo where this session does.
  on_workers <- function(k) {
    function() future::plan("multisession", workers = k,
                            rscript_libs = .libPaths())
  }
  plans <- list(
    `multisession, 2 workers` = on_workers(2),
    `multisession, 3 workers` = on_workers(3),
    `a PSOCK cluster on localhost` = function() future::plan("cluster", workers = cl))
  for (p in names(plans)) {
    plans[[p]]()
    set.seed(3)
    expect_identical(mc_results(), want, label = p)
  }
})

test_that("chunks draw from R's L'Ecuyer-CMRG streams and their counts merge exactly", {
  # The first stream is set.seed() of one draw of the caller's generator
  # under L'Ecuyer-CMRG, the next ones parallel::nextRNGStream() of it.
  set.seed(5)
  draw <- sample.int(.Machine$integer.max, 1L)
  after <- runif(1)
  set.seed(draw, kind = "L'Ecuyer-CMRG")
  want <- .Random.seed
  RNGkind("Mersenne-Twister")
  set.seed(5)
  expect_identical(talvo:::first_stream(), want)
  expect_identical(runif(1), after)
  expect_identical(RNGkind()[1], "Mersenne-Twister")

  # 60 surrogates in one run of the compiled loop (chunks of 25, 25, 10)
  # against three runs, each from its chunk's stream, summed: the same
  # counts, bit for bit.
  w <- cwt_morlet(sin(1:128), octaves = 3, voices = 4)
  g <- attr(w, "talvo")
  args <- list(n = 128L, dt = 1, omega0 = 6, period = g$period, power = 1L,
               alpha = 0.4, level = 0.9, first = rep(10L, 13),
               last = rep(117L, 13), reference = rep(1, 13), nfft = 0L,
               series = NULL)
  streams <- list(want)
  for (k in 2:3) streams[[k]] <- parallel::nextRNGStream(streams[[k - 1]])
  run <- function(stream, count) {
    talvo:::run_group(list(seed = stream, count = count), function(count, report)
      talvo:::red_noise_sim(args, count, FALSE, report), NULL)[[1]]
  }
  whole <- run(streams[[1]], 60L)
  parts <- run(streams[[1]], 25L) + run(streams[[2]], 25L) +
    run(streams[[3]], 10L)
  expect_identical(whole, parts)
  expect_equal(sum(whole), 60 * 13 * 108)
  # A chunk's surrogates do not depend on what ran before it: the second
  # chunk alone is the whole run's counts less the first and third.
  expect_identical(whole - run(streams[[1]], 25L) - run(streams[[3]], 10L),
                   run(streams[[2]], 25L))
  # The run put the caller's generator back.
  set.seed(9)
  before <- .Random.seed
  run(streams[[1]], 30L)
  expect_identical(.Random.seed, before)
})

test_that("each run moves the caller's generator on by one draw, and a seed reproduces it", {
  x <- sin(1:150 / 5) + rnorm(150)
  y <- cos(1:150 / 5) + rnorm(150)
  set.seed(8)
  a <- coherence(x, y, octaves = 4, nsim = 30, progress = FALSE)
  next_a <- runif(1)
  b <- coherence(x, y, octaves = 4, nsim = 30, progress = FALSE)
  set.seed(8)
  sample.int(.Machine$integer.max, 1L)
  expect_identical(runif(1), next_a)
  expect_false(identical(a$threshold, b$threshold))
  set.seed(8)
  expect_identical(coherence(x, y, octaves = 4, nsim = 30,
                             progress = FALSE)$threshold, a$threshold)
  # The caller's kinds are kept.
  old <- RNGkind()
  on.exit(do.call(RNGkind, as.list(old)))
  RNGkind("Wichmann-Hill", "Box-Muller")
  set.seed(8)
  coherence(x, y, octaves = 4, nsim = 30, progress = FALSE)
  expect_identical(RNGkind()[1:2], c("Wichmann-Hill", "Box-Muller"))
})

test_that("progress goes to the user's own progressr handlers, from workers too", {
  skip_on_cran()
  for (p in c("progressr", "future", "future.apply")) {
    if (!requireNamespace(p, quietly = TRUE)) {
      skip(sprintf("the package %s is not installed", p))
    }
  }
  steps <- new.env()
  # A handler of the user's own, made as progressr's are.
  record <- function(...) progressr::make_progression_handler(
    "record", reporter = list(
      initiate = function(config, ...) steps$max <- config$max_steps,
      update = function(state, ...) steps$at <- c(steps$at, state$step),
      finish = function(state, ...) steps$end <- state$step), ...)
  old <- options(progressr.handlers = NULL)
  on.exit(options(old), add = TRUE)
  progressr::handlers(record)
  oldplan <- future::plan()
  on.exit(future::plan(oldplan), add = TRUE)
  # Reported from the first step on, not after a second.
  oldopt <- options(progressr.enable_after = 1e-9)
  on.exit(options(oldopt), add = TRUE)
  x <- sin(1:150 / 5) + rnorm(150)
  y <- cos(1:150 / 5) + rnorm(150)
  for (plan in c("sequential", "multisession")) {
    if (plan == "sequential") future::plan(plan)
    else future::plan(plan, workers = 2, rscript_libs = .libPaths())
    rm(list = ls(steps), envir = steps)
    coherence(x, y, octaves = 4, nsim = 60, progress = TRUE)
    expect_equal(steps$max, 60, label = plan)
    expect_equal(steps$end, 60, label = plan)
    expect_true(all(diff(steps$at) > 0), label = plan)
    rm(list = ls(steps), envir = steps)
    coherence(x, y, octaves = 4, nsim = 60, progress = FALSE)
    expect_null(steps$max, label = plan)
    cwt_many(cbind(x, y, x + y), octaves = 3, progress = TRUE)
    expect_equal(steps$end, 3, label = plan)
  }
})
