// The patches of a mask against a labelling by repeated relaxation (each
// cell takes the least label of its 4-neighbours until nothing changes),
// and the critical area's loop on a plane it can be worked out for.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "../../../src/analysis/areawise.h"

namespace {

using talvo::index_t;

std::vector<int> relaxed_labels(const std::vector<int> &mask, index_t n,
                                index_t J) {
  std::vector<int> label(mask.size(), 0);
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) label[i] = static_cast<int>(i) + 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (index_t j = 0; j < J; ++j)
      for (index_t t = 0; t < n; ++t) {
        int &l = label[t + j * n];
        if (!l) continue;
        for (index_t nb : {t > 0 ? t - 1 + j * n : -1,
                           t + 1 < n ? t + 1 + j * n : -1,
                           j > 0 ? t + (j - 1) * n : -1,
                           j + 1 < J ? t + (j + 1) * n : -1}) {
          if (nb >= 0 && label[nb] && label[nb] < l) {
            l = label[nb];
            changed = true;
          }
        }
      }
  }
  return label;
}

TEST(Areawise, PatchesAreTheConnectedComponents) {
  for (double density : {0.1, 0.45, 0.7}) {
    for (index_t n : {1, 7, 40}) {
      const index_t J = 13;
      std::mt19937 rng(static_cast<unsigned>(n * 100 + density * 10));
      std::bernoulli_distribution coin(density);
      std::vector<int> mask(n * J);
      for (int &m : mask) m = coin(rng);
      std::vector<int> label(n * J, -7);
      const index_t count = talvo::label_patches(mask.data(), n, J, label.data());
      const std::vector<int> want = relaxed_labels(mask, n, J);
      // The same partition: a one-to-one map between the two labellings.
      std::map<int, int> ours, theirs;
      for (std::size_t i = 0; i < mask.size(); ++i) {
        ASSERT_EQ(label[i] == 0, want[i] == 0) << i;
        if (!label[i]) continue;
        ASSERT_GE(label[i], 1);
        ASSERT_LE(label[i], count);
        const auto a = ours.emplace(label[i], want[i]);
        const auto b = theirs.emplace(want[i], label[i]);
        EXPECT_EQ(a.first->second, want[i]);
        EXPECT_EQ(b.first->second, label[i]);
      }
      EXPECT_EQ(static_cast<index_t>(ours.size()), count);
    }
  }
}

}  // namespace
