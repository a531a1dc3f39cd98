# The solar cycle in R's monthly sunspot numbers (datasets::sunspot.month):
# the wavelet transform, its scalogram, and the band of periods 8 to 16
# years rebuilt and drawn over the series. The pictures go to the folder
# in TALVO_DEMO_OUT, or to a temporary one.
library(talvo)

out <- Sys.getenv("TALVO_DEMO_OUT", file.path(tempdir(), "talvo-demo"))
dir.create(out, showWarnings = FALSE, recursive = TRUE)

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- expr
  list(value = value, seconds = proc.time()[["elapsed"]] - start)
}

x <- datasets::sunspot.month
# The transform sees the departures from the mean: the mean itself is no
# oscillation, and against the zero padding it would make a step at each end.
anomaly <- x - mean(x)

forward <- timed(cwt_morlet(anomaly))
w <- forward$value

png(file.path(out, "sunspots-scalogram.png"), width = 1200, height = 700)
scalogram(w, main = "Monthly sunspot numbers: wavelet power",
          xlab = "year", ylab = "period (years)")
invisible(dev.off())

band <- timed(reconstruct(w, periods = c(8, 16)))
cycle <- band$value + mean(x)

png(file.path(out, "sunspots-cycle.png"), width = 1200, height = 500)
plot(x, col = "grey60", ylim = range(x, cycle), xlab = "year", ylab = "sunspot number",
     main = "Monthly sunspot numbers and their 8 to 16 year band")
lines(cycle, col = "firebrick", lwd = 2)
legend("topleft", c("monthly numbers", "band of periods 8-16 years"),
       col = c("grey60", "firebrick"), lwd = c(1, 2), bty = "n")
invisible(dev.off())

# The global spectrum: mean power over time, outside the cone of influence.
power <- Mod(unclass(w))^2
power[!coi_mask(w)] <- NA
spectrum <- colMeans(power, na.rm = TRUE)
dominant <- cwt_periods(w)[which.max(spectrum)]

nfft <- 2^ceiling(log2(length(x)))
cat(sprintf("series:          %d months, %d to %d\n", length(x),
            floor(start(x)[1]), floor(end(x)[1])))
cat(sprintf("transform:       %d time points x %d scales (periods %.2f to %.1f years), FFT length %d\n",
            nrow(w), ncol(w), min(cwt_periods(w)), max(cwt_periods(w)), nfft))
cat(sprintf("dominant period: %.1f years\n", dominant))
cat(sprintf("band 8-16 years: %.1f%% of the variance\n",
            100 * var(band$value) / var(anomaly)))
cat(sprintf("time:            forward %.3f s, band reconstruction %.3f s\n",
            forward$seconds, band$seconds))
cat("pictures:        ", file.path(out, "sunspots-scalogram.png"), "\n",
    "                 ", file.path(out, "sunspots-cycle.png"), "\n", sep = "")
