# The red-noise background of a series, shared by the analyses of one
# series and of two.

# The lag-1 autocorrelation of x about its mean,
# sum (x_t - m)(x_(t+1) - m) / sum (x_t - m)^2: the AR(1) coefficient of
# the background (Torrence & Compo 1998, section 4a). Always inside (-1, 1).
lag1_coefficient <- function(x) {
  d <- as.double(x) - mean(x)
  n <- length(d)
  if (n < 2L) return(0)
  sum(d[-1] * d[-n]) / sum(d^2)
}

# The AR(1) spectrum of unit variance at the Fourier period `period`,
# relative to white noise: Torrence & Compo (1998) eq. 16 with
# 2 pi k / N = 2 pi dt / period,
# P = (1 - alpha^2) / (1 + alpha^2 - 2 alpha cos(2 pi dt / period)).
red_noise_spectrum <- function(alpha, period, dt) {
  (1 - alpha^2) / (1 + alpha^2 - 2 * alpha * cos(2 * pi * dt / period))
}
