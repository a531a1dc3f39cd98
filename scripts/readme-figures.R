# The README's pictures, drawn by the package's own plotting functions on
# R's own data: `make figures` (R_LIBS=build/Rlib Rscript
# scripts/readme-figures.R [DIR], DIR man/figures by default). Each is a
# PNG of 900 pixels across at 96 dpi, small enough to ship with the
# package (R CMD build keeps man/figures, where pkgdown finds them too).
library(talvo)

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else file.path("man", "figures")
dir.create(out, showWarnings = FALSE, recursive = TRUE)

figure <- function(name, height, draw, width = 900) {
  path <- file.path(out, name)
  grDevices::png(path, width = width, height = height, res = 96,
                 pointsize = 11, type = "cairo")
  draw()
  invisible(grDevices::dev.off())
  cat(sprintf("%s (%.0f KB)\n", path, file.size(path) / 1024))
}

# A first analysis: the monthly sunspot numbers' scalogram with its 95%
# contour against red noise.
x <- datasets::sunspot.month
w <- cwt_morlet(x)
s <- significance(w)
figure("sunspots-scalogram.png", 480, function() scalogram(
  w, significance = s,
  main = "Monthly sunspot numbers: wavelet power and its 95% contour"))

# One series: the band of periods 8 to 16 years rebuilt from the
# coefficients alone and drawn over the monthly numbers.
cycle <- reconstruct(w, periods = c(8, 16)) + mean(x)
figure("sunspots-band.png", 400, function() {
  plot(x, col = "grey60", ylim = range(x, cycle), xlab = "year",
       ylab = "sunspot number", las = 1,
       main = "Monthly sunspot numbers and their 8 to 16 year band, rebuilt")
  lines(cycle, col = "firebrick", lwd = 2)
  legend("topleft", c("monthly numbers", "band of periods 8-16 years"),
         col = c("grey60", "firebrick"), lwd = c(1, 2), bty = "n")
})

# Two series: the coherence of the men's and the women's deaths from lung
# disease, with its 95% Monte-Carlo level and the phase arrows.
set.seed(1974)
wc <- coherence(datasets::mdeaths, datasets::fdeaths, nsim = 1000)
figure("deaths-coherence.png", 480, function() plot(
  wc, main = "Coherence of male and female deaths from lung disease (UK)"))

# Three series: front-seat casualties against rear-seat ones, the distance
# driven taken out (the partial coherence).
S <- datasets::Seatbelts
set.seed(1983)
pc <- partial_coherence(S[, "front"], S[, "rear"], S[, "kms"], nsim = 300)
figure("seatbelts-partial.png", 480, function() plot(
  pc, main = "Front- and rear-seat casualties (UK), distance driven taken out"))
