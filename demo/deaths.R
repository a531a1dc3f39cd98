# Monthly deaths from lung disease in the UK, 1974-1979, men and women
# (datasets::mdeaths, datasets::fdeaths): both follow the winter, so at the
# period of a year they should be coherent and in phase. The cross-wavelet
# power and the coherence with its 95% Monte-Carlo level, as pictures and
# as numbers. The pictures go to the folder in TALVO_DEMO_OUT, or to a
# temporary one.
library(talvo)

out <- Sys.getenv("TALVO_DEMO_OUT", file.path(tempdir(), "talvo-demo"))
dir.create(out, showWarnings = FALSE, recursive = TRUE)

male <- datasets::mdeaths
female <- datasets::fdeaths
set.seed(1974)
started <- proc.time()[["elapsed"]]
wc <- coherence(male, female, voices = 12, nsim = 1000)
seconds <- proc.time()[["elapsed"]] - started
xw <- cross_wavelet(male, female, voices = 12)

png(file.path(out, "deaths-coherence.png"), width = 1100, height = 650)
plot(wc, main = "Coherence of male and female deaths from lung disease (UK)",
     xlab = "year", ylab = "period (years)")
invisible(dev.off())
png(file.path(out, "deaths-cross.png"), width = 1100, height = 650)
plot(xw, main = "Cross-wavelet power of male and female deaths from lung disease (UK)",
     xlab = "year", ylab = "period (years)")
invisible(dev.off())

s <- summary(wc)
year <- which.min(abs(s$period - 1))
sx <- summary(xw)
cat(sprintf("series:        %d months, %d to %d\n", length(male),
            start(male)[1], end(male)[1]))
cat(sprintf("grid:          periods %.2f to %.2f years, %d scales\n",
            min(wc$period), max(wc$period), length(wc$period)))
cat(sprintf("at %.2f years: coherence %.2f (95%% level %.2f from %d surrogate pairs, %.2f s), %.0f%% significant outside the cone\n",
            s$period[year], s$coherence[year], s$threshold[year], wc$sim,
            seconds, 100 * s$significant[year]))
cat(sprintf("               phase %.2f rad: the men's deaths lead the women's by %.1f days\n",
            s$phase[year], 365.25 * s$lead[year]))
cat(sprintf("               cross-wavelet power %.0f%% significant against AR(1) backgrounds (lag-1 %.2f, %.2f)\n",
            100 * sx$significant[year], xw$lag1[1], xw$lag1[2]))
cat("pictures:      ", file.path(out, "deaths-coherence.png"), "\n",
    "               ", file.path(out, "deaths-cross.png"), "\n", sep = "")
