#include "phase_surrogates.h"

#include <algorithm>
#include <cmath>

#include "../numeric/constants.h"
#include "../wavelet/engine.h"

namespace talvo {

bool PhaseRandomiser::prepare(const double *x, index_t n) {
  n_ = n;
  L_ = padded_length(2 * n - 1);
  const index_t stride = L_ + kSplitSkew;
  if (!plan_.prepare(L_) || !chirp_.allocate(2 * n) ||
      !kernel_.allocate(2 * L_) || !store_.allocate(4 * stride + 3 * n))
    return false;
  double *base = store_.data();
  a_ = ComplexView<>{base, base + stride};
  work_ = ComplexView<>{base + 2 * stride, base + 3 * stride};
  spectrum_ = base + 4 * stride;
  modulus_ = spectrum_ + 2 * n;
  // c_t = exp(-pi i t^2 / n), t^2 taken mod 2n (exactly, in integers) so
  // that the angle stays within [0, 2 pi).
  double *cr = chirp_.data(), *ci = cr + n;
  for (index_t t = 0; t < n; ++t) {
    const index_t m = (t * t) % (2 * n);
    const double angle = kPi * static_cast<double>(m) / static_cast<double>(n);
    cr[t] = std::cos(angle);
    ci[t] = -std::sin(angle);
  }
  // conj(c_m) at m and at L - m: the kernel of the circular convolution,
  // kept as its spectrum.
  const ComplexView<> b{kernel_.data(), kernel_.data() + L_};
  std::fill(b.re, b.re + L_, 0.0);
  std::fill(b.im, b.im + L_, 0.0);
  for (index_t m = 0; m < n; ++m) {
    b.re[m] = b.re[(L_ - m) % L_] = cr[m];
    b.im[m] = b.im[(L_ - m) % L_] = -ci[m];
  }
  plan_.forward(b, work_);
  // The series' spectrum, kept as its moduli; bin 0 and the Nyquist bin
  // are real, and keep their sign.
  double *sr = spectrum_, *si = spectrum_ + n;
  std::copy(x, x + n, sr);
  std::fill(si, si + n, 0.0);
  dft(sr, si);
  for (index_t k = 0; k < n; ++k) modulus_[k] = std::hypot(sr[k], si[k]);
  modulus_[0] = sr[0];
  if (n % 2 == 0 && n > 1) modulus_[n / 2] = sr[n / 2];
  return true;
}

void PhaseRandomiser::dft(double *re, double *im) {
  const index_t n = n_, L = L_;
  const double *cr = chirp_.data(), *ci = cr + n;
  for (index_t t = 0; t < n; ++t) {
    a_.re[t] = re[t] * cr[t] - im[t] * ci[t];
    a_.im[t] = re[t] * ci[t] + im[t] * cr[t];
  }
  std::fill(a_.re + n, a_.re + L, 0.0);
  std::fill(a_.im + n, a_.im + L, 0.0);
  plan_.forward(a_, work_);
  // The product of spectra, position by position in the plan's order.
  const double *br = kernel_.data(), *bi = br + L;
  for (index_t i = 0; i < L; ++i) {
    const double r = a_.re[i] * br[i] - a_.im[i] * bi[i];
    const double s = a_.re[i] * bi[i] + a_.im[i] * br[i];
    a_.re[i] = r;
    a_.im[i] = s;
  }
  plan_.backward(a_, work_);
  const double scale = 1.0 / static_cast<double>(L);
  for (index_t k = 0; k < n; ++k) {
    const double r = a_.re[k] * scale, s = a_.im[k] * scale;
    re[k] = r * cr[k] - s * ci[k];
    im[k] = r * ci[k] + s * cr[k];
  }
}

void PhaseRandomiser::draw(NormalSource &noise, double *out) {
  const index_t n = n_;
  // The surrogate's spectrum Y is Hermitian, so its inverse DFT is real:
  // x_t = (1 / n) Re DFT(conj Y)_t. (yr, yi) holds conj Y.
  double *yr = spectrum_, *yi = spectrum_ + n;
  yr[0] = modulus_[0];
  yi[0] = 0.0;
  for (index_t k = 1; 2 * k < n; ++k) {
    double u = 0.0, v = 0.0, r = 0.0;
    while (!(r > 0.0)) {
      u = noise.draw();
      v = noise.draw();
      r = std::hypot(u, v);
    }
    yr[k] = yr[n - k] = modulus_[k] * (u / r);
    yi[k] = -modulus_[k] * (v / r);
    yi[n - k] = -yi[k];
  }
  if (n % 2 == 0 && n > 1) {
    yr[n / 2] = modulus_[n / 2];
    yi[n / 2] = 0.0;
  }
  dft(yr, yi);
  const double scale = 1.0 / static_cast<double>(n);
  for (index_t t = 0; t < n; ++t) out[t] = yr[t] * scale;
}

}  // namespace talvo
