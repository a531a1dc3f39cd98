/*
 * talvo: the continuous wavelet transform with the Morlet wavelet, and its
 * inverse.
 *
 * Conventions shared by every function below.
 *
 *  - Arrays are one-based. A "vector over [lo, hi]" is a handle v for which
 *    v[lo] ... v[hi] are valid; v[lo - 1] is one spare element owned by the
 *    block. The library's own arrays all use lo = 1.
 *  - A complex series of m values is stored interleaved in a vector over
 *    [1, 2m]: value k (k = 1 ... m) has its real part at 2k - 1 and its
 *    imaginary part at 2k.
 *  - A coefficient matrix for n time points and J scales is a double matrix
 *    over rows [1, 2n] and columns [1, J]: row 2t - 1 is the real part and
 *    row 2t the imaginary part at time t; column j belongs to scale j.
 *  - A scale s is a Fourier period in the time unit of dt: the wavelet used
 *    at scale s is dilated by a = s * omega0 / (2 pi), so its spectrum peaks
 *    at angular frequency 2 pi / s.
 *  - Nothing validates its arguments. The only failure handled is a failed
 *    heap allocation: one console message is printed ("allocation failure
 *    in dvector()", "allocation failure 1 in matrix()" or "allocation
 *    failure 2 in matrix()"), allocators return NULL, and the transforms
 *    fill their whole output range with quiet NaN.
 *  - No state is kept between calls; calls on separate arrays may run
 *    concurrently.
 */
#ifndef TALVO_H
#define TALVO_H

#include <stdint.h>

#if defined(__GNUC__)
#define TALVO_API __attribute__((visibility("default")))
#else
#define TALVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- one-based arrays (blocks come from malloc and go back to free) ---- */

/* A vector of doubles over [lo, hi]: one block of hi - lo + 2 doubles, not
 * cleared. hi = lo - 1 gives an empty range (the spare element only).
 * Returns NULL after printing "allocation failure in dvector()". */
TALVO_API double *dvector(int lo, int hi);

/* A matrix of doubles over rows [rl, rh] and columns [cl, ch], rh >= rl.
 * Rows lie one after another in one data block of nrow * ncol + 1 doubles;
 * m[r] + ncol == m[r + 1]. Not cleared. Returns NULL after printing
 * "allocation failure 1 in matrix()" (row table) or "allocation failure 2
 * in matrix()" (data block). */
TALVO_API double **dmatrix(int rl, int rh, int cl, int ch);

/* As dmatrix, for 32-bit integers; the same two messages. */
TALVO_API int **imatrix(int rl, int rh, int cl, int ch);

/* Releases what the matching allocator returned, given the same lower
 * bounds; the upper bounds are not used. NULL is ignored. */
TALVO_API void free_dvector(double *v, int lo, int hi);
TALVO_API void free_dmatrix(double **m, int rl, int rh, int cl, int ch);
TALVO_API void free_imatrix(int **m, int rl, int rh, int cl, int ch);

/* ---- Fourier transform ---- */

/* In-place radix-2 FFT of npoints complex values (a power of two, not
 * checked) stored interleaved in data[1 ... 2 npoints]; data[0] is never
 * touched. With x_k, X_j counted from 0:
 *   X_j = sum_k x_k exp(sign * 2 pi i j k / npoints),  sign = -1 or +1.
 * Unscaled: four1(+1) after four1(-1) multiplies the data by npoints. */
TALVO_API void four1(double *data, uint32_t npoints, int sign);

/* ---- the Morlet wavelet and the normalisations ---- */

/* The Morlet wavelet in the Fourier domain at dimensionless angular
 * frequency arg: pi^(-1/4) exp(-(arg - omega0)^2 / 2) for arg > 0, else 0
 * (also for NaN). reserved has no effect. */
TALVO_API double morletFD(double arg, int reserved, double omega0);

/* Forward normalisation: sqrt(scale^power * 2 pi / dt) / nfft. */
TALVO_API double scaling(double scale, int power, int nfft, double dt);

/* Inverse weight: 1 / sqrt(scale^power). */
TALVO_API double scalinv(double scale, int power);

/* ---- transforms ---- */

/* Forward transform of the real series x[1 ... n] (n >= 1, dt > 0) at
 * scales[1 ... nscales]. With nfft the smallest power of two >= max(n, 2),
 * S_j the FFT (sign -1) of x zero-padded to nfft, omega_j the angular
 * frequency of bin j (bins nfft/2 ... nfft-1 negative) and a = s omega0/2pi:
 *   W(t, s) = (1/nfft) sum_j morletFD(a omega_j) sqrt(a^power 2pi/dt) S_j
 *             exp(+2 pi i j (t - 1) / nfft),   t = 1 ... n.
 * Writes coef rows [1, 2n] x columns [1, nscales] only; nscales <= 0 writes
 * nothing. */
TALVO_API void cwt(const double *x, int n, double dt, double omega0,
                   const double *scales, int nscales, double **coef, int power);

/* Inverse transform of the coefficient matrix coef (rows [1, 2n], columns
 * [1, nscales], read only) into the complex series rec[1 ... 2n]:
 *   rec(t) = sum_i scales[i]^(-power/2) T_i[coef column i](t),
 * T_i being the forward transform above at scales[i] with power 0, applied
 * to the complex column. No admissibility constant or scale-spacing factor
 * enters. nscales <= 0 gives rec = 0. */
TALVO_API void invcwt(double **coef, int n, double dt, double omega0,
                      const double *scales, int nscales, double *rec,
                      int power);

/* The inverse on the dyadic grid, shaped for R's .C interface: every
 * argument a pointer, scalars in element 0, arrays zero-based (the R
 * package's own functions go through .Call entries on R's objects, which
 * give the same numbers). J = octaves * voices + 1 scales
 *   s_j = exp(ln 2 * ((j - 1) / voices)) * smin,   j = 1 ... J.
 * coef_re, coef_im: n * J doubles, time-major (time t, scale j at t*J + j).
 * Writes rec_re[0 ... n-1], rec_im[0 ... n-1]: invcwt with power 1. */
TALVO_API void invmorlet(const double *coef_re, const double *coef_im,
                         const int *n, const double *dt, const double *smin,
                         const int *octaves, const int *voices,
                         const double *omega0, double *rec_re, double *rec_im);

/* The forward entry for .C, on the same grid and in the same layout as
 * invmorlet reads: the transform of the real series x[0 ... n-1] with
 * exponent power, coefficient (t, j) written at element t*J + j of
 * coef_re and coef_im (n * J doubles each). With power = 1 the pair
 * cwtmorlet, invmorlet has a flat response across the grid's band. */
TALVO_API void cwtmorlet(const double *x, const int *n, const double *dt,
                         const double *smin, const int *octaves,
                         const int *voices, const double *omega0,
                         const int *power, double *coef_re, double *coef_im);

#ifdef __cplusplus
}
#endif

#endif /* TALVO_H */
