// The transform engine's FFT: radix-4 Stockham stages (autosort, no
// bit-reversal pass) on split complex arrays, with one radix-2 stage when
// log2 of the length is odd.
//
// Long lengths are taken apart as n = n1 n2 (the four-step algorithm): n2
// transforms of length n1 down the columns of an n1 x n2
// matrix, a block of columns at a time in a small buffer, a twiddle, and
// n1 transforms of length n2 along its rows. Every pass then works in
// cache, where the plain stages would stream the whole array per stage
// with power-of-two strides that defeat it. Where the split starts is
// chosen when the plan is made, from the machine's cache (see splits()). The
// spectrum is left in the order the rows give it (bin k2 n1 + k1 at position k1
// n2 + k2, see position()), and backward() takes it in that order and returns
// the series in natural order; the engine multiplies spectra pointwise and
// never needs them sorted.
//
// Both directions work in place: the result is in the array the input came
// in. The stages go back and forth between it and a work array, and the
// plan does the one stage that needs no second array (the last) in place
// when their count is odd.
//
// A plan holds its twiddle tables and buffers in scratch from the
// library's allocator; it is made per call and used by every transform of
// that call, one at a time. Neither direction is scaled:
// backward(forward(x)) = n x.
#ifndef TALVO_NUMERIC_FFT_PLAN_H
#define TALVO_NUMERIC_FFT_PLAN_H

#include "arrays.h"
#include "complex_view.h"

namespace talvo {

// The gap, in doubles, to leave between the arrays a transform works on.
// ComplexView<> arrays of a power-of-two length laid end to end start at
// multiples of 4 KiB, so the same element of each, and the four quarter-strided
// inputs of a radix-4 butterfly, fall into one set of an 8-way L1 cache and
// evict one another; three cache lines of gap per array spread them over
// different sets (measured: 35 us down to 22 us for 4096 points, and about
// 20 % less time from 2^16 points on).
constexpr index_t kSplitSkew = 24;

// w_r[p] = exp(-2 pi i r p / L), r = 1, 2, 3, p < L/4: the twiddles of
// one transform length L.
struct Twiddles {
  const double *w1r, *w1i, *w2r, *w2i, *w3r, *w3i;
};

// The four-step passes over an n1 x n2 matrix (see fft_plan.cpp), with the
// tables and column blocks of the plan's scratch they work in.
struct FourStep {
  index_t n, n1, n2;
  Twiddles w1, w2, wn;  // tables of length n1, n2, and n (w1 part only)
  ComplexView<> a, b;   // two column blocks of n1 x kColumns values
  ComplexView<> near;   // exp(-2pi i c k1 / n) at c + kColumns k1
};

// Times t ... t + kTileTimes - 1 of up to kTileSeries transforms side by
// side, as the last stage of FftPlan::backward_rows() hands them over:
// re[b][i] and im[b][i] the value of transform b at time t + i. The last
// stage reads a run of kTileTimes values from each of the four quarters of
// every transform in turn (runs of whole cache lines, which the
// prefetcher follows; runs of four values from 64 arrays at once, it does
// not: 25 % slower than a pass of its own at 65536 points); the tiles of
// the four quarters, 16 KiB, stay in L1.
constexpr index_t kTileSeries = 8;
constexpr index_t kTileTimes = 32;
struct Tile {
  double re[kTileSeries][kTileTimes], im[kTileSeries][kTileTimes];
};

// Where backward_rows() puts its tiles: times t ... t + times - 1
// (times <= kTileTimes) of transforms 0 ... nb-1. next: the first time of
// the tile that follows this one in its run, which comes next from this
// quarter of the series (-1: none), for the sink to ask for early.
class TileSink {
 public:
  virtual void put(index_t t, index_t times, index_t next, index_t nb,
                   const Tile &tile) const = 0;

 protected:
  ~TileSink() = default;
};

// Where forward_rows() takes its tiles from: times t ... t + times - 1
// (times <= kTileTimes) of transforms 0 ... nb-1 into tile, for each
// quarter of the series (or each column block of the split) in the order
// of its times; next as for TileSink.
class TileSource {
 public:
  virtual void get(index_t t, index_t times, index_t next, index_t nb,
                   Tile &tile) const = 0;

