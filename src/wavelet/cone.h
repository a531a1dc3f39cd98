// The cone of influence. Near either end of a series the wavelet reaches
// into the zero padding: at scale s (dilation a = s omega0 / 2 pi) the power
// of the transform of an edge falls by e^2 within sqrt(2) a (Torrence and
// Compo 1998, section 3g), so a coefficient d samples from the nearer end is
// taken as free of the edge when its period is at most
// sqrt(2) pi d dt / omega0. R's cone_of_influence() and coi_mask(), the rows
// of the Monte-Carlo tests and the benchmarks all take the cone from here.
#ifndef TALVO_WAVELET_CONE_H
#define TALVO_WAVELET_CONE_H

#include "../numeric/arrays.h"

namespace talvo {

// The longest period free of the edges d samples from the nearer end:
// sqrt(2) pi (dt d) / omega0, rounded step by step in that order (as R's
// own arithmetic on the formula rounds it).
double cone_period(index_t d, double dt, double omega0);

// The cone's reach at scale s in a series of n samples: the fewest samples
// d from the nearer end with cone_period(d) >= s, so that at scale s the
// rows reach ... n - 1 - reach (from 0) are outside the cone; n when no d
// below n has it (a scale too long, or not a number).
index_t cone_reach(double s, double dt, double omega0, index_t n);

}  // namespace talvo

#endif
