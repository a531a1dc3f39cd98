// The dyadic grid of scales: octaves and voices above smin, the grid of the
// .C entries invmorlet and cwtmorlet (dyadic.cpp) and of R's .Call
// transforms.
// (src/wavelet/, the transform: it builds on ../numeric/ and includes
// nothing of the statistics in ../analysis/ or of the host.)
#ifndef TALVO_WAVELET_DYADIC_H
#define TALVO_WAVELET_DYADIC_H

#include "../numeric/arrays.h"

namespace talvo {

// The dyadic grid s_j = exp(ln 2 ((j - 1) / voices)) smin, j = 1 ... count,
// into list[0 ... count-1].
void dyadic_scales(double *list, index_t count, double smin, int voices);

// J = octaves * voices + 1 scales, in 64 bits; a negative count (outside
// the contract) means no scales at all.
index_t grid_size(int octaves, int voices);

// The grid as a zero-based scale list in the library's scratch. make() is
// false after an allocation failure (its message printed).
class ScaleGrid {
 public:
  bool make(int octaves, int voices, double smin) {
    count_ = grid_size(octaves, voices);
    if (!list_.allocate(count_)) return false;
    dyadic_scales(list_.data(), count_, smin, voices);
    return true;
  }
  index_t count() const { return count_; }
  const double *scales() const { return list_.data(); }

 private:
  index_t count_ = 0;
  Vector list_;
};

}  // namespace talvo

#endif
