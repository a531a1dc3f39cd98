# Time per call against the series' length, from the medians that
# `bench/compare --tsv FILE` wrote: one line per implementation of the
# forward transform (cwtmorlet) on one grid, log-log, with the date and the
# processor of the run written on the plot; and, on the standard output,
# the README's table of the same run (both transforms on that grid).
#
#   Rscript bench/plot_times.R TSV PNG [J]     (J: 97 by default)
#
# Base graphics only (the bench machine has R, not matplotlib).
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2) stop("usage: Rscript bench/plot_times.R TSV PNG [J]")
tsv <- args[1]
png_path <- args[2]
grid <- if (length(args) >= 3) as.integer(args[3]) else 97L

head_lines <- grep("^#", readLines(tsv), value = TRUE)
field <- function(name) {
  line <- grep(paste0("^# ", name, ": "), head_lines, value = TRUE)
  if (length(line)) sub(paste0("^# ", name, ": "), "", line[1]) else "unknown"
}
date <- field("date")
machine <- field("machine")
timing <- field("timing")
d <- utils::read.delim(tsv, comment.char = "#", stringsAsFactors = FALSE)
d <- d[d$J == grid, ]
if (!nrow(d)) stop("no measurement on ", grid, " scales in ", tsv)
octaves <- c(`13` = 3, `97` = 8)[as.character(grid)]

# The lines: what each implementation is, in the order of the legend.
impls <- data.frame(
  key = c("talvo", "fftw", "fcwt", "scipy"),
  label = c("talvo (double precision)",
            "FFTW 3: the same algorithm on FFTW's plans",
            "fCWT (single precision, 8 bytes a coefficient)",
            "scipy.fft, vectorised"),
  col = c("#1b4f9c", "#333333", "#c0392b", "#e69f00"),
  pch = c(19, 15, 17, 18), lty = c(1, 2, 1, 1), stringsAsFactors = FALSE)
fwd <- d[d$job == "cwtmorlet", ]
impls <- impls[impls$key %in% fwd$implementation, ]

grDevices::png(png_path, width = 900, height = 560, res = 96, pointsize = 11,
               type = "cairo")
graphics::par(mar = c(6.5, 5, 4, 1.5))
xr <- range(fwd$n)
yr <- range(fwd$ms[fwd$implementation %in% impls$key])
graphics::plot(NA, xlim = xr, ylim = yr, log = "xy", axes = FALSE,
               xlab = "series length n (points)", ylab = "time per call (ms)",
               main = sprintf("Forward transform on %d scales (%s octaves x 12 voices), one thread",
                              grid, if (is.na(octaves)) "?" else octaves))
decades <- 10^(floor(log10(xr[1])):ceiling(log10(xr[2])))
graphics::axis(1, at = decades, labels = parse(text = paste0("10^", log10(decades))))
graphics::axis(1, at = sort(unique(fwd$n)), labels = FALSE, tcl = -0.25)
ticks <- 10^(floor(log10(yr[1])):ceiling(log10(yr[2])))
graphics::axis(2, at = ticks, labels = format(ticks, scientific = FALSE,
                                              drop0trailing = TRUE), las = 1)
graphics::abline(h = ticks, v = decades, col = "grey90")
graphics::box()
for (k in seq_len(nrow(impls))) {
  p <- fwd[fwd$implementation == impls$key[k], ]
  p <- p[order(p$n), ]
  graphics::lines(p$n, p$ms, col = impls$col[k], lty = impls$lty[k], lwd = 2)
  graphics::points(p$n, p$ms, col = impls$col[k], pch = impls$pch[k])
}
graphics::legend("topleft", impls$label, col = impls$col, lty = impls$lty,
                 pch = impls$pch, lwd = 2, bty = "n", inset = 0.02)
graphics::mtext(sprintf("measured %s on %s", date, machine),
                side = 1, line = 4, cex = 0.85, col = "grey20")
graphics::mtext(timing, side = 1, line = 5, cex = 0.85, col = "grey20")
invisible(grDevices::dev.off())
message("drew ", png_path)

# The table: both transforms on this grid, time in ms and the ratios.
wide <- function(job) {
  s <- d[d$job == job, ]
  ns <- sort(unique(s$n))
  get <- function(key) vapply(ns, function(n) {
    v <- s$ms[s$implementation == key & s$n == n]
    if (length(v)) v else NA_real_
  }, 0)
  data.frame(job = job, n = ns, talvo = get("talvo"), fftw = get("fftw"),
             fcwt = get("fcwt"), scipy = get("scipy"),
             scipy_sum = get("scipy-sum"))
}
tab <- rbind(wide("cwtmorlet"), wide("invmorlet"))
# Three significant digits, or whole milliseconds from 100 on.
num <- function(v) vapply(v, function(x) {
  if (is.na(x)) "-" else sprintf(if (x >= 100) "%.0f" else if (x >= 10) "%.1f"
                                 else if (x >= 1) "%.2f" else "%.3f", x)
}, "")
ratio <- function(v) ifelse(is.na(v), "-", sprintf("%.2f", v))
cat(sprintf("Measured %s on %s, %d scales; %s. Time per call in ms.\n\n",
            date, machine, grid, timing))
cat("| job | n | talvo | FFTW | fCWT | scipy | talvo/FFTW | scipy/talvo | per byte of fCWT |\n")
cat("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n")
for (i in seq_len(nrow(tab))) {
  r <- tab[i, ]
  # For the inverse scipy's faster form (one inverse FFT per scale, or the
  # sum in the frequency domain); the forward has one form, as plotted.
  scipy <- if (r$job == "invmorlet") min(r$scipy, r$scipy_sum, na.rm = TRUE)
           else r$scipy
  cat(sprintf("| `%s` | %d | %s | %s | %s | %s | %s | %s | %s |\n", r$job, r$n,
              num(r$talvo), num(r$fftw), num(r$fcwt), num(scipy),
              ratio(r$talvo / r$fftw), sprintf("%.1f", scipy / r$talvo),
              ratio((r$talvo / 16) / (r$fcwt / 8))))
}
