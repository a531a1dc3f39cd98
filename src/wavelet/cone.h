// The cone of influence. Near either end of a series the wavelet reaches
// into the zero padding: at scale s the power of the transform of an edge
// falls by e^2 within the wavelet's e-folding time (Torrence and Compo
// 1998, section 3g), so a coefficient d samples from the nearer end is
// taken as free of the edge when its period is at most the wavelet's
// cone_period(d, dt) (for the Morlet wavelet sqrt(2) pi d dt / omega0, see
// morlet.h). R's cone_of_influence() and coi_mask(), the rows of the
// Monte-Carlo tests and the benchmarks all take the cone from here.
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_CONE_H
#define TALVO_WAVELET_CONE_H

#include "../numeric/arrays.h"
#include "morlet.h"

namespace talvo {

// The cone's reach at scale s in a series of n samples: the fewest samples
// d from the nearer end with wavelet.cone_period(d, dt) >= s, so that at
// scale s the rows reach ... n - 1 - reach (from 0) are outside the cone;
// n when no d below n has it (a scale too long, or not a number).
index_t cone_reach(double s, double dt, const Morlet &wavelet, index_t n);

}  // namespace talvo

#endif
