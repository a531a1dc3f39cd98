/* Calls every export of a libtalvo.so (path in argv[1]) on a table of sizes
 * and writes every output byte to stdout; two libraries agree when the
 * streams do. */
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
/* Loads a shared library at run time, looks up its functions by name and feeds them fixed,
   computed inputs, so that the output depends on the library and the platform's math functions
   alone. All lookups finish before the first byte is written. The scalar functions come first;
   then, for each size, the FFT, the matrix transforms and their pointer-argument counterparts run
   in a fixed order. The stream has no headers or separators, so a change to the sizes or loops
   shifts everything after it. */
typedef double *(*dvector_t)(int, int);
typedef double **(*dmatrix_t)(int, int, int, int);
typedef int **(*imatrix_t)(int, int, int, int);
typedef void (*free_dvector_t)(double *, int, int);
typedef void (*free_dmatrix_t)(double **, int, int, int, int);
typedef void (*free_imatrix_t)(int **, int, int, int, int);
typedef void (*four1_t)(double *, uint32_t, int);
typedef double (*morletFD_t)(double, int, double);
typedef double (*scaling_t)(double, int, int, double);
typedef double (*scalinv_t)(double, int);
typedef void (*cwt_t)(const double *, int, double, double, const double *, int, double **, int);
typedef void (*invcwt_t)(double **, int, double, double, const double *, int, double *, int);
typedef void (*invmorlet_t)(const double *, const double *, const int *, const double *, const double *, const int *, const int *, const double *, double *, double *);
typedef void (*cwtmorlet_t)(const double *, const int *, const double *, const double *, const int *, const int *, const double *, const int *, double *, double *);
static void *lib;
/* Needs lib to be set. A missing name ends the program with status 1 instead of leaving a null
   function pointer to be called later. */
static void *sym(const char *s) { void *p = dlsym(lib, s); if (!p) { fprintf(stderr, "no %s\n", s); exit(1); } return p; }
/* Raw bytes, not formatted text, so even a last-bit difference or the sign of a zero shows. */
static void out(const void *p, size_t n) { fwrite(p, 1, n, stdout); }
static double val(int k, int seed) { return sin(0.37 * k + seed) + 0.25 * cos(1.3 * k * (seed + 1)); }
int main(int argc, char **argv) {
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 1; }
  dvector_t dvector = (dvector_t)sym("dvector"); dmatrix_t dmatrix = (dmatrix_t)sym("dmatrix");
  imatrix_t imatrix = (imatrix_t)sym("imatrix"); free_dvector_t free_dvector = (free_dvector_t)sym("free_dvector");
  free_dmatrix_t free_dmatrix = (free_dmatrix_t)sym("free_dmatrix"); free_imatrix_t free_imatrix = (free_imatrix_t)sym("free_imatrix");
  four1_t four1 = (four1_t)sym("four1"); morletFD_t morletFD = (morletFD_t)sym("morletFD");
  scaling_t scaling = (scaling_t)sym("scaling"); scalinv_t scalinv = (scalinv_t)sym("scalinv");
  cwt_t cwt = (cwt_t)sym("cwt"); invcwt_t invcwt = (invcwt_t)sym("invcwt");
  invmorlet_t invmorlet = (invmorlet_t)sym("invmorlet"); cwtmorlet_t cwtmorlet = (cwtmorlet_t)sym("cwtmorlet");
  const int sizes[] = {1, 2, 3, 5, 8, 17, 64, 100, 255, 256, 1000, 4096, 5000, 8192, 10000, 40000};
  /* arg runs from -12 to 12 and so covers the zero branch of morletFD. C's % keeps the sign of a,
     so the power runs from -3 to 3 (a = -7 gives -3), while 0.5 + a * a keeps the scale positive. */
  for (int a = -40; a <= 40; ++a) {
    double arg = a * 0.3, r[3] = {morletFD(arg, 0, 6.0), scaling(0.5 + a * a, a % 4, 64, 0.25), scalinv(0.5 + a * a, a % 4)};
    out(r, sizeof r);
  }
  for (size_t si = 0; si < sizeof sizes / sizeof *sizes; ++si) {
    const int n = sizes[si];
    /* Smallest power of two not below n, as four1 requires: 5 gives 8, and 1 stays 1. */
    uint32_t p2 = 1; while (p2 < (uint32_t)n) p2 *= 2;
    double *d = dvector(1, 2 * (int)p2);
    for (int sign = -1; sign <= 1; sign += 2) {
      /* Refilled for each sign because four1 overwrites its input. */
      for (uint32_t k = 1; k <= 2 * p2; ++k) d[k] = val((int)k, sign + 3);
      four1(d, p2, sign); out(d + 1, 2 * p2 * sizeof(double));
    }
    free_dvector(d, 1, 2 * (int)p2);
    const double dt = 0.5, omega0 = 6.0, smin = 1.0;
    const int octaves = n < 4 ? 1 : 5, voices = 4, J = octaves * voices + 1;
    double *scales = dvector(1, J);
    /* The same formula as the grid cwtmorlet and invmorlet build from smin, octaves and voices, so
       both interfaces work on the same scales. */
    for (int j = 1; j <= J; ++j) scales[j] = exp(log(2.0) * ((j - 1.0) / voices)) * smin;
    double *x = dvector(1, n);
    for (int t = 1; t <= n; ++t) x[t] = val(t, 1);
    for (int power = -1; power <= 2; ++power) {
      double **coef = dmatrix(1, 2 * n, 1, J);
      cwt(x, n, dt, omega0, scales, J, coef, power);
      for (int rr = 1; rr <= 2 * n; ++rr) out(coef[rr] + 1, J * sizeof(double));
      double *rec = dvector(1, 2 * n);
      /* Reads the coefficients cwt has just written, so a difference there can carry into rec as
         well. */
      invcwt(coef, n, dt, omega0, scales, J, rec, power);
      out(rec + 1, 2 * n * sizeof(double));
      free_dvector(rec, 1, 2 * n);
      free_dmatrix(coef, 1, 2 * n, 1, J);
      double *re = malloc(sizeof(double) * n * J), *im = malloc(sizeof(double) * n * J);
      /* x is one-based; x + 1 hands over its first value as element 0. */
      cwtmorlet(x + 1, &n, &dt, &smin, &octaves, &voices, &omega0, &power, re, im);
      out(re, sizeof(double) * n * J); out(im, sizeof(double) * n * J);
      double *rr2 = malloc(sizeof(double) * n), *ri = malloc(sizeof(double) * n);
      /* Takes no power: it weights as invcwt does with power 1, whatever power made re and im. */
      invmorlet(re, im, &n, &dt, &smin, &octaves, &voices, &omega0, rr2, ri);
      out(rr2, sizeof(double) * n); out(ri, sizeof(double) * n);
      free(re); free(im); free(rr2); free(ri);
    }
    free_dvector(x, 1, n); free_dvector(scales, 1, J);
    /* Writes the last corner only, 3 * 4 = 12, which exercises the row and column offsets. */
    int **m = imatrix(1, 3, 1, 4); for (int i = 1; i <= 3; ++i) for (int j = 1; j <= 4; ++j) m[i][j] = i * j; out(&m[3][4], sizeof(int)); free_imatrix(m, 1, 3, 1, 4);
  }
  return 0;
}
