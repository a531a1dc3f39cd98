// The exported one-based transforms, on the engine.
#include "transforms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine.h"
#include "talvo.h"

namespace talvo {

index_t padded_length(index_t n) {
  // The smallest power of two not below n, never below 2: the rule
  // k = trunc(log(n) / log(2) - 1e-11), nfft = 2^(k + 1), in integers.
  index_t nfft = 2;
  while (nfft < n) nfft *= 2;
  return nfft;
}

void dyadic_scales(double *list, index_t count, double smin, int voices) {
  const double ln2 = std::log(2.0);
  for (index_t j = 1; j <= count; ++j)
    list[j - 1] = std::exp(ln2 * (static_cast<double>(j - 1) / voices)) * smin;
}

index_t grid_size(int octaves, int voices) {
  return std::max<index_t>(static_cast<index_t>(octaves) * voices + 1, 0);
}

void fill_nan(double *v, index_t from, index_t to) {
  for (index_t k = from; k <= to; ++k)
    v[k] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace talvo

void cwt(const double *x, int n, double dt, double omega0, const double *scales,
         int nscales, double **coef, int power) {
  using namespace talvo;
  const Grid grid{dt, omega0, zero_based(scales), nscales, power};
  forward_engine(zero_based(x), n, grid, MatrixRows<double>{coef});
}

void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power) {
  using namespace talvo;
  const Grid grid{dt, omega0, zero_based(scales), nscales, power};
  double *first = zero_based(rec);
  inverse_engine(MatrixRows<const double>{coef}, n, grid,
                 ComplexView<>{first, zero_based(first), 2});
}
