/* What a C user of an installed talvo relies on, against closed forms: the
 * FFT of an impulse is flat, the transform of a sine peaks at the sine's
 * period, a reconstruction of one point is finite, and a failed allocation
 * returns NULL after its message on the console (the standard error
 * stream in a build without R). Exit status 0 when all hold. */
#include <math.h>
#include <stdio.h>

#include "talvo.h"

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("consumer: %s: wrong\n", what);
    ++failures;
  }
}

int main(void) {
  double data[1 + 2 * 8] = {0};
  data[1] = 1.0; /* an impulse at time 0 transforms to 1 at every bin */
  four1(data, 8, -1);
  for (int k = 1; k <= 8; ++k)
    check(fabs(data[2 * k - 1] - 1.0) < 1e-15 && fabs(data[2 * k]) < 1e-15,
          "four1 of an impulse");

  const int n = 512;
  double *x = dvector(1, n), *scales = dvector(1, 3);
  double **coef = dmatrix(1, 2 * n, 1, 3), *rec = dvector(1, 2 * n);
  if (!x || !scales || !coef || !rec) return 1;
  for (int t = 1; t <= n; ++t) x[t] = sin(6.283185307179586 * t / 32.0);
  scales[1] = 16;
  scales[2] = 32;
  scales[3] = 64;
  cwt(x, n, 1.0, 6.0, scales, 3, coef, 0);
  const double m1 = hypot(coef[n - 1][1], coef[n][1]);
  const double m2 = hypot(coef[n - 1][2], coef[n][2]);
  const double m3 = hypot(coef[n - 1][3], coef[n][3]);
  check(m2 > 0.9 && m2 < 1.0 && m1 < 0.2 * m2 && m3 < 0.2 * m2,
        "cwt of a sine peaks at its period");
  invcwt(coef, n, 1.0, 6.0, scales, 3, rec, 1);
  check(isfinite(rec[n]) && isfinite(rec[n + 1]), "invcwt");
  check(fabs(scalinv(4.0, 2) - 0.25) < 1e-16, "scalinv");

  check(dvector(5, 1) == NULL, "dvector of a range below empty");
  fflush(stdout);

  free_dvector(rec, 1, 2 * n);
  free_dmatrix(coef, 1, 2 * n, 1, 3);
  free_dvector(scales, 1, 3);
  free_dvector(x, 1, n);
  if (failures == 0) printf("consumer: the installed talvo works\n");
  return failures == 0 ? 0 : 1;
}
