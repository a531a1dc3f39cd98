# Series with gaps and uneven sampling: R's monthly sunspot numbers
# (datasets::sunspot.month) thinned to a random 30% of their months, with
# the twenty years 1900-1919 cut out, analysed at their own times by the
# weighted wavelet Z-transform (wwz()) and tested against red noise on
# those times, beside the full record's scalogram from cwt_morlet().
library(talvo)

# The folder of the pictures (the script's argument, else the working
# directory's out/), picture(), which writes one there, and timed().
source(system.file("scripts", "demo-pictures.R", package = "talvo"))

x <- datasets::sunspot.month
years <- as.numeric(time(x))
set.seed(2027)
keep <- sort(sample(length(x), round(0.3 * length(x))))
keep <- keep[!(years[keep] >= 1900 & years[keep] < 1920)]

# The months left out become NA: wwz() takes the ts as it is.
thinned <- x
is.na(thinned) <- -keep
made <- timed(wwz(thinned))
tested <- timed(significance(made$value, nsim = 300, progress = FALSE))
z <- tested$value
w <- cwt_morlet(x)
full <- significance(w)

pictures <- picture("uneven-sunspots.png", 1400, 600, function() {
  old <- par(mfrow = c(1, 2))
  on.exit(par(old))
  scalogram(w, significance = full, key = FALSE,
            main = sprintf("All %d months: cwt_morlet()", length(x)))
  plot(z, key = FALSE,
       main = sprintf("%d random months, 1900-1919 cut out: wwz()", length(keep)))
})

j <- which.min(abs(z$period - 10.7))
cat(sprintf("points:        %d of %d months (30%% at random, 1900-1919 cut out)\n",
            length(keep), length(x)))
cat(sprintf("transform:     %d shifts x %d periods (%.2f to %.1f years) in %.2f s\n",
            length(z$time), length(z$period), min(z$period), max(z$period),
            made$seconds))
cat(sprintf("red noise:     persistence %.2f years, %d surrogates in %.2f s; outside the cone %.1f%% of the coefficients above the 95%% level\n",
            z$test$persistence, z$test$nsim, tested$seconds,
            100 * mean(z$test$significant[z$outside_cone])))
cat(sprintf("solar cycle:   at %.1f years, %.0f%% of the shifts outside the cone above the level\n",
            z$period[j], 100 * mean(z$test$significant[z$outside_cone[, j], j])))
cat(sprintf("pictures:      %s\n", paste(pictures, collapse = ", ")))
