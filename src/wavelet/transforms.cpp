// The exported one-based transforms on the engine, and its two
// normalisations.
#include "engine.h"
#include "talvo.h"

void cwt(const double *x, int n, double dt, double omega0, const double *scales,
         int nscales, double **coef, int power) {
  using namespace talvo;
  // The engine counts from 0, so zero_based moves the pointer on by one: its element 0 is the
  // caller's scales[1].
  const Grid grid{dt, Morlet{omega0}, zero_based(scales), nscales, power};
  forward_engine(zero_based(x), n, grid, MatrixRows<double>{coef});
}

void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power) {
  using namespace talvo;
  const Grid grid{dt, Morlet{omega0}, zero_based(scales), nscales, power};
  double *first = zero_based(rec);
  // Real and imaginary parts alternate in rec, hence the stride 2 and the second shift by one:
  // sample 0 goes to rec[1] and rec[2], sample 1 to rec[3] and rec[4].
  inverse_engine(MatrixRows<const double>{coef}, n, grid,
                 ComplexView<>{first, zero_based(first), 2});
}

double scaling(double scale, int power, int nfft, double dt) {
  return talvo::forward_factor(scale, power, static_cast<double>(nfft), dt);
}

// The weight is scale^(-power/2): scale 4 at power 2 gives 0.25.
double scalinv(double scale, int power) {
  return talvo::inverse_weight(scale, power);
}