 protected:
  ~TileSource() = default;
};

// The bins first ... last of a band. For a backward transform, the bins
// where the spectrum handed to it may hold values other than zero; it
// reads nothing at the positions of other bins, whatever is there, and
// takes them as zero (first > last: the spectrum is zero). For a forward
// one, the bins wanted of its result.
//
// A scale's wavelet leaves a band of the spectrum, and a narrow one at the
// long periods, where it is a few bins of thousands. The radix-4 stages
// then skip what only zeros enter: while the band lies in the first
// quarter of every transform of a stage, the butterfly's other three
// inputs are zero and its outputs are its first input turned by the
// twiddles, formed for the band alone; the first stage after them that
// sees the whole of its transforms reads the band's values and zeros
// written around them. The four-step split does the same in its row
// transforms, each of which holds every n1-th bin. The arithmetic is the
// butterflies' own without their exact zeros (x + 0 = x), so the values
// are the very ones the whole spectrum with its zeros gives, but for the
// sign of a zero. The forward transform of a band does the converse in
// its last stages (see FftPlan::forward()).
struct Support {
  index_t first, last;
};

class FftPlan {
 public:
  // four_step_from of prepare(): the split where the cache says.
  static constexpr index_t kByCache = 0;

  // Whether length n is split in four steps on a machine whose largest
  // cache holds cache_bytes (0: unknown). The plain stages stream n values
  // between the data and a work array with a table of 6 n/4 twiddles, 44 n
  // bytes; while that fits in half the cache (the other half for the
  // caller's spectra and columns) every stage runs from the cache, and the
  // plain stages, with no twiddle pass and no column copies, are the
  // faster (measured on an L3 of 32 MiB: 8-40 % faster up to 2^18 points,
  // even at 2^19, the split 2.4 times faster at 2^21). Beyond it every
  // stage goes to memory, and the split, whose passes work in L1 and L2,
  // wins. Lengths below 2^14 (700 KiB) are never split, lengths above 2^22
  // always; where the cache is unknown, it is taken as 8 MiB, which splits
  // early rather than late (a split too early costs at most the 40 %, too
  // late several times).
  static bool splits(index_t n, std::int64_t cache_bytes);

  // Prepares length n, a power of two >= 1, split in four steps when n is
  // at least four_step_from, or where splits() says for the machine's
  // cache when four_step_from is kByCache (the tests set it low, to reach
  // the split at small lengths, or high, to keep the plain stages). False
  // after an allocation failure (its message printed).
  bool prepare(index_t n, index_t four_step_from = kByCache);

  // X_k = sum_t x_t exp(-2 pi i k t / n), X in spectrum order, in place:
  // x in data, X in data, with the help of work (n values more, left
  // undefined).
  void forward(ComplexView<> data, ComplexView<> work) const {
    forward(data, work, Support{0, n_ - 1});
  }
  // The same with only the bins of wanted formed (first <= last: an
  // empty band is not asked for); the other positions of data are left
  // undefined. The last stages of a
  // narrow band form sums for it alone (see stages_after() in
  // fft_plan.cpp), with the arithmetic of the whole transform.
  void forward(ComplexView<> data, ComplexView<> work, Support wanted) const;
  // x_t = sum_k X_k exp(+2 pi i k t / n), X in spectrum order, x natural,
  // in data as forward().
  void backward(ComplexView<> data, ComplexView<> work) const {
    backward(data, work, data, n_);
  }
  // The same with x_0 ... x_{count-1} (count <= n) written to out instead,
  // by the last stage itself (no pass of its own): R's interleaved column,
  // a strided series, or data itself. data and work are left undefined.
  void backward(ComplexView<> data, ComplexView<> work, ComplexView<> out,
                index_t count) const {
    backward(data, work, out, count, Support{0, n_ - 1});
  }
  // The same for a spectrum whose values outside support are not read
  // (taken as zero; see Support).
  void backward(ComplexView<> data, ComplexView<> work, ComplexView<> out,
                index_t count, Support support) const;

