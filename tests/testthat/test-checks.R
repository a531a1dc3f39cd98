# Every bad argument stops with an R error that names it, before anything
# reaches compiled code.
test_that("bad arguments are refused with a message that names them", {
  x <- sin(1:64)
  w <- cwt_morlet(x, octaves = 3, voices = 4)
  raw <- unclass(w)[, ]
  bad <- list(
    list(cwt_morlet, list(x = "a"), "x"),
    list(cwt_morlet, list(x = c(1, NA, 3)), "x"),
    list(cwt_morlet, list(x = c(1, NaN)), "x"),
    list(cwt_morlet, list(x = c(1, Inf)), "x"),
    list(cwt_morlet, list(x = numeric(0)), "x"),
    list(cwt_morlet, list(x = matrix(1:6, 3)), "x"),
    list(cwt_morlet, list(x = ts(matrix(1:6, 3))), "x"),
    list(cwt_morlet, list(x = complex(real = 1:4)), "x"),
    list(cwt_morlet, list(x = x, dt = 0), "dt"),
    list(cwt_morlet, list(x = x, dt = -1), "dt"),
    list(cwt_morlet, list(x = x, dt = NA), "dt"),
    list(cwt_morlet, list(x = x, dt = Inf), "dt"),
    list(cwt_morlet, list(x = x, dt = "1"), "dt"),
    list(cwt_morlet, list(x = x, dt = c(1, 2)), "dt"),
    list(cwt_morlet, list(x = x, smin = 0), "smin"),
    list(cwt_morlet, list(x = x, smin = NaN), "smin"),
    list(cwt_morlet, list(x = x, octaves = -1), "octaves"),
    list(cwt_morlet, list(x = x, octaves = 1.5), "octaves"),
    list(cwt_morlet, list(x = x, octaves = NA), "octaves"),
    list(cwt_morlet, list(x = x, octaves = "3"), "octaves"),
    list(cwt_morlet, list(x = x, octaves = 1e10), "octaves"),
    list(cwt_morlet, list(x = x, octaves = 3e7, voices = 100), "octaves"),
    list(cwt_morlet, list(x = x, voices = 0), "voices"),
    list(cwt_morlet, list(x = x, voices = 2.5), "voices"),
    list(cwt_morlet, list(x = x, omega0 = 0), "omega0"),
    list(cwt_morlet, list(x = x, omega0 = -Inf), "omega0"),
    list(cwt_morlet, list(x = x, power = 4), "power"),
    list(cwt_morlet, list(x = x, power = 0.5), "power"),
    list(cwt_morlet, list(x = x, power = TRUE), "power"),
    list(invmorlet, list(coef = "a"), "coef"),
    list(invmorlet, list(coef = 1:10, dt = 1, smin = 2, octaves = 3, voices = 4), "coef"),
    list(invmorlet, list(coef = raw), "dt"),
    list(invmorlet, list(coef = raw, dt = 1, smin = 2, octaves = 2, voices = 4), "coef"),
    list(invmorlet, list(coef = raw, dt = 1, smin = -2, octaves = 3, voices = 4), "smin"),
    list(invmorlet, list(coef = raw, dt = 1, smin = 2, octaves = 3, voices = 4,
                         omega0 = NA), "omega0"),
    list(invmorlet, list(coef = replace(raw, 5, NA), dt = 1, smin = 2,
                         octaves = 3, voices = 4), "coef"),
    list(invmorlet, list(coef = matrix("a", 64, 13), dt = 1, smin = 2,
                         octaves = 3, voices = 4), "coef"),
    list(invmorlet, list(coef = w, voices = 0), "voices"),
    list(reconstruct, list(coef = raw), "coef"),
    list(reconstruct, list(coef = w, periods = 8), "periods"),
    list(reconstruct, list(coef = w, periods = c(16, 8)), "periods"),
    list(reconstruct, list(coef = w, periods = c(1e5, 1e6)), "periods"),
    list(reconstruct, list(coef = w, periods = c(NA, 8)), "periods"),
    list(reconstruct, list(coef = w, mask = TRUE), "mask"),
    list(reconstruct, list(coef = w, mask = matrix(TRUE, 64, 12)), "mask"),
    list(reconstruct, list(coef = w, mask = matrix(NA, 64, 13)), "mask"),
    list(reconstruct, list(coef = w, mask = matrix(1, 64, 13)), "mask"),
    list(morlet_scales, list(smin = -1, octaves = 2, voices = 2), "smin"),
    list(morlet_scales, list(smin = 1, octaves = -2, voices = 2), "octaves"),
    list(morlet_scales, list(smin = 1, octaves = 2, voices = 0), "voices"),
    list(scalogram, list(coef = raw), "coef"),
    list(cone_of_influence, list(coef = 1), "coef"),
    list(coi_mask, list(coef = list()), "coef"),
    list(cwt_periods, list(coef = raw), "coef"),
    list(cwt_times, list(coef = NULL), "coef")
  )
  for (case in bad) {
    f <- case[[1]]
    expect_error(do.call(f, case[[2]]), paste0("`", case[[3]], "`"),
                 label = paste(deparse(case[[2]], nlines = 1), collapse = ""))
  }
})
