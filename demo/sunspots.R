# The solar cycle in R's monthly sunspot numbers (datasets::sunspot.month):
# the wavelet transform (of the departures from the mean, which
# cwt_morlet() removes), its power against a red-noise background with the
# 95% contour, the global spectrum with its 95% curve, and the band of
# periods 8 to 16 years rebuilt and drawn over the series.
library(talvo)

# The folder of the pictures (the script's argument, else the working
# directory's out/), picture(), which writes one there, and timed().
source(system.file("scripts", "demo-pictures.R", package = "talvo"))

x <- datasets::sunspot.month

forward <- timed(cwt_morlet(x))
w <- forward$value
tested <- timed(significance(w, level = 0.95))
sig <- tested$value
gs <- global_spectrum(w, level = 0.95, outside_cone = TRUE)

pictures <- c(
  picture("sunspots-scalogram.png", 1200, 700, function() scalogram(
    w, significance = sig,
    main = "Monthly sunspot numbers: wavelet power, 95% contour against red noise")),
  picture("sunspots-panels.png", 1200, 800, function() wavelet_panels(
    x, w, level = 0.95,
    main = "Monthly sunspot numbers, their wavelet power and global spectrum")))

band <- timed(reconstruct(w, periods = c(8, 16)))
cycle <- band$value + mean(x)

pictures <- c(pictures, picture("sunspots-cycle.png", 1200, 500, function() {
  plot(x, col = "grey60", ylim = range(x, cycle), xlab = "year",
       ylab = "sunspot number",
       main = "Monthly sunspot numbers and their 8 to 16 year band")
  lines(cycle, col = "firebrick", lwd = 2)
  legend("topleft", c("monthly numbers", "band of periods 8-16 years"),
         col = c("grey60", "firebrick"), lwd = c(1, 2), bty = "n")
}))

# The run of scales above the 95% curve that holds the strongest peak.
above <- !is.na(gs$power) & gs$power > gs$threshold
peak <- which.max(gs$power)
run <- peak
while (min(run) > 1 && above[min(run) - 1]) run <- c(min(run) - 1, run)
while (max(run) < nrow(gs) && above[max(run) + 1]) run <- c(run, max(run) + 1)
dominant <- gs$period[peak]
nfft <- 2^ceiling(log2(length(x)))
cat(sprintf("series:          %d months, %d to %d, mean %.1f removed\n", length(x),
            floor(start(x)[1]), floor(end(x)[1]), mean(x)))
cat(sprintf("transform:       %d time points x %d scales (periods %.2f to %.1f years), FFT length %d\n",
            nrow(w), ncol(w), min(cwt_periods(w)), max(cwt_periods(w)), nfft))
cat(sprintf("red noise:       lag-1 autocorrelation %.3f; outside the cone %.1f%% of the coefficients above the 95%% level (noise alone: 5%%)\n",
            sig$lag1, 100 * mean(significance_mask(sig)[coi_mask(w)])))
cat(sprintf("global spectrum: peak at %.1f years, above its 95%% level from %.1f to %.1f years%s\n",
            dominant, gs$period[min(run)], gs$period[max(run)],
            if (above[peak]) "" else " (not significant)"))
cat(sprintf("band 8-16 years: %.1f%% of the variance\n",
            100 * var(band$value) / var(x)))
cat(sprintf("time:            forward %.3f s, significance %.3f s, band reconstruction %.3f s\n",
            forward$seconds, tested$seconds, band$seconds))
cat(sprintf("pictures:        %s\n", pictures[1]),
    sprintf("                 %s\n", pictures[-1]), sep = "")
