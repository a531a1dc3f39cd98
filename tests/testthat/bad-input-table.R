# The table of bad input: every exported function, each of its arguments,
# each kind of bad value that argument can meet. Every row must end in an R
# error that names the argument. Sourced by test-checks.R into a child R
# process, so that a crash shows as a failed row instead of a dead run.

bad_input_table <- function() {
  x <- sin(1:64)
  w <- cwt_morlet(x, octaves = 3, voices = 4)  # 64 time points x 13 scales
  raw <- unclass(w)
  attributes(raw) <- list(dim = dim(w))
  stripped <- w
  attr(stripped, "talvo") <- NULL

  # Bad values by the sort of argument.
  common <- list(`wrong type` = "1", `character vector` = c("a", "b"),
                 `wrong length` = c(1, 2), empty = numeric(0), `NULL` = NULL,
                 `NA` = NA, `NA_real_` = NA_real_, `NaN` = NaN, `Inf` = Inf,
                 `-Inf` = -Inf, list = list(1), complex = 1i)
  number <- c(common, list(zero = 0, negative = -1))
  count <- c(common, list(`non-integer` = 1.5, `beyond R's integers` = 2^31,
                          `far too large` = 1e300))
  series <- list(
    `character vector` = c("a", "b"), list = list(1, 2), `NULL` = NULL,
    empty = numeric(0), `NA` = c(1, NA, 3), `NaN` = c(1, NaN),
    `Inf` = c(1, Inf), `-Inf` = c(-Inf, 1), complex = complex(real = 1:4),
    logical = c(TRUE, FALSE), factor = factor(c("a", "b")),
    `matrix of the wrong shape` = matrix(1:6, 3),
    `multivariate ts` = ts(matrix(1:6, 3)),
    `ts without its tsp attribute` = structure(as.numeric(1:8),
                                               class = "ts"),
    `character ts` = ts(letters[1:8]),
    `too long for .C` = seq_len(2^31))
  transform <- list(
    `plain matrix` = raw, `transform without its grid` = stripped,
    `NULL` = NULL, `character vector` = c("a", "b"), number = 1,
    list = list(), `data frame` = data.frame(a = 1),
    `modulus of a transform` = Mod(w), `transposed transform` = t(w))
  coef <- list(
    `character matrix` = matrix("a", 64, 13), vector = as.vector(raw),
    `wrong number of columns` = raw[, 1:12], `no rows` = raw[0, ],
    `NA` = replace(raw, 5, NA), `NaN` = replace(raw, 7, NaN),
    `Inf` = replace(raw, 9, Inf), `-Inf` = replace(raw, 9, -Inf),
    `NULL` = NULL, list = list(raw), `logical matrix` = raw != 0,
    `data frame` = as.data.frame(Re(raw)))
  periods <- c(common[c("wrong type", "character vector", "empty", "NA",
                        "NaN", "Inf", "-Inf", "list", "complex")],
               list(`wrong length` = 8, `three values` = c(2, 4, 8),
                    zero = c(0, 8), negative = c(-4, 8),
                    reversed = c(16, 8), `outside the grid` = c(1e5, 1e6)))
  mask <- list(`wrong type` = TRUE, numeric = matrix(1, 64, 13),
               `wrong shape` = matrix(TRUE, 64, 12),
               `NA` = matrix(NA, 64, 13), `character` = matrix("a", 64, 13),
               vector = rep(TRUE, 64 * 13), list = list(TRUE))

  grid <- list(dt = 1, smin = 2, octaves = 3, voices = 4)
  rows <- list()
  add <- function(fun_name, base, arg, values, omit = character(0)) {
    for (kind in setdiff(names(values), omit)) {
      args <- base
      args[arg] <- list(values[[kind]])
      rows[[length(rows) + 1L]] <<- list(
        fun = fun_name, arg = arg, kind = kind, args = args)
    }
  }

  # The grid and wavelet of cwt_morlet and cwt_many: octaves 0 and power 0
  # are valid, voices 0 is not; power runs from -3 to 3.
  add_grid <- function(fun_name, base) {
    for (a in c("dt", "smin", "omega0")) add(fun_name, base, a, number)
    # (octaves = NULL asks for the default.)
    add(fun_name, base, "octaves", c(count, list(negative = -1)),
        omit = "NULL")
    add(fun_name, base, "voices", c(count, list(zero = 0, negative = -2)))
    add(fun_name, base, "power", c(count, list(`too large` = 4,
                                               `too small` = -4)))
  }

  base <- list(x = x, octaves = 3, voices = 4)
  add("cwt_morlet", base, "x", series)
  add_grid("cwt_morlet", base)
  rows[[length(rows) + 1L]] <- list(
    fun = "cwt_morlet", arg = "dt", kind = "not the ts's own",
    args = list(x = ts(x, frequency = 12), octaves = 3, voices = 4, dt = 1))
  rows[[length(rows) + 1L]] <- list(
    fun = "cwt_morlet", arg = "octaves", kind = "J beyond R's column count",
    args = list(x = x, octaves = 4e7, voices = 60))
  # A grid whose largest scale, smin * 2^octaves, is beyond the doubles.
  beyond <- list(`largest scale not finite` = 1100)
  add("cwt_morlet", base, "octaves", beyond)
  # Series that as.ts() can only convert by filling gaps or losing times.
  if (requireNamespace("zoo", quietly = TRUE)) {
    day <- as.Date("2020-01-01")
    add("cwt_morlet", base, "x", list(
      `zoo with a gap` = zoo::zoo(x, day + c(0:31, 33:64)),
      `irregular zoo` = zoo::zoo(x, cumsum(1 + (seq_along(x) %% 3)))))
  }
  if (requireNamespace("xts", quietly = TRUE)) {
    add("cwt_morlet", base, "x", list(
      `xts with a gap` = xts::xts(x, as.Date("2020-01-01") + c(0:31, 33:64))))
  }

  # cwt_many: the series of cwt_morlet but for the shapes that hold many,
  # and the two arguments of its own.
  columns <- c(series[setdiff(names(series), c(
                 "matrix of the wrong shape", "multivariate ts"))],
               list(`matrix with NA` = cbind(1:4, c(1, NA, 3, 4)),
                    `matrix without rows` = matrix(0, 0, 2),
                    `matrix without columns` = matrix(0, 5, 0),
                    `character matrix` = matrix("a", 4, 2),
                    `array of three dimensions` = array(0, c(4, 2, 2)),
                    `data frame with a text column` =
                      data.frame(a = 1:4, b = letters[1:4])))
  base <- list(x = cbind(x, x), octaves = 3, voices = 4)
  add("cwt_many", base, "x", columns)
  add_grid("cwt_many", base)
  add("cwt_many", base, "FUN", common[c("wrong type", "list", "NA")])
  add("cwt_many", base, "cl", c(common[c("wrong type", "list", "NA")],
                                list(`data frame` = data.frame(a = 1))))

  flag <- c(common[c("wrong type", "character vector", "empty", "NULL", "NA",
                      "list", "complex")], list(number = 1))
  base <- list(x = x, octaves = 3, voices = 4)
  add("cwt_morlet", base, "demean", flag)
  add("cwt_morlet", base, "detrend", flag)
  add("cwt_many", list(x = cbind(x, x), octaves = 3, voices = 4), "demean",
      flag)
  add("cwt_many", list(x = cbind(x, x), octaves = 3, voices = 4), "detrend",
      flag)

  # invmorlet, with the grid given explicitly.
  base <- c(list(coef = raw), grid)
  add("invmorlet", base, "coef", coef)
  for (a in c("dt", "smin", "omega0")) add("invmorlet", base, a, number)
  add("invmorlet", base, "octaves", c(count, list(negative = -1), beyond))
  add("invmorlet", base, "voices", c(count, list(zero = 0)))

  # reconstruct and the helpers that need a transform.
  for (f in c("reconstruct", "cone_of_influence", "coi_mask", "cwt_periods",
              "cwt_times", "scalogram")) {
    add(f, list(w = w), "w", transform)
  }
  add("reconstruct", list(w = w), "periods", periods)
  add("reconstruct", list(w = w), "mask", mask)
  add("reconstruct", list(w = w), "padding",
      c(common[setdiff(names(common), "NULL")], list(unknown = "none")))

  # The analyses of one transform.
  level <- c(common, list(zero = 0, one = 1, negative = -0.5, above = 1.5))
  lag1 <- c(common[setdiff(names(common), "NULL")],
            list(one = 1, `minus one` = -1, large = 3))
  for (f in c("significance", "global_spectrum")) {
    add(f, list(w = w), "w", transform)
    add(f, list(w = w), "level", level)
    add(f, list(w = w), "lag1", lag1)
  }
  add("significance", list(w = w), "method",
      list(`unknown` = "bootstrap", `two` = c("montecarlo", "chisq"),
           number = 1, `NULL` = NULL, `NA` = NA_character_))
  add("significance", list(w = w, method = "montecarlo"), "nsim",
      c(count, list(zero = 0)))
  add("global_spectrum", list(w = w), "outside_cone", flag)
  s <- significance(w)
  hand <- s
  hand$w <- Mod(w)
  shorter <- s
  shorter$relative <- s$relative[-1]
  tested <- c(transform[c("plain matrix", "NULL", "number", "list",
                          "data frame")],
              list(`its transform replaced` = hand,
                   `thresholds of another grid` = shorter))
  for (f in c("significance_ratio", "significance_mask")) {
    add(f, list(s = s), "s", tested)
  }
  base <- list(w = w, periods = c(4, 8))
  add("scale_average", base, "w", transform)
  add("scale_average", base, "periods", periods)
  add("scale_average", base, "level", level)
  add("scale_average", base, "lag1", lag1)
  add("lag1_coefficient", list(x = x), "x",
      c(series, list(`too short` = c(1, 2))))
  base <- list(lag1 = 0.5, periods = c(2, 10), dt = 1)
  add("red_noise_spectrum", base, "lag1", c(lag1, list(`NULL` = NULL)))
  add("red_noise_spectrum", base, "periods",
      c(common[setdiff(names(common), "wrong length")],
        list(zero = c(0, 2), negative = -3)))
  add("red_noise_spectrum", base, "dt", number)
  add("decorrelation_factor", list(omega0 = 6), "omega0", number)

  # The pictures.
  values <- list(`unknown` = "sqrt", number = 1, `NULL` = NULL,
                 `NA` = NA_character_, `two` = c("variance", "log"))
  signif_arg <- list(`wrong type` = "a", zero = 0, one = 1, `NA` = NA,
                     list = list(1), `levels` = c(0.9, 0.95),
                     `another transform's` = significance(
                       cwt_morlet(x, octaves = 2, voices = 4)))
  add("scalogram", list(w = w), "significance", signif_arg)
  add("scalogram", list(w = w), "values", values)
  add("scalogram", list(w = w), "key", flag)
  add("scalogram", list(w = w), "zlim",
      c(common[setdiff(names(common), c("NULL", "wrong length"))],
        list(reversed = c(2, 1), equal = c(1, 1), three = 1:3)))
  base <- list(x = x, w = w)
  add("wavelet_panels", base, "x", series)
  add("wavelet_panels", list(x = x[-1], w = w), "x",
      list(`another series` = x[-1]))
  add("wavelet_panels", base, "w", transform)
  add("wavelet_panels", base, "level", level[setdiff(names(level), "NULL")])
  add("wavelet_panels", base, "lag1", lag1)
  add("wavelet_panels", base, "values", values)

  # cross_wavelet and coherence: two series of one length and time base,
  # neither constant, the grid as for cwt_morlet, the test's level and
  # background, and for the coherence the surrogates and the progress bar.
  y <- cos(1:64)
  pair <- c(series, list(
    constant = rep(2, 64), `other length` = sin(1:65),
    `other time base` = ts(sin(1:64), start = 3, frequency = 4)))
  level <- c(common, list(zero = 0, one = 1, negative = -0.5, `above one` = 2))
  lag1 <- c(common[c("wrong type", "character vector", "NA", "NA_real_",
                     "NaN", "Inf", "-Inf", "list", "complex", "empty")],
            list(one = 1, `minus one` = -1, `three values` = c(0.1, 0.2, 0.3),
                 `above one` = 1.5))
  for (f in c("cross_wavelet", "coherence")) {
    base <- list(x = ts(sin(1:64), frequency = 4),
                 y = ts(y, frequency = 4), octaves = 3, voices = 4)
    if (f == "coherence") base$nsim <- 5
    add(f, base, "x", pair[setdiff(names(pair), "other time base")])
    add(f, base, "y", pair)
    for (a in c("dt", "smin", "omega0")) add(f, base, a, number)
    add(f, base, "octaves", c(count, list(negative = -1)), omit = "NULL")
    add(f, base, "voices", c(count, list(zero = 0)))
    add(f, base, "level", level)
    add(f, base, "lag1", lag1)
  }
  base <- list(x = x, y = y, octaves = 3, voices = 4, nsim = 5)
  add("coherence", base, "nsim", c(count, list(negative = -1)))
  add("coherence", base, "progress",
      c(common[c("wrong type", "NA", "NULL", "list", "empty")],
        list(number = 1, `two values` = c(TRUE, FALSE))))

  # partial_coherence and multiple_coherence: three series of one length
  # and time base, none constant, the grid, the test and the progress bar.
  lag1_three <- c(lag1[setdiff(names(lag1), "three values")],
                  list(`two values` = c(0.1, 0.2)))
  for (f in c("partial_coherence", "multiple_coherence")) {
    base <- list(y = ts(y, frequency = 4), x = ts(sin(1:64), frequency = 4),
                 z = ts(sin(1:64 / 3), frequency = 4), octaves = 3,
                 voices = 4, nsim = 5)
    add(f, base, "y", pair[setdiff(names(pair), "other time base")])
    add(f, base, "x", pair)
    add(f, base, "z", pair)
    for (a in c("dt", "smin", "omega0")) add(f, base, a, number)
    add(f, base, "octaves", c(count, list(negative = -1)), omit = "NULL")
    add(f, base, "voices", c(count, list(zero = 0)))
    add(f, base, "level", level)
    add(f, base, "lag1", lag1_three)
    add(f, base, "nsim", c(count, list(negative = -1)))
    add(f, base, "progress",
        c(common[c("wrong type", "NA", "NULL", "list", "empty")],
          list(number = 1, `two values` = c(TRUE, FALSE))))
  }

  # phase_difference: a coherence, or two series for one; a band within
  # the grid; the flag and the band's level.
  wc <- coherence(x, y, octaves = 3, voices = 4, nsim = 0)
  base <- list(x = ts(sin(1:64), frequency = 4), y = ts(y, frequency = 4),
               periods = c(1, 2), octaves = 3, voices = 4, nsim = 0)
  add("phase_difference", base, "x", pair[setdiff(names(pair), "other time base")])
  add("phase_difference", base, "y", pair)
  base <- list(x = wc, periods = c(4, 8))
  add("phase_difference", base, "y", list(series = y))
  add("phase_difference", base, "periods",
      c(common, list(`one period` = 4, reversed = c(8, 4),
                     `outside the grid` = c(100, 200), negative = c(-1, 4))),
      omit = "wrong length")
  add("phase_difference", base, "significant_only",
      c(common[c("wrong type", "NA", "NULL", "list", "empty")],
        list(number = 1, `two values` = c(TRUE, FALSE))))
  add("phase_difference", base, "level", level)

  # morlet_scales.
  base <- list(smin = 2, octaves = 3, voices = 4)
  add("morlet_scales", base, "smin", number)
  add("morlet_scales", base, "octaves", c(count, list(negative = -1), beyond))
  add("morlet_scales", base, "voices", c(count, list(zero = 0)))
  # Grids of more scales than any transform can hold, refused before the
  # scales are made (2e9 of them would be 16 GB).
  add("morlet_scales", list(smin = 2, octaves = 1), "voices",
      list(`more scales than a grid holds` = 2e9))
  add("morlet_scales", list(smin = 2, voices = 100), "octaves",
      list(`more scales than a grid holds` = 2^20))
  add("cwt_morlet", list(x = x, voices = 2e9), "voices",
      list(`more scales than a grid holds` = 2e9))
  rows
}
