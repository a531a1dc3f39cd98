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
  # Two series at uneven times, the first with a gap.
  tu <- sort(runif(140, 0, 140))
  tu <- tu[tu < 50 | tu > 65]
  tv <- sort(runif(120, 0, 140))
  u <- sin(2 * pi * tu / 12) + rnorm(length(tu))
  v <- sin(2 * pi * tv / 12) + rnorm(length(tv))
  zu <- wwz(u, tu, voices = 4, tau = seq(0, 140, 2))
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
    wwz = significance(zu, nsim = 60, persistence = 1.5,
                       progress = FALSE)$test[c("threshold", "mean_threshold")],
    wwz_coherence = wwz_coherence(u, v, tu, tv, voices = 4, shifts = 60,
                                  nsim = 55, persistence = c(1.5, 1),
                                  progress = FALSE)$threshold,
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

  # So do the loops of series at uneven times: the WWZ's compiled loop,
  # both of its histograms, and the coherence's loop in R.
  set.seed(2)
  tu <- sort(runif(90, 0, 90))
  tv <- sort(runif(80, 0, 90))
  zu <- wwz(rnorm(90), tu, voices = 3, tau = seq(0, 90, 3))
  zv <- wwz(rnorm(80), tv, voices = 3, tau = seq(0, 90, 3))
  outside <- zu$outside_cone & zv$outside_cone
  outside[, colSums(outside) == 0] <- TRUE
  uneven <- list(
    wwz = list(fun = talvo:::wwz_sim, args = list(
      time = tu, omega = 2 * pi / zu$period, tau = zu$time, c = zu$grid$c,
      persistence = 2, sd = 1, level = 0.9, detrend = FALSE,
      outside = zu$outside_cone)),
    wwz_coherence = list(fun = talvo:::wwz_coherence_sim, args = list(
      x = list(time = tu, sd = 1, detrend = FALSE, tau = zu$time),
      y = list(time = tv, sd = 1, detrend = TRUE, tau = zv$time),
      persistence = c(2, 1), omega = 2 * pi / zu$period, c = zu$grid$c,
      smooth = talvo:::pair_smoother(zu), use = outside)))
  for (k in names(uneven)) {
    sim <- uneven[[k]]
    run <- function(stream, count) {
      talvo:::run_group(list(seed = stream, count = count),
                        function(count, report)
                          sim$fun(sim$args, count, FALSE, report), NULL)
    }
    whole <- run(streams[[1]], 60L)
    parts <- talvo:::merge_counts(list(run(streams[[1]], 25L),
                                       run(streams[[2]], 25L),
                                       run(streams[[3]], 10L)))
    expect_identical(whole, parts, label = k)
    # Every surrogate counted each coefficient that counts once, in each
    # histogram.
    per <- 60 * colSums(sim$args[[if (k == "wwz") "outside" else "use"]])
    expect_equal(unname(colSums(whole[[1]])), unname(per), label = k)
    expect_false(identical(run(streams[[2]], 25L), run(streams[[1]], 25L)),
                 label = k)
  }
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
    # The loops of series at uneven times, one step a surrogate.
    tu <- sort(runif(100, 0, 100))
    zu <- wwz(x[1:100], tu, voices = 3, tau = seq(0, 100, 4))
    for (k in c("wwz", "wwz_coherence")) {
      rm(list = ls(steps), envir = steps)
      if (k == "wwz") {
        significance(zu, nsim = 55, persistence = 1, progress = TRUE)
      } else {
        wwz_coherence(x[1:100], y[1:100], tu, tu, voices = 3, shifts = 26,
                      nsim = 55, persistence = c(1, 1), progress = TRUE)
      }
      expect_equal(steps$max, 55, label = paste(plan, k))
      expect_equal(steps$end, 55, label = paste(plan, k))
      expect_true(all(diff(steps$at) > 0), label = paste(plan, k))
    }
  }
})