  // The backward transform in two halves, for transforms whose results go
  // out side by side (time-major rows), a tile of times of all of them at
  // once: no pass of its own, and each row written a cache line at a
  // time. Offered by the plain stages from 4 kTileTimes points while the
  // block's inner results fit in the cache (has_rows(), rows_fit()).
  // backward_inner() runs every stage but the last on data (its values
  // outside support taken as zero), with other as the second array, and leaves
  // the result in other when inner_in_other(), in data otherwise;
  // backward_rows() runs the last stage of nb <= kTileSeries such results
  // inner[b] together and hands sink the values of times 0 ... count-1 (count
  // <= n), the very values backward() writes.
  bool has_rows() const { return rows_; }
  // Whether kTileSeries inner results of length n take at most a quarter
  // of a cache of cache_bytes (0: unknown, taken as 8 MiB). Beyond it
  // they come from memory, where the last stage's reads from the four
  // quarters of eight arrays at once are slower than a stage per array
  // followed by the block transpose (measured: 10 % faster at 65536
  // points, 8 MiB of a 32 MiB L3; 10 % slower at 2^17).
  static bool rows_fit(index_t n, std::int64_t cache_bytes);
  bool inner_in_other() const;
  void backward_inner(ComplexView<> data, ComplexView<> other,
                      Support support) const;
  void backward_rows(const ComplexView<> *inner, index_t nb, index_t count,
                     const TileSink &sink) const;

  // The forward transform in two halves the same way, for series that
  // come side by side: forward_rows() runs the first pass of nb <=
  // kTileSeries transforms, times 0 ... count-1 (count <= n) from source
  // and zeros after them, into out[b], with work (n values) as its
  // scratch; forward_rest() the rest of one of them, in place in data,
  // with the help of work. Together the very values forward() gives.
  // Offered where reads_rows(): by the plain stages where has_rows(), by
  // the split from rows of kTileSeries kColumns values (its column pass
  // gathers a block of columns of every transform into work).
  bool reads_rows() const { return reads_; }
  void forward_rows(const TileSource &source, index_t nb, index_t count,
                    const ComplexView<> *out, ComplexView<> work) const;
  void forward_rest(ComplexView<> data, ComplexView<> work) const {
    forward_rest(data, work, Support{0, n_ - 1});
  }
  void forward_rest(ComplexView<> data, ComplexView<> work,
                    Support wanted) const;

  // Columns per block of the four-step split's first pass.
  static constexpr index_t kColumns = 16;

  // The runs of times t ... t + count - 1 of a series of count <= n
  // values, in the order the first pass of forward_rows() reads them from
  // its source: f(t, run) for each.
  template <class F>
  void for_first_pass(index_t count, F &&f) const {
    if (reads_ && split_) {
      for (index_t c0 = 0; c0 < n2_; c0 += kColumns)
        for (index_t t = c0; t < count; t += n2_)
          f(t, count - t < kColumns ? count - t : kColumns);
    } else if (reads_) {
      const index_t quarter = n_ / 4;
      for (index_t p0 = 0; p0 < quarter; p0 += kTileTimes)
        for (index_t t = p0; t < count; t += quarter)
          f(t, count - t < kTileTimes ? count - t : kTileTimes);
    } else {
      f(0, count);
    }
  }

  // Where bin k sits in a spectrum, and which bin sits at a position.
  index_t position(index_t k) const {
    return split_ ? (k % n1_) * n2_ + k / n1_ : k;
  }
  index_t bin_at(index_t position) const {
    return split_ ? (position % n2_) * n1_ + position / n2_ : position;
  }
  // The bins first ... last as runs in which position and bin both step
  // evenly: f(position, bin, bin step, count) for each, in the order of
  // their positions.
  template <class F>
  void for_runs(index_t first, index_t last, F &&f) const {
    if (first > last) return;
    if (!split_) {
      f(first, first, index_t{1}, last - first + 1);
      return;
    }
    for (index_t k1 = 0; k1 < n1_; ++k1) {
      const index_t lo = first > k1 ? (first - k1 + n1_ - 1) / n1_ : 0;
      const index_t hi = last >= k1 ? (last - k1) / n1_ : -1;
      if (lo <= hi) f(k1 * n2_ + lo, lo * n1_ + k1, n1_, hi - lo + 1);
    }
  }

 private:
  index_t n_ = 0, n1_ = 1, n2_ = 1;
  bool split_ = false, rows_ = false, reads_ = false;
  Twiddles whole_{};  // the plain stages' table of length n
  FourStep steps_{};  // the split's layout, worked out once
  Vector tables_;     // twiddles: length n (plain), or n1, n2 and n (split)
  Vector columns_;    // six column blocks of n1 x kColumns values (split)
};

}  // namespace talvo

#endif
