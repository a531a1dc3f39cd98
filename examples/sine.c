/* The wavelet transform of a sine of period 16 at three periods: its
 * magnitude peaks at the sine's own period. */
#include <math.h>
#include <stdio.h>

#include "talvo.h"

int main(void) {
  const int n = 256, nscales = 3;
  double *x = dvector(1, n), *scales = dvector(1, nscales);
  double **coef = dmatrix(1, 2 * n, 1, nscales);
  if (!x || !scales || !coef) return 1;
  for (int t = 1; t <= n; ++t) x[t] = sin(6.283185307179586 * t / 16.0);
  for (int i = 1; i <= nscales; ++i) scales[i] = 8.0 * i; /* 8, 16, 24 */
  cwt(x, n, 1.0, 6.0, scales, nscales, coef, 0);          /* dt 1, omega0 6 */
  for (int i = 1; i <= nscales; ++i) /* time 128: rows 255 and 256 */
    printf("period %2.0f: |W(128)| = %.3f\n", scales[i],
           hypot(coef[255][i], coef[256][i]));
  free_dmatrix(coef, 1, 2 * n, 1, nscales);
  free_dvector(scales, 1, nscales);
  free_dvector(x, 1, n);
  return 0;
}
