# Monthly deaths from lung disease in the UK, 1974-1979, men and women
# (datasets::mdeaths, datasets::fdeaths): both follow the winter, so at the
# period of a year they should be coherent and in phase. The cross-wavelet
# power and the coherence with its 95% Monte-Carlo level, as pictures and
# as numbers.
library(talvo)

# The folder of the pictures (the script's argument, else the working
# directory's out/) and picture(), which writes one there.
source(system.file("scripts", "demo-pictures.R", package = "talvo"))

male <- datasets::mdeaths
female <- datasets::fdeaths
set.seed(1974)
started <- proc.time()[["elapsed"]]
wc <- coherence(male, female, voices = 12, nsim = 1000)
seconds <- proc.time()[["elapsed"]] - started
xw <- cross_wavelet(male, female, voices = 12)

pictures <- c(
  picture("deaths-coherence.png", 1100, 650, function() plot(
    wc, main = "Coherence of male and female deaths from lung disease (UK)")),
  picture("deaths-cross.png", 1100, 650, function() plot(
    xw, main = "Cross-wavelet power of male and female deaths from lung disease (UK)")))

s <- summary(wc)
year <- which.min(abs(s$period - 1))
outside <- xw$outside_cone[, year]
cat(sprintf("series:        %d months, %d to %d\n", length(male),
            start(male)[1], end(male)[1]))
cat(sprintf("grid:          periods %.2f to %.2f years, %d scales\n",
            min(wc$period), max(wc$period), length(wc$period)))
cat(sprintf("at %.2f years: coherence %.3f averaged over time outside the cone (95%% level of that average %.3f from %d surrogate pairs, %.2f s): %s\n",
            s$period[year], s$coherence[year], s$threshold[year], wc$nsim,
            seconds, if (isTRUE(s$significant[year])) "significant" else "not significant"))
cat(sprintf("               phase %.3f rad: the men's deaths lead the women's by %.1f days\n",
            s$phase[year], 365.25 * s$lead[year]))
cat(sprintf("               cross-wavelet power above its pointwise 95%% level at %.0f%% of the times outside the cone (AR(1) backgrounds, lag-1 %.2f, %.2f)\n",
            100 * mean(xw$mask[outside, year]), xw$lag1[1], xw$lag1[2]))
cat(sprintf("pictures:      %s\n", pictures[1]),
    sprintf("               %s\n", pictures[-1]), sep = "")
