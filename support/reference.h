// The straightforward algorithm, kept as the tests' oracle for the
// engine: per scale, the forward transform with four1 (one FFT of the
// series, one back per scale), and the inverse as two forward transforms
// per scale, of the real and of the imaginary coefficients, summed in the
// time domain. Same signatures and layouts as the public transforms.
#ifndef TALVO_TEST_REFERENCE_H
#define TALVO_TEST_REFERENCE_H

namespace reference {

// The wavelet's argument at bin j of nfft, as the definition forms it:
// (omega_j c) s, with omega_j the bin's angular frequency (negative from
// nfft/2 on) and c = omega0 / 2 pi.
double wavelet_argument(int j, int nfft, double dt, double omega0, double s);

void cwt(const double *x, int n, double dt, double omega0, const double *scales,
         int nscales, double **coef, int power);
void invcwt(double **coef, int n, double dt, double omega0,
            const double *scales, int nscales, double *rec, int power);
void invmorlet(const double *coef_re, const double *coef_im, const int *n,
               const double *dt, const double *smin, const int *octaves,
               const int *voices, const double *omega0, double *rec_re,
               double *rec_im);
void cwtmorlet(const double *x, const int *n, const double *dt,
               const double *smin, const int *octaves, const int *voices,
               const double *omega0, const int *power, double *coef_re,
               double *coef_im);

}  // namespace reference

#endif
