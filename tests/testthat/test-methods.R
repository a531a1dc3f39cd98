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
  expect_equal(significance_ratio(significance(part)), significance_ratio(significance(w))[13:60, 5:13])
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

test_that("other selections give what a base matrix gives, never a transform", {
  w <- cwt_morlet(rnorm(64), octaves = 3, voices = 4)
  base <- unclass(w)
  attr(base, "talvo") <- NULL
  for (sel in list(quote(w[c(1, 3), ]), quote(w[, 1:3]), quote(w[64:1, ]),
                   quote(w[, c(1, 5, 9)]), quote(w[c(1, NA, 3), ]),
                   quote(w[c(2, NA), 1:5]), quote(w[-1, c(TRUE, FALSE)]))) {
    m <- eval(sel)
    b <- eval(do.call(substitute, list(sel, list(w = quote(base)))))
    expect_false(inherits(m, "talvo_cwt"), label = deparse(sel))
    expect_true(is.matrix(m) && is.complex(m))
    expect_identical(unname(m), unname(b), label = deparse(sel))
    expect_null(attr(m, "talvo"))
  }
  expect_equal(rownames(w[c(1, 3), ]), c("0", "2"))
  expect_equal(colnames(w[, 1:3]), colnames(w)[1:3])
  expect_identical(w[, 2], base[, 2])
  expect_null(dim(w[5, ]))
  expect_identical(w[1:3], base[1:3])
  expect_identical(w[cbind(1:3, 1:3)], diag(base)[1:3])
  expect_identical(w[c(NA, 2)], base[c(NA, 2)])
  expect_s3_class(w[5, 2, drop = FALSE], "talvo_cwt")
  expect_identical(w[, colnames(w)[5]], base[, 5])
  for (bad in list(quote(w[65, ]), quote(w[, 14]), quote(w[, "no such period"]),
                   quote(w[1:65, 1]), quote(w["a", 1]))) {
    expect_error(eval(bad), "subscript out of bounds", label = deparse(bad))
  }
})

test_that("arithmetic and the complex and math functions give plain matrices", {
  w <- cwt_morlet(sin(2 * pi * (1:256) / 16), octaves = 4, voices = 4)
  base <- unclass(w)
  attr(base, "talvo") <- NULL
  cases <- list(
    list(quote(2 * w), 2 * base), list(quote(w + w), base + base),
    list(quote(w / 3), base / 3), list(quote(-w), -base),
    list(quote(Mod(w)), Mod(base)), list(quote(Re(w)), Re(base)),
    list(quote(Im(w)), Im(base)), list(quote(Arg(w)), Arg(base)),
    list(quote(Conj(w)), Conj(base)), list(quote(log(Mod(w))), log(Mod(base))),
    list(quote(sqrt(w)), sqrt(base)), list(quote(w == w), base == base),
    list(quote(t(w)), t(base)))
  for (case in cases) {
    got <- eval(case[[1]])
    expect_identical(got, case[[2]], label = deparse(case[[1]]))
  }
  for (bad in list(2 * w, w + w, Conj(w), exp(w))) {
    expect_error(reconstruct(bad), "`w` must be a transform")
    expect_error(scalogram(bad), "`w` must be a transform")
  }
})

test_that("a record changed by hand is refused, naming the field", {
  w <- cwt_morlet(rnorm(128), octaves = 3, voices = 4)
  edits <- list(lag1 = 1.2, lag1 = -1, lag1 = NA, variance = -1,
                variance = NA_real_, dt = NA_real_, dt = 0, sd = NA_real_,
                sd = -2, power = NULL, power = 1.5, omega0 = NULL,
                voices = 0, period = NULL)
  funs <- list(reconstruct = reconstruct, significance = significance,
               global_spectrum = global_spectrum, cwt_times = cwt_times,
               cone_of_influence = cone_of_influence,
               scale_average = function(w) scale_average(w, c(4, 8)))
  for (k in seq_along(edits)) {
    bad <- w
    g <- attr(bad, "talvo")
    g[names(edits)[k]] <- list(edits[[k]])
    attr(bad, "talvo") <- g
    field <- names(edits)[k]
    for (f in names(funs)) {
      want <- if (field == "period") "`w` must be a transform" else
        sprintf("`w` is a transform whose record was changed: its field `%s`", field)
      expect_error(funs[[f]](bad), want, fixed = TRUE,
                   label = sprintf("%s with %s = %s", f, field,
                                   deparse(edits[[k]])))
    }
  }
})

test_that("a few elements of a long transform cost what they cost on a plain matrix", {
  # No copy of the transform and no formatting of its times: the selection
  # allocates only what it returns.
  w <- cwt_morlet(rnorm(2^16), octaves = 3, voices = 2)
  expect_lt(as.numeric(utils::object.size(w[1:10, 1])), 1000)
  grown <- gc(reset = TRUE)[2, 6]
  for (k in 1:20) w[1:10, 1]
  expect_lt(gc()[2, 6] - grown, 1)  # Mb of R's peak vector heap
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
  expect_equal(names(d), c("time", "period", "power", "phase", "outside_cone"))
  expect_equal(nrow(d), 50 * 5)
  z <- unclass(w)
  k <- 3 * 50 + 7
  expect_equal(d$time[k], cwt_times(w)[7])
  expect_equal(d$period[k], cwt_periods(w)[4])
  expect_equal(unname(d$power[k]), unname(Mod(z[7, 4])^2))
  expect_equal(unname(d$phase[k]), unname(Arg(z[7, 4])))
  expect_equal(d$outside_cone[k], cone_of_influence(w)[7] >= cwt_periods(w)[4])
})
