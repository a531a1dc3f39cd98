# significance() and the scalogram with its contour on a long transform:
# time and the rise of the peak resident memory over what was resident
# with the transform made, as a fraction of the transform's size. Each
# step's peak is reset through /proc/self/clear_refs first (Linux).
#   R_LIBS=build/Rlib Rscript bench/significance.R [n]
library(talvo)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.numeric(args[1]) else 1e6

kb <- function(field) {
  line <- grep(field, readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(field, "", line)), " +")[[1]][1])
}
measure <- function(label, f) {
  gc()
  writeLines("5", "/proc/self/clear_refs")
  before <- kb("VmRSS:")
  started <- proc.time()[["elapsed"]]
  value <- f()
  seconds <- proc.time()[["elapsed"]] - started
  rise <- (kb("VmHWM:") - before) * 1024
  cat(sprintf("%-40s %8.3f s   peak +%6.3f x the transform (%7.1f MB)\n",
              label, seconds, rise / size, rise / 1e6))
  invisible(value)
}

set.seed(1)
x <- as.numeric(arima.sim(list(ar = 0.7), n))
w <- cwt_morlet(x)
size <- as.numeric(utils::object.size(w))
cat(sprintf("transform: %.0f points x %d scales, %.2f GB\n", n, ncol(w),
            size / 1e9))
s <- measure("significance(w)", function() significance(w))
measure("significance(w, level = 0.99)", function() significance(w, level = 0.99))
grDevices::png(tempfile(fileext = ".png"), width = 1200, height = 700)
measure("scalogram(w, significance = 0.95)",
        function() scalogram(w, significance = 0.95))
measure("scalogram(w, significance = s)",
        function() scalogram(w, significance = s))
invisible(grDevices::dev.off())
measure("plot(s)", function() {
  grDevices::png(tempfile(fileext = ".png"), width = 1200, height = 700)
  plot(s)
  grDevices::dev.off()
})
