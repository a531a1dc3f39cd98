#include "areawise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../wavelet/layouts.h"
#include "phase_surrogates.h"

namespace talvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Visits the patch of cell `seed` of the mask, its positive cells, clearing
// them as they are reached (so each is visited once; visit may write a
// value <= 0 there): visit(t, j) for each. stack holds room for every
// positive cell of the mask.
template <class Visit>
void flood(int *mask, index_t n, index_t J, index_t seed, index_t *stack,
           Visit &&visit) {
  index_t top = 0;
  stack[top++] = seed;
  mask[seed] = 0;
  while (top > 0) {
    const index_t at = stack[--top];
    const index_t t = at % n, j = at / n;
    visit(t, j);
    const auto push = [&](index_t next) {
      if (mask[next] > 0) {
        mask[next] = 0;
        stack[top++] = next;
      }
    };
    if (t > 0) push(at - 1);
    if (t + 1 < n) push(at + 1);
    if (j > 0) push(at - n);
    if (j + 1 < J) push(at + n);
  }
}

// Room for the indices of a stack of count cells, in doubles' room.
struct IndexStack {
  bool allocate(index_t count) {
    static_assert(sizeof(index_t) == sizeof(double),
                  "an index in a double's room");
    return store.allocate(std::max<index_t>(count, 1));
  }
  index_t *data() const { return reinterpret_cast<index_t *>(store.data()); }
  Vector store;
};

}  // namespace

index_t label_patches(const int *mask, index_t n, index_t J, int *label) {
  const index_t size = n * J;
  index_t cells = 0;
  for (index_t i = 0; i < size; ++i) {
    label[i] = mask[i] != 0;
    cells += label[i];
  }
  IndexStack stack;
  if (!stack.allocate(cells)) return -1;
  // The cells of patch p are cleared by the flood and then written with
  // -p; the signs are put right at the end.
  index_t count = 0;
  for (index_t i = 0; i < size; ++i) {
    if (label[i] != 1) continue;
    ++count;
    flood(label, n, J, i, stack.data(), [&](index_t t, index_t j) {
      label[t + j * n] = -static_cast<int>(count);
    });
  }
  for (index_t i = 0; i < size; ++i) label[i] = -label[i];
  return count;
}

bool PatchAreas::prepare(index_t n, index_t J) {
  static_assert(2 * sizeof(int) == sizeof(double), "two ints in a double");
  n_ = n;
  J_ = J;
  return mask_.allocate(n * J / 2 + 1) && stack_.allocate(n * J) &&
         areas_.allocate(1);
}

void PatchAreas::add(const double *cell, const int *first, const int *last) {
  int *m = mask();
  index_t *stack = reinterpret_cast<index_t *>(stack_.data());
  const index_t size = n_ * J_;
  for (index_t i = 0; i < size; ++i) {
    if (m[i] <= 0) continue;
    double area = 0.0;
    bool outside = true;
    flood(m, n_, J_, i, stack, [&](index_t t, index_t j) {
      area += cell[j];
      outside = outside && t >= first[j] && t <= last[j];
    });
    if (outside) areas_.add(0, area);
  }
}

Outcome critical_area(index_t n, const Grid &grid, const AreaDesign &design,
                      NormalSource &noise, LoopMonitor &monitor,
                      double *critical) {
  *critical = kNaN;
  const index_t J = grid.count;
  if (n < 1 || J < 1) return Outcome::done;
  Vector series, coef;
  PatchAreas areas;
  PhaseRandomiser fourier;
  if (!series.allocate(n) || !coef.allocate(2 * n * J) ||
      !areas.prepare(n, J) ||
      (design.series != nullptr && !fourier.prepare(design.series, n)))
    return Outcome::no_memory;
  double *x = series.data(), *z = coef.data();
  int *mask = areas.mask();
  bool finite = true;
  const ComplexColumns out{z, n, &finite};
  for (index_t k = 0; k < design.nsim; ++k) {
    if (design.series != nullptr) {
      fourier.draw(noise, x);
    } else {
      red_noise(design.alpha, design.sd, n, noise, x);
    }
    if (!forward_engine(x, n, grid, out)) return Outcome::no_memory;
    for (index_t j = 0; j < J; ++j) {
      const double *col = z + 2 * j * n;
      for (index_t t = 0; t < n; ++t) {
        const double re = col[2 * t], im = col[2 * t + 1];
        mask[t + j * n] = re * re + im * im > design.threshold[j];
      }
    }
    areas.add(design.cell, design.first, design.last);
    if (!monitor.proceed(k + 1, design.nsim)) return Outcome::stopped;
  }
  if (design.counts) areas.add_counts(design.counts);
  *critical = areas.quantile(design.level);
  return Outcome::done;
}

}  // namespace talvo
