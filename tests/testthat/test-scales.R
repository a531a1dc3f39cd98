test_that("the grid runs from smin to smin * 2^octaves, voices to an octave", {
  cases <- list(c(2, 0, 1), c(2, 2, 1), c(1, 1, 4), c(0.25, 5, 12))
  for (p in cases) {
    s <- morlet_scales(p[1], p[2], p[3])
    expect_length(s, p[2] * p[3] + 1)
    expect_equal(s, p[1] * 2^((seq_along(s) - 1) / p[3]), tolerance = 1e-14)
    expect_identical(s[1], p[1])
  }
})
