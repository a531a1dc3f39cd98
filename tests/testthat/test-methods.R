test_that("rows in sequence and whole octaves keep a transform; times, periods and the cone follow", {
  set.seed(1)
  x <- ts(rnorm(240), start = 2000, frequency = 12)
  w <- cwt_morlet(x, voices = 4)
  part <- w[13:60, 5:13]
  expect_s3_class(part, "talvo_cwt")
  expect_equal(cwt_times(part), cwt_times(w)[13:60])
  expect_equal(cwt_periods(part), cwt_periods(w)[5:13])
  expect_equal(unclass(part)[, ], unclass(w)[13:60, 5:13], ignore_attr = TRUE)
  expect_equal(cone_of_influence(part), cone_of_influence(w)[13:60])
  expect_equal(coi_mask(part), coi_mask(w)[13:60, 5:13], ignore_attr = TRUE)
  expect_equal(attr(part, "talvo")$octaves, 2L)
  expect_equal(attr(part, "talvo")$smin, cwt_periods(w)[5])
  # What the analyses read from it is the part of the whole's.
  expect_equal(significance(part)$ratio, significance(w)$ratio[13:60, 5:13])
  # The grid's own inverse on the part: the same as on its plain matrix.
  expect_equal(invmorlet(part), invmorlet(unclass(part)[, ], dt = 1 / 12,
                                          smin = cwt_periods(w)[5],
                                          octaves = 2, voices = 4))
  f <- tempfile(fileext = ".png")
  on.exit(unlink(f))
  grDevices::png(f)
  expect_invisible(plot(w[1:100, ]))
  grDevices::dev.off()
})

test_that("other selections give a plain matrix that says so, or a vector", {
  w <- cwt_morlet(rnorm(64), octaves = 3, voices = 4)
  for (sel in list(quote(w[c(1, 3), ]), quote(w[, 1:3]), quote(w[64:1, ]),
                   quote(w[, c(1, 5, 9)]))) {
    m <- eval(sel)
    expect_false(inherits(m, "talvo_cwt"), label = deparse(sel))
    expect_true(is.matrix(m) && is.complex(m))
    expect_match(attr(m, "note"), "not a talvo transform")
  }
  expect_equal(rownames(w[c(1, 3), ]), c("0", "2"))
  expect_equal(colnames(w[, 1:3]), colnames(w)[1:3])
  expect_equal(unname(w[, 2]), unname(unclass(w)[, 2]))
  expect_null(dim(w[5, ]))
  expect_equal(w[1:3], unclass(w)[1:3])
  expect_s3_class(w[5, 2, drop = FALSE], "talvo_cwt")
  expect_equal(unname(w[, colnames(w)[5]]), unname(unclass(w)[, 5]))
})

test_that("summary gives size, grid, variance and the strongest periods", {
  t <- 0:2047
  x <- sin(2 * pi * t / 50) + 0.5 * sin(2 * pi * t / 12) + rnorm(2048, sd = 0.2)
  s <- summary(cwt_morlet(x))
  expect_equal(s$dim, c(2048L, ncol(cwt_morlet(x))))
  expect_equal(s$variance, var(x))
  expect_equal(sort(s$peaks$period[1:2]), c(12, 50), tolerance = 0.04)
  expect_true(all(s$peaks$significant[1:2]))
  expect_output(print(s), "strongest periods")
  expect_output(print(s), "2048 time points")
})

test_that("as.data.frame gives one row per coefficient in long form", {
  x <- ts(rnorm(50), start = 1990, frequency = 4)
  w <- cwt_morlet(x, octaves = 2, voices = 2)
  d <- as.data.frame(w)
  expect_equal(names(d), c("time", "period", "power", "phase"))
  expect_equal(nrow(d), 50 * 5)
  z <- unclass(w)
  k <- 3 * 50 + 7
  expect_equal(d$time[k], cwt_times(w)[7])
  expect_equal(d$period[k], cwt_periods(w)[4])
  expect_equal(unname(d$power[k]), unname(Mod(z[7, 4])^2))
  expect_equal(unname(d$phase[k]), unname(Arg(z[7, 4])))
})
