// The transform engine under every public transform.
//
// Forward: one FFT of the padded series, then per scale the product with
// the scaled Morlet spectrum over the bins where it is not exactly zero,
// and one inverse FFT. Inverse: by linearity the transform of a column
// re + i im is one complex FFT, and because the reconstruction sums over
// scales, the products are summed in the frequency domain and brought back
// with a single inverse FFT per call.
//
// Scales go in blocks (block_size() of the layout): kBlock for the
// time-major coefficients (each time point's scales side by side), read
// and written a cache line at a time, kBlock / 2 for small calls of that
// layout, one for R's column-major matrices.
// Scratch: the FFT plan, block + 2 spectra of nfft complex values.
//
// The rooms around it: the layouts of coefficients and the block
// transposes in layouts.h, the wavelet (its spectrum and its band along the
// FFT's bins) in morlet.h, the rules for non-finite values in nonfinite.h,
// the FFT in ../numeric/fft_plan.h.
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_ENGINE_H
#define TALVO_WAVELET_ENGINE_H

#include <cstddef>

#include "../numeric/arrays.h"
#include "../numeric/fft_plan.h"
#include "layouts.h"
#include "morlet.h"

namespace talvo {

// The exponent of the energy normalisation: the forward factor has
// sqrt(scale), the inverse weights scale^(-1/2). The reconstruction of R's
// .Call and .C entries and the coherence use it.
constexpr int kEnergyPower = 1;

// sqrt(scale^power 2 pi / dt) / nfft, the forward factor including the
// 1 / nfft of the inverse FFT; scale is the wavelet's dilation. nfft is a
// double so that no 32-bit length limits the engine.
double forward_factor(double scale, int power, double nfft, double dt);

// 1 / sqrt(scale^power), the weight of a scale in the inverse sum.
double inverse_weight(double scale, int power);

// The wavelet, the scales and the normalisation: scales[0 ... count-1], and
// the exponent power of the forward factor sqrt(a^power 2 pi / dt) at the
// dilation a of each scale.
struct Grid {
  double dt;
  Morlet wavelet;
  const double *scales;
  index_t count;
  int power;
  // The FFT length from which the plan splits in four steps, by default
  // where the cache says; the tests lower it to reach that path at small
  // lengths.
  index_t four_step_from = FftPlan::kByCache;
  // The FFT length: 0 for padded_length(n), else a power of two >= n. The
  // R analyses pad further, so that the largest wavelets neither overlap
  // themselves around the circle nor reach from one end of the series to
  // the other.
  index_t fft_length = 0;
};

// Divides the inverse's sum over scales, bin by bin, by the response of a
// power-1 forward transform followed by the inverse (power 1) over every
// scale of grid, all of them also when fewer columns are summed: for a bin
// of angular frequency w, (2 pi / dt) sum_j sqrt(a_j / s_j) psi(a_j w)^2,
// with a_j the dilation of s_j. The reconstruction of a real series x is
// then x's content on the positive frequencies with unit gain, so that
// 2 Re(rec) gives x back within the grid. Where the response is below
// floor times its largest value it is taken as that, so that frequencies
// the grid hardly sees are attenuated rather than amplified without bound.
struct Equaliser {
  const Grid *grid;
  double floor;
};

// The FFT length for n samples: the smallest power of two >= n, and at
// least 2.
index_t padded_length(index_t n);

// x[0 ... n-1] transformed at every scale of the grid into out. False
// after an allocation failure; out then holds NaN.
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    FlatRows<double> out);
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    MatrixRows<double> out);

// rec = sum_j scales[j]^(-power/2) T_j[column j] from the coefficients in.
// False after an allocation failure; rec then holds NaN.
bool inverse_engine(FlatRows<const double> in, index_t n, const Grid &grid,
                    ComplexView<> rec);
bool inverse_engine(MatrixRows<const double> in, index_t n, const Grid &grid,
                    ComplexView<> rec);

// The same on R's own matrices. The forward writes every column of out;
// the inverse reads only the grid's columns and, with an equaliser,
// divides by the whole grid's response before its inverse FFT.
bool forward_engine(const double *x, index_t n, const Grid &grid,
                    ComplexColumns out);
bool inverse_engine(WeightedColumns in, index_t n, const Grid &grid,
                    ComplexView<> rec, const Equaliser *equaliser);

// The equalised inverse of the whole FFT circle's coefficients of x's
// transform (x[0 ... n-1] followed by zeros, every one of the nfft times)
// over the scales columns[0 ... count-1] (counted from 1 as R counts; null
// for all), the equaliser's floor `floor` of the whole grid's response,
// with no transform made: x's spectrum times that band's response over the
// floored response of the grid, brought back, its first n values into rec.
// False after an allocation failure; rec then holds NaN. With coef (the
// n x J complex matrix of a transform, as R holds it) and same, the band-
// pass is made only where coef is x's transform on the grid at its power,
// each part within tol of the largest of its column: *same says whether it
// is (rec undefined where not).
// Whether the n values made (finite) and the column coef of an R complex
// matrix (n interleaved pairs) agree: every real and imaginary part of coef
// finite and within tol of the largest absolute part of coef.
bool column_agrees(ComplexView<> made, const double *coef, index_t n,
                   double tol);

bool band_pass_engine(const double *x, index_t n, const Grid &grid,
                      const int *columns, index_t count, double floor,
                      ComplexView<> rec, const double *coef = nullptr,
                      double tol = 0.0, bool *same = nullptr);

// One series' transform a scale at a time, for analyses that reduce each
// scale as it comes and so never hold the whole n x J transform: the
// series' spectrum is made once by prepare(), and column() brings one
// scale back with the engine's own product and inverse FFT, the values it
// writes those forward_engine() writes into that scale's column. Scratch:
// the FFT plan and three spectra of nfft values.
class ScaleTransform {
 public:
  // The bytes that hold the transform itself (its arrays are on the heap).
  static constexpr std::size_t kStorage = 1024;

  ScaleTransform();
  ScaleTransform(const ScaleTransform &) = delete;
  ScaleTransform &operator=(const ScaleTransform &) = delete;
  ~ScaleTransform();
  // Scratch for series of n values on the grid; false after an allocation
  // failure. The grid is read again by every column().
  bool allocate(index_t n, const Grid &grid);
  // The spectrum of x[0 ... n-1], for the columns that follow.
  void prepare(const double *x);
  // Scale j (from 0) at times 0 ... n-1 into dest; false when a value
  // written is not finite.
  bool column(index_t j, ComplexView<> dest) const;

 private:
  alignas(std::max_align_t) unsigned char storage_[kStorage];
};

}  // namespace talvo

#endif
