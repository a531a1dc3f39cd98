// The exported one-based transforms, on the engine.
#include "engine.h"
#include "talvo.h"

void cwt(const double *x, int n, double dt, double omega0, const double *scales,
         int nscales, double **coef, int power) {
  using namespace talvo;
  // The Grid holds a pointer to the caller's scales rather than a converted array of them.
  const Grid grid{dt, omega0, zero_based(scales), nscales, power};
  forward_engine(zero_based(x), n, grid, MatrixRows<double>{coef});
}

void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power) {
  using namespace talvo;
  const Grid grid{dt, omega0, zero_based(scales), nscales, power};
  double *first = zero_based(rec);
  // The view steps by 2 over interleaved pairs: real parts start at rec[1], imaginary parts at
  // rec[2], one element further.
  inverse_engine(MatrixRows<const double>{coef}, n, grid,
                 ComplexView<>{first, zero_based(first), 2});
}
