test_that("the library's operations resolve", {
  ops <- c("invmorlet", "cwtmorlet", "cwt", "invcwt", "morletFD", "scaling", "scalinv",
           "four1", "dvector", "dmatrix", "imatrix", "free_dvector",
           "free_dmatrix", "free_imatrix")
  for (op in ops) expect_true(is.loaded(op, PACKAGE = "talvo"), label = op)
})

test_that(".C invmorlet matches the base-R fft reconstruction", {
  cases <- list(
    list(n = 4, octaves = 2, voices = 1, dt = 1, smin = 2, omega0 = 6),
    list(n = 3, octaves = 0, voices = 3, dt = 1, smin = 2, omega0 = 6),
    list(n = 10, octaves = 1, voices = 4, dt = 0.5, smin = 1, omega0 = 6),
    list(n = 37, octaves = 3, voices = 2, dt = 2, smin = 4, omega0 = 5),
    list(n = 64, octaves = 4, voices = 3, dt = 1, smin = 2, omega0 = 8)
  )
  for (k in seq_along(cases)) {
    p <- cases[[k]]
    coef <- random_coef(p$n, p$octaves * p$voices + 1, seed = k)
    got <- call_invmorlet(coef, p$dt, p$smin, p$octaves, p$voices, p$omega0)
    want <- oracle_invmorlet(coef, p$dt, p$smin, p$octaves, p$voices, p$omega0)
    scale <- sum(abs(coef)) * sqrt(2 * pi / p$dt)
    expect_lt(max(Mod(got - want)), 1e-12 * scale, label = paste("case", k))
  }
})

test_that("the n = 4, J = 3 layout is time-major", {
  # Each (t, j) carries its own value: a transposed read would differ.
  coef <- matrix(complex(real = 1:12, imaginary = (1:12)^2 / 10), 4, 3)
  got <- call_invmorlet(coef, 1, 2, 2, 1, 6)
  expect_equal(got, oracle_invmorlet(coef, 1, 2, 2, 1, 6), tolerance = 1e-12)
  expect_false(isTRUE(all.equal(got,
    oracle_invmorlet(matrix(t(coef), 4, 3), 1, 2, 2, 1, 6))))
})

test_that("one or two time points reconstruct to zero", {
  for (n in 1:2) {
    got <- call_invmorlet(random_coef(n, 5, seed = n), 1, 2, 2, 2, 6)
    expect_equal(got, complex(n))
  }
})

test_that("the CMake-built library loads with dyn.load and gives the same", {
  so <- Sys.getenv("TALVO_SO")
  skip_if(!nzchar(so) || !file.exists(so), "TALVO_SO not set")
  lib <- dyn.load(so, local = TRUE)
  on.exit(dyn.unload(so))
  coef <- random_coef(20, 7, seed = 11)
  expect_equal(call_invmorlet(coef, 1, 2, 2, 3, 6, PACKAGE = "libtalvo"),
               call_invmorlet(coef, 1, 2, 2, 3, 6))
})

test_that("invmorlet reads the layout cwt_morlet writes", {
  set.seed(5)
  x <- rnorm(60)
  w <- cwt_morlet(x, dt = 2, smin = 4, octaves = 2, voices = 3, omega0 = 5)
  want <- oracle_invmorlet(unclass(w)[, ], 2, 4, 2, 3, 5)
  expect_equal(invmorlet(w), want, tolerance = 1e-12)
  expect_equal(invmorlet(unclass(w)[, ], dt = 2, smin = 4, octaves = 2,
                         voices = 3, omega0 = 5), want, tolerance = 1e-12)
})
