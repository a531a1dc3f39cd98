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

# Both builds keep multiplies and adds apart (CMake's flags, the package's
# configure), and nothing else in the numbers depends on the compiler's
# options: the two libraries agree to the last bit, on lengths whose FFTs
# take the radix-4 stages, the odd radix-2 stage and (40000, padded to
# 65536) the four-step split.
test_that("the CMake-built library loads with dyn.load and gives the same bits", {
  so <- Sys.getenv("TALVO_SO")
  skip_if(!nzchar(so) || !file.exists(so), "TALVO_SO not set")
  lib <- dyn.load(so, local = TRUE)
  on.exit(dyn.unload(so))
  for (n in c(20, 300, 4096, 40000)) {
    coef <- random_coef(n, 7, seed = n)
    expect_identical(call_invmorlet(coef, 1, 2, 2, 3, 6, PACKAGE = "libtalvo"),
                     call_invmorlet(coef, 1, 2, 2, 3, 6), label = n)
    x <- Re(coef[, 1])
    expect_identical(call_cwtmorlet(x, 0.5, 2, 2, 3, 6, 1, PACKAGE = "libtalvo"),
                     call_cwtmorlet(x, 0.5, 2, 2, 3, 6, 1), label = n)
  }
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

test_that("invmorlet gives the .C route's numbers bit for bit", {
  cases <- expand.grid(n = c(1, 2, 3, 64, 65, 1000, 8192), octaves = c(0, 3))
  for (k in seq_len(nrow(cases))) {
    p <- cases[k, ]
    J <- p$octaves * 4 + 1
    coef <- random_coef(p$n, J, seed = k)
    want <- call_invmorlet(coef, 0.5, 1, p$octaves, 4, 6)
    label <- sprintf("n %d, octaves %d", p$n, p$octaves)
    expect_identical(invmorlet(coef, dt = 0.5, smin = 1, octaves = p$octaves,
                               voices = 4), want, label = label)
    # A numeric matrix is a complex one of imaginary part 0, an integer one
    # is converted.
    expect_identical(invmorlet(Re(coef), dt = 0.5, smin = 1,
                               octaves = p$octaves, voices = 4),
                     call_invmorlet(Re(coef) + 0i, 0.5, 1, p$octaves, 4, 6),
                     label = label)
  }
  ints <- matrix(1:(20 * 5), 20, 5)
  expect_identical(invmorlet(ints, dt = 1, smin = 2, octaves = 1, voices = 4),
                   call_invmorlet(ints + 0i, 1, 2, 1, 4, 6))
})

test_that("the compiled entries refuse what a wrapper would", {
  cwt <- function(...) {
    args <- modifyList(list(x = 1:8 + 0, dt = 1, smin = 2, octaves = 2L,
                            voices = 2L, omega0 = 6, power = 1L, nfft = 0L),
                       list(...))
    do.call(.External, c(list("cwtmorlet_call"), unname(args),
                     list(PACKAGE = "talvo")))
  }
  coef <- random_coef(8, 5, seed = 1)
  inv <- function(...) {
    args <- modifyList(list(coef = coef, dt = 1, smin = 2, octaves = 2L,
                            voices = 2L, omega0 = 6, weight = NULL,
                            columns = NULL, mask = NULL, equalise = NULL,
                            nfft = 0L),
                       list(...))
    do.call(.External, c(list("invmorlet_call"), unname(args),
                     list(PACKAGE = "talvo")))
  }
  bad <- list(
    list(cwt, "x", list(x = 1:8)), list(cwt, "x", list(x = c(1, NA))),
    list(cwt, "x", list(x = numeric(0))), list(cwt, "dt", list(dt = -1)),
    list(cwt, "smin", list(smin = c(1, 2))), list(cwt, "omega0", list(omega0 = Inf)),
    list(cwt, "octaves", list(octaves = 2)), list(cwt, "voices", list(voices = 0L)),
    list(cwt, "power", list(power = 4L)),
    list(cwt, "nfft", list(nfft = 4L)), list(cwt, "nfft", list(nfft = 24L)),
    list(cwt, "nfft", list(nfft = 16)), list(inv, "nfft", list(nfft = 12L)),
    list(cwt, "octaves", list(octaves = 40000000L, voices = 60L)),
    list(inv, "coef", list(coef = as.vector(coef))),
    list(inv, "coef", list(coef = coef[, 1:4])),
    list(inv, "coef", list(coef = matrix("a", 8, 5))),
    list(inv, "coef", list(coef = replace(coef, 3, NA))),
    list(inv, "coef", list(coef = replace(coef, 3, Inf))),
    list(inv, "weight", list(weight = 1:5)), list(inv, "weight", list(weight = 1)),
    list(inv, "weight", list(weight = c(1, 1, NaN, 1, 1))),
    list(inv, "columns", list(columns = c(2L, 1L))),
    list(inv, "columns", list(columns = 6L)), list(inv, "columns", list(columns = 2)),
    list(inv, "mask", list(mask = matrix(1, 8, 5))),
    list(inv, "mask", list(mask = matrix(TRUE, 8, 4))),
    list(inv, "equalise", list(equalise = 1)),
    list(inv, "equalise", list(equalise = -0.1)))
  for (b in bad) {
    expect_error(do.call(b[[1]], b[[3]]), paste0("`", b[[2]], "`"),
                 fixed = TRUE, label = paste(b[[2]], deparse(b[[3]])))
  }
})

test_that("the inverse reads a chosen set of columns, weighted and masked", {
  # Each against the .C route on the matrix prepared in R; an Inf in a
  # column that is not read does not matter.
  n <- 100
  coef <- random_coef(n, 13, seed = 4)
  g <- list(octaves = 3L, voices = 4L)
  weight <- seq(0.5, 2, length.out = 13)
  set.seed(4)
  mask <- matrix(runif(n * 13) > 0.3, n, 13)
  columns <- 4:9
  prepared <- sweep(coef, 2, weight, `*`)
  prepared[!mask] <- 0
  prepared[, -columns] <- 0
  coef[1, 1] <- Inf
  got <- talvo:::raw_inverse(coef, 1, 2, g, 6, weight = weight,
                             columns = columns, mask = mask)
  expect_identical(got, call_invmorlet(prepared, 1, 2, 3, 4, 6))
})

test_that("the equalised inverse divides by the grid's response", {
  cases <- list(
    list(n = 64, octaves = 3, voices = 2, dt = 1, smin = 2, omega0 = 6, eps = 0.01),
    list(n = 100, octaves = 2, voices = 4, dt = 0.5, smin = 1, omega0 = 12, eps = 0),
    list(n = 37, octaves = 1, voices = 1, dt = 2, smin = 4, omega0 = 5, eps = 0.2))
  for (k in seq_along(cases)) {
    p <- cases[[k]]
    J <- p$octaves * p$voices + 1
    coef <- random_coef(p$n, J, seed = k)
    g <- list(octaves = as.integer(p$octaves), voices = as.integer(p$voices))
    columns <- if (J > 2) 2:(J - 1) else seq_len(J)
    for (cols in list(NULL, columns)) {
      got <- talvo:::raw_inverse(coef, p$dt, p$smin, g, p$omega0,
                                 columns = cols, equalise = p$eps)
      want <- oracle_equalised(coef, p$dt, p$smin, p$octaves, p$voices,
                               p$omega0, p$eps,
                               if (is.null(cols)) seq_len(J) else cols)
      expect_lt(max(Mod(got - want)), 1e-12 * max(Mod(want)),
                label = paste("case", k))
    }
  }
})

test_that("equalised, the transform pair is the identity within the grid", {
  # A cosine on a bin of the FFT (n = nfft, whole cycles) is one spectral
  # line: forward then equalised inverse give back its positive-frequency
  # half exactly, so 2 Re() is the cosine to rounding, for any voices (on
  # the circle of n points itself: pad = FALSE).
  n <- 1024
  t <- 0:(n - 1)
  for (voices in c(1, 2, 12)) {
    for (cycles in c(20, 57, 130)) {
      x <- cos(2 * pi * cycles * t / n + 0.3)
      w <- cwt_morlet(x, smin = 4, octaves = 4, voices = voices, pad = FALSE)
      z <- talvo:::raw_inverse(w, 1, 4, attr(w, "talvo"), 6, equalise = 0)
      expect_lt(max(abs(2 * Re(z) - x)), 1e-10,
                label = sprintf("voices %d, %d cycles", voices, cycles))
    }
  }
})
