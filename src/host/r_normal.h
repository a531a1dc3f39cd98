// R's own standard normal generator as the library's source of deviates,
// so that set.seed() reproduces what the surrogates draw. The entry that
// uses it brackets the use with GetRNGstate() and PutRNGstate().
#ifndef TALVO_HOST_R_NORMAL_H
#define TALVO_HOST_R_NORMAL_H

#include <R.h>
#include <R_ext/Random.h>

#include "../analysis/red_noise.h"

namespace talvo {

class RNormal final : public NormalSource {
 public:
  double draw() override { return norm_rand(); }
};

}  // namespace talvo

#endif
