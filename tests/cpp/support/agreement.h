// What the straightforward algorithm's output lets one demand of the
// engine's: every value within 1e-12 B, B the bound the output's inputs put
// on it, and non-finite at exactly the same places. The second half holds
// only where no finite value can overflow on the way through either
// algorithm's FFTs; beyond that, where both results are finite they must
// still agree, since a finite result saw no overflow.
#ifndef TALVO_TEST_AGREEMENT_H
#define TALVO_TEST_AGREEMENT_H

#include <string>
#include <vector>

namespace talvo_test {

// The tolerance is 1e-12 B plus the rounding of the definition itself and,
// for values in the subnormal range where rounding is absolute rather than
// relative, a few units of the smallest subnormal per FFT point and scale,
// times the factors the straightforward algorithm applies after rounding
// there.
//
// B is the Cauchy-Schwarz bound of the column's own scale: a coefficient is
// f sum_j psi_j S_j e^(...), so |W| <= f ||psi_s||_2 ||S||_2 with ||S||_2 =
// sqrt(nfft) ||x||_2 (Parseval), that is B_s = f nfft ||psi_s||_2 ||x||_2 /
// sqrt(nfft); a column deep in the wavelet's tail gets a tolerance of its
// own size, not of the largest column's.
//
// The definition's own rounding: its wavelet is evaluated at an argument
// (omega_j c) s that carries a few roundings, and psi moves by |u| psi per
// unit of argument (u = arg - omega0), so any evaluation at an argument a
// few ulps away is as good as the definition's; and a value of psi in the
// subnormal range is only known to a unit or two of the smallest subnormal.
// Both are carried to the output by Cauchy-Schwarz as B is.
struct Expectation {
  double bound;         // B
  double floor;         // the subnormal rounding allowance of the products
  bool exact;           // non-finite exactly where the straightforward one is
  double rounding = 0;  // the definition's own rounding, carried to the output
};

// A forward coefficient of the real series x[0 ... n-1] at scale s:
// B = ||x||_2 sqrt(|a|^power 2 pi / dt) ||psi_s||_2 / sqrt(nfft),
// a = s omega0 / 2 pi (the factor f nfft written out).
Expectation forward_expectation(const double *x, int n, double dt,
                                double omega0, double scale, int power);

// The reconstruction from complex columns (column j: 2n values, real and
// imaginary parts interleaved) at scales[j]: the sum over j of the terms
// |scales[j]^(-power/2)| sqrt(2 pi / dt) ||psi_j||_2 ||column j||_2 /
// sqrt(nfft), and so for the rounding.
Expectation inverse_expectation(const std::vector<std::vector<double>> &columns,
                                double dt, double omega0,
                                const std::vector<double> &scales, int power);

// The n x J time-major coefficients re, im (time t's scales side by side)
// as J interleaved complex columns, the form inverse_expectation takes.
std::vector<std::vector<double>> time_major_columns(const double *re,
                                                    const double *im, int n,
                                                    std::size_t J);

// Empty when got may stand for want; otherwise what is wrong.
std::string disagreement(double got, double want, const Expectation &e);

}  // namespace talvo_test

#endif
