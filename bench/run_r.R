# The timed calls of the job written in base R with fft and mvfft, as its
# user would write it: vectorised over the bins, blocks of eight scales.
# Same inputs and report line as the C++ runners.
args <- commandArgs(trailingOnly = TRUE)
op <- args[1]; n <- as.integer(args[2]); octaves <- as.integer(args[3])
voices <- as.integer(args[4]); out <- args[5]
dt <- 1; smin <- 2; omega0 <- 6; block <- 8L
J <- octaves * voices + 1L
nfft <- 2; while (nfft < n) nfft <- nfft * 2
status_kb <- function(key) {
  l <- grep(paste0("^", key), readLines("/proc/self/status"), value = TRUE)
  as.numeric(strsplit(trimws(sub(key, "", l)), " +")[[1]][1])
}
reset_peak <- function() try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
# Calls body BENCH_CALLS times (default 1): the one call's seconds, or with
# several the median of those after the first; the extra peak bytes beyond
# what was resident before the first; body's result.
measure <- function(body) {
  calls <- max(1L, as.integer(Sys.getenv("BENCH_CALLS", "1")))
  gc()
  reset_peak(); rss <- status_kb("VmRSS:")
  seconds <- numeric(calls)
  for (i in seq_len(calls)) {
    t0 <- Sys.time()  # microseconds; proc.time() counts whole milliseconds
    result <- body()
    seconds[i] <- as.numeric(Sys.time() - t0, units = "secs")
  }
  if (calls > 1) seconds <- seconds[-1]
  list(seconds = median(seconds), extra = (status_kb("VmHWM:") - rss) * 1024,
       rss = rss * 1024, result = result)
}
scales <- exp(log(2) * ((seq_len(J) - 1) / voices)) * smin
k <- 0:(nfft - 1)
omega <- ifelse(k < nfft / 2, 2 * pi * k, -2 * pi * (nfft - k)) / (dt * nfft)
cc <- omega0 / (2 * pi)
psi <- function(arg) ifelse(arg > 0, pi^-0.25 * exp(-(arg - omega0)^2 / 2), 0)
t <- 0:(n - 1)
if (op == "invmorlet") {
  # Time-major flat arrays are a J x n matrix in R's column-major order.
  jj <- 0:(J - 1)
  coef <- complex(real = cos(outer(0.7 * jj, 0.01 * t, "+")),
                  imaginary = sin(outer(-0.3 * jj, 0.013 * t, "+")))
  dim(coef) <- c(J, n)
  m <- measure(function() {
    total <- complex(nfft)
    f0 <- sqrt(2 * pi / dt) / nfft
    for (j0 in seq(1, J, by = block)) {
      js <- j0:min(J, j0 + block - 1L)
      z <- mvfft(rbind(t(coef[js, , drop = FALSE]),
                       matrix(0, nfft - n, length(js))))
      w <- psi(outer(omega * cc, scales[js])) *
        rep(f0 / sqrt(scales[js]), each = nfft)
      total <- total + rowSums(w * z)
    }
    fft(total, inverse = TRUE)[seq_len(n)]
  })
} else {
  x <- sin(2 * pi * t / 37.3) + 0.5 * sin(2 * pi * t / 301.7) + 0.25 * cos(2 * pi * t / 7.1)
  m <- measure(function() {
    spectrum <- fft(c(x, numeric(nfft - n)))
    coef <- matrix(0i, J, n)
    for (j0 in seq(1, J, by = block)) {
      js <- j0:min(J, j0 + block - 1L)
      f <- sqrt(cc * scales[js] * 2 * pi / dt) / nfft
      p <- psi(outer(omega * cc, scales[js])) * rep(f, each = nfft) * spectrum
      coef[js, ] <- t(mvfft(p, inverse = TRUE)[seq_len(n), , drop = FALSE])
    }
    as.vector(coef)
  })
}
result <- m$result
cat(sprintf("R %s %d %d %.9f %.0f %.0f\n", op, n, J, m$seconds, m$extra, m$rss))
stride <- max(1, bitwShiftR(length(result), 21))
idx <- seq(1, length(result), by = stride)
v <- as.vector(rbind(Re(result[idx]), Im(result[idx])))
writeBin(v, out, size = 8, endian = "little")
