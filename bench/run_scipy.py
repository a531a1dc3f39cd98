"""The timed calls of the job written with numpy and scipy.fft, as their
user would write it: vectorised over the bins, blocks of eight scales,
scipy.fft single-threaded. Same inputs and report line as the C++ runners.

The inverse comes in two forms: "scipy" follows the formula as written,
rec = sum_s s^(-1/2) T_s[column s], one inverse FFT per scale; "scipy-sum"
(argument --sum) sums the products in the frequency domain and takes one
inverse FFT, the lever talvo and the FFTW reference use."""
import os
import statistics
import sys
import time

import numpy as np
import scipy.fft

TWO_PI = 6.283185307179586
BLOCK = 8


def status_kb(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1])
    return -1


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def measure(body):
    """Calls body BENCH_CALLS times (default 1): the one call's seconds, or
    with several the median of those after the first; the extra peak bytes
    beyond what was resident before the first; body's result."""
    reset_peak()
    rss = status_kb("VmRSS:")
    seconds = []
    for _ in range(max(1, int(os.environ.get("BENCH_CALLS", "1")))):
        t0 = time.perf_counter()
        result = body()
        seconds.append(time.perf_counter() - t0)
    if len(seconds) > 1:
        seconds = seconds[1:]
    peak = status_kb("VmHWM:")
    return statistics.median(seconds), (peak - rss) * 1024, rss * 1024, result


def psi(arg, omega0):
    return np.where(arg > 0, np.pi ** -0.25 * np.exp(-((arg - omega0) ** 2) / 2), 0.0)


def main():
    op, n, octaves, voices, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    summed = "--sum" in sys.argv[6:]
    name = "scipy-sum" if summed else "scipy"
    dt, smin, omega0 = 1.0, 2.0, 6.0
    J = octaves * voices + 1
    nfft = 2
    while nfft < n:
        nfft *= 2
    scales = np.exp(np.log(2.0) * (np.arange(J) / voices)) * smin
    k = np.arange(nfft)
    omega = np.where(k < nfft // 2, TWO_PI * k, -TWO_PI * (nfft - k)) / (dt * nfft)
    c = omega0 / TWO_PI
    t = np.arange(n)
    if op == "invmorlet":
        tt, jj = np.meshgrid(t, np.arange(J), indexing="ij")
        coef = np.cos(0.01 * tt + 0.7 * jj) + 1j * np.sin(0.013 * tt - 0.3 * jj)
        del tt, jj

        def body():
            f0 = np.sqrt(TWO_PI / dt) / nfft
            if summed:
                total = np.zeros(nfft, complex)
                for j0 in range(0, J, BLOCK):
                    s = scales[j0:j0 + BLOCK]
                    z = scipy.fft.fft(coef[:, j0:j0 + BLOCK], n=nfft, axis=0, workers=1)
                    weights = psi(np.outer(omega * c, s), omega0) * (f0 / np.sqrt(s))
                    total += (weights * z).sum(axis=1)
                rec = scipy.fft.ifft(total, norm="forward", workers=1)[:n]
            else:
                rec = np.zeros(n, complex)
                for j0 in range(0, J, BLOCK):
                    s = scales[j0:j0 + BLOCK]
                    z = scipy.fft.fft(coef[:, j0:j0 + BLOCK], n=nfft, axis=0, workers=1)
                    weights = psi(np.outer(omega * c, s), omega0) * f0
                    back = scipy.fft.ifft(weights * z, norm="forward", axis=0, workers=1)[:n]
                    rec += back @ (1 / np.sqrt(s))
            return rec

        seconds, extra, rss, result = measure(body)
    else:
        x = (np.sin(TWO_PI * t / 37.3) + 0.5 * np.sin(TWO_PI * t / 301.7)
             + 0.25 * np.cos(TWO_PI * t / 7.1))

        def body():
            spectrum = scipy.fft.fft(x, n=nfft, workers=1)
            coef = np.empty((n, J), complex)
            for j0 in range(0, J, BLOCK):
                s = scales[j0:j0 + BLOCK]
                f = np.sqrt(c * s * TWO_PI / dt) / nfft
                product = psi(np.outer(s, omega * c), omega0) * f[:, None] * spectrum
                coef[:, j0:j0 + BLOCK] = scipy.fft.ifft(product, norm="forward", axis=1, workers=1)[:, :n].T
            return coef.reshape(-1)

        seconds, extra, rss, result = measure(body)
    print("%s %s %d %d %.9f %d %d" % (name, op, n, J, seconds, extra, rss))
    stride = max(1, result.size >> 21)
    np.stack([result.real[::stride], result.imag[::stride]], axis=1).astype("<f8").tofile(out)


main()
