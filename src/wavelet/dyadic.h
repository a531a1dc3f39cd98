// The host's dyadic grid: octaves and voices above smin, as a zero-based
// scale list in the library's scratch.
#ifndef TALVO_HOST_SCALE_GRID_H
#define TALVO_HOST_SCALE_GRID_H

#include "../numeric/arrays.h"
#include "../wavelet/transforms.h"

namespace talvo {

// make() is false after an allocation failure (its message printed).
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
