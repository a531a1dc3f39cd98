# Many series: one result per column, each what cwt_morlet gives that
# column alone, on one core or spread over worker processes.

test_that("cwt_many transforms each column of a ts on the common grid", {
  set.seed(11)
  m <- cbind(north = rnorm(200), south = sin(2 * pi * (1:200) / 16),
             east = rnorm(200))
  x <- ts(m, start = c(1900, 3), frequency = 4)
  w <- cwt_many(x, octaves = 4, voices = 3, power = 0)
  expect_named(w, c("north", "south", "east"))
  for (k in seq_along(w)) {
    expect_s3_class(w[[k]], "talvo_cwt")
    # (Each column's mean removed first, as cwt_morlet() does.)
    expect_equal(unname(unclass(w[[k]])[, ]),
                 oracle_cwt(m[, k] - mean(m[, k]), 0.25, 0.5, 4, 3, 6, 0, pad = TRUE),
                 tolerance = 1e-12, ignore_attr = TRUE)
    expect_equal(cwt_times(w[[k]]), 1900.5 + (0:199) / 4)
    expect_identical(w[[k]], cwt_morlet(x[, k], octaves = 4, voices = 3,
                                        power = 0))
  }
})

test_that("a plain matrix, a single vector and FUN give one result per series", {
  set.seed(12)
  m <- matrix(rnorm(300), 100, 3)
  w <- cwt_many(m, dt = 2, octaves = 3)
  expect_length(w, 3)
  expect_null(names(w))
  expect_identical(w[[2]], cwt_morlet(m[, 2], dt = 2, octaves = 3))
  one <- cwt_many(m[, 1], octaves = 3)
  expect_identical(one, list(cwt_morlet(m[, 1], octaves = 3)))
  spectra <- cwt_many(m, octaves = 3, FUN = function(w) colMeans(Mod(w)^2))
  want <- colMeans(Mod(oracle_cwt(m[, 3] - mean(m[, 3]), 1, 2, 3, 12, 6, 1, pad = TRUE))^2)
  expect_equal(unname(spectra[[3]]), want, tolerance = 1e-12)
  # The default grid comes from the series' length, as for one series.
  expect_identical(attr(cwt_many(m)[[1]], "talvo")$octaves,
                   attr(cwt_morlet(m[, 1]), "talvo")$octaves)
})

test_that("a PSOCK cluster of two workers spreads the series and changes no bit", {
  skip_if_not_installed("parallel")
  # Under make valgrind this session runs in valgrind's emulated CPU and the
  # workers on the real one, where the library may take its AVX2 clones:
  # the last bits may then differ between the two, though neither is wrong.
  skip_if(nzchar(Sys.getenv("TALVO_CHILD_VALGRIND")),
          "the workers run outside valgrind")
  set.seed(13)
  x <- ts(matrix(rnorm(6 * 256), 256, 6), frequency = 12)
  cl <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cl))
  # The workers find talvo where this session does, whatever the working
  # directory that they start in.
  parallel::clusterCall(cl, function(path) .libPaths(path), .libPaths())
  alone <- cwt_many(x, octaves = 4)
  expect_identical(cwt_many(x, octaves = 4, cl = cl), alone)
  power <- function(w) colMeans(Mod(w)^2)
  expect_identical(cwt_many(x, octaves = 4, FUN = power, cl = cl),
                   lapply(alone, power))
  # Both workers took their share, and none of it ran here.
  pids <- unlist(cwt_many(x, octaves = 4, FUN = function(w) Sys.getpid(),
                          cl = cl))
  expect_length(unique(pids), 2)
  expect_false(Sys.getpid() %in% pids)
})

test_that("cwt_many takes a data frame of series and centres as cwt_morlet does", {
  t <- 1:300
  x <- data.frame(up = 0.01 * t + sin(2 * pi * t / 20),
                  flat = cos(2 * pi * t / 35))
  w <- cwt_many(x, octaves = 4, detrend = TRUE)
  expect_named(w, c("up", "flat"))
  for (k in names(x)) {
    expect_identical(w[[k]], cwt_morlet(x[[k]], octaves = 4, detrend = TRUE))
  }
  kept <- cwt_many(x, octaves = 4, demean = FALSE)
  expect_identical(kept$flat, cwt_morlet(x$flat, octaves = 4, demean = FALSE))
  expect_identical(cwt_many(as.matrix(x), octaves = 4, detrend = TRUE), w)
})

test_that("on a future plan the series go to its workers and no bit changes", {
  skip_on_cran()
  for (p in c("future", "future.apply")) {
    if (!requireNamespace(p, quietly = TRUE)) {
      skip(sprintf("the package %s is not installed", p))
    }
  }
  old <- future::plan()
  on.exit(future::plan(old))
  set.seed(6)
  x <- matrix(rnorm(200 * 5), 200, 5, dimnames = list(NULL, letters[1:5]))
  here <- cwt_many(x, octaves = 4, voices = 4, progress = FALSE)
  # A FUN that draws: one stream per series, the same on any plan that is
  # not sequential.
  noisy <- function(w) Mod(w[1, 1]) + stats::runif(1)
  future::plan("multisession", workers = 2, rscript_libs = .libPaths())
  there <- cwt_many(x, octaves = 4, voices = 4, progress = FALSE)
  expect_identical(there, here)
  # The workers really are other processes.
  pids <- cwt_many(x, octaves = 4, voices = 4, FUN = function(w) Sys.getpid(),
                   progress = FALSE)
  expect_false(any(unlist(pids) == Sys.getpid()))
  set.seed(1)
  two <- cwt_many(x, octaves = 4, voices = 4, FUN = noisy, progress = FALSE)
  future::plan("multisession", workers = 3, rscript_libs = .libPaths())
  set.seed(1)
  three <- cwt_many(x, octaves = 4, voices = 4, FUN = noisy, progress = FALSE)
  expect_identical(three, two)
})
