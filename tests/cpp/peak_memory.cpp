// invmorlet at n = 2^20 on the dyadic grid of J = 97 scales (12 octaves of
// 8 voices): the process's peak resident memory stays within 1.2 times
// the call's inputs and outputs (2 n J + 2 n doubles, 1.6 GB). Run as its
// own program, so that the peak is this call's and nothing else's.
// Exit 0: within; 1: above; 77: not measurable here.
#include <cstdio>
#include <vector>

#include "../../src/config.h"
#include "../../support/proc_status.h"
#include "talvo.h"

using talvo_test::status_kib;

int main() {
#ifdef TALVO_ASAN
  std::puts("skipped: AddressSanitizer's shadow memory is part of the peak");
  return 77;
#else
  if (status_kib("VmHWM:") < 0) return 77;
  const int n = 1 << 20, octaves = 12, voices = 8, J = octaves * voices + 1;
  const double dt = 1.0, smin = 2.0, w0 = 6.0;
  const std::size_t nJ = static_cast<std::size_t>(n) * J;
  // Filled, so that every input page is resident before the call.
  std::vector<double> re(nJ), im(nJ), rec_re(n, 0.0), rec_im(n, 0.0);
  for (std::size_t k = 0; k < nJ; ++k)
    re[k] = static_cast<double>(k % 1000) * 1e-3, im[k] = -re[k];
  invmorlet(re.data(), im.data(), &n, &dt, &smin, &octaves, &voices, &w0,
            rec_re.data(), rec_im.data());
  const double io_kib = (2.0 * nJ + 2.0 * n) * sizeof(double) / 1024.0;
  const long peak = status_kib("VmHWM:");
  std::printf(
      "invmorlet n=%d J=%d: inputs and outputs %.0f MiB, peak resident %.0f "
      "MiB (%.3f of them)\n",
      n, J, io_kib / 1024, peak / 1024.0, peak / io_kib);
  return peak <= 1.2 * io_kib ? 0 : 1;
#endif
}
