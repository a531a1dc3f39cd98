// four1 against a direct long-double DFT, and its closed-form edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "../../../src/numeric/fft_plan.h"
#include "../support/oracle.h"
#include "../support/series.h"
#include "talvo.h"

namespace {

using talvo_test::cld;
using talvo_test::OneBased;

// Interleaved one-based array of the complex values z, with sentinels at
// index 0 and one past the end to show nothing outside is touched.
OneBased interleave(const std::vector<cld> &z) {
  OneBased d(2 * z.size() + 1, 0.0);
  d[0] = d[2 * z.size() + 1] = 777.0;
  for (std::size_t k = 0; k < z.size(); ++k) {
    d[2 * k + 1] = static_cast<double>(z[k].real());
    d[2 * k + 2] = static_cast<double>(z[k].imag());
  }
  return d;
}

std::vector<cld> deinterleave(OneBased &d, std::size_t n) {
  std::vector<cld> z(n);
  for (std::size_t k = 0; k < n; ++k) z[k] = cld(d[2 * k + 1], d[2 * k + 2]);
  return z;
}

std::vector<cld> random_complex(std::size_t n, std::uint32_t seed) {
  const auto re = talvo_test::random_series(n, seed);
  const auto im = talvo_test::random_series(n, seed + 1);
  std::vector<cld> z(n);
  for (std::size_t k = 0; k < n; ++k) z[k] = cld(re[k], im[k]);
  return z;
}

// Relative L2 error against the long-double DFT, for every power of two up
// to 2^12 and both signs, within c eps log2(n): radix-2 rounding and the
// twiddle recurrence each add a bounded error per stage (measured: about
// 2 eps log2(n) at n = 4096).
TEST(Four1, MatchesDirectDftWithErrorGrowingAsLogN) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (std::size_t n = 1; n <= 4096; n *= 2) {
    for (int sign : {-1, +1}) {
      const auto x =
          random_complex(n, static_cast<std::uint32_t>(n * 7 + sign + 2));
      OneBased d = interleave(x);
      four1(d.get(), static_cast<std::uint32_t>(n), sign);
      const auto want = oracle::dft(x, sign);
      std::vector<cld> diff(n);
      const auto got = deinterleave(d, n);
      for (std::size_t k = 0; k < n; ++k) diff[k] = got[k] - want[k];
      const long double rel = talvo_test::norm2(diff) / talvo_test::norm2(want);
      const double stages = n > 1 ? std::log2(static_cast<double>(n)) : 1.0;
      EXPECT_LT(rel, 4.0 * eps * stages) << "n=" << n << " sign=" << sign;
      EXPECT_EQ(d[0], 777.0);
      EXPECT_EQ(d[2 * n + 1], 777.0);
    }
  }
}

TEST(Four1, ForwardThenBackwardMultipliesByN) {
  for (std::size_t n : {2u, 16u, 1024u}) {
    const auto x = random_complex(n, 99);
    OneBased d = interleave(x);
    four1(d.get(), static_cast<std::uint32_t>(n), -1);
    four1(d.get(), static_cast<std::uint32_t>(n), +1);
    const auto back = deinterleave(d, n);
    for (std::size_t k = 0; k < n; ++k)
      EXPECT_LT(std::abs(back[k] / static_cast<long double>(n) - x[k]), 1e-14L)
          << n;
  }
}

struct ClosedForm {
  const char *what;
  std::vector<cld> in;
  std::vector<cld> out;  // for either sign
};

TEST(Four1, ClosedForms) {
  const cld a(1.5, -2), b(0.25, 4);
  const std::vector<ClosedForm> cases = {
      {"one point is left as it is", {a}, {a}},
      {"two points: sum and difference", {a, b}, {a + b, a - b}},
      {"impulse at 0 gives all ones",
       {1, 0, 0, 0, 0, 0, 0, 0},
       std::vector<cld>(8, cld(1, 0))},
      {"constant gives n at bin 0", {a, a, a, a}, {a * 4.0L, 0, 0, 0}},
  };
  for (const auto &c : cases)
    for (int sign : {-1, +1}) {
      OneBased d = interleave(c.in);
      four1(d.get(), static_cast<std::uint32_t>(c.in.size()), sign);
      const auto got = deinterleave(d, c.in.size());
      for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_LT(std::abs(got[k] - c.out[k]), 1e-15L) << c.what << " k=" << k;
    }
}

TEST(Four1, ZeroPointsTouchesNothing) {
  OneBased d(4, 3.0);
  four1(d.get(), 0, -1);
  for (double v : d.v) EXPECT_EQ(v, 3.0);
}

// 64-bit FNV-1a over the bit patterns of data[1 ... 2 npoints].
std::uint64_t bits_hash(OneBased &d, std::size_t npoints) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t k = 1; k <= 2 * npoints; ++k) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d[k], sizeof bits);
    h = (h ^ bits) * 0x100000001b3ULL;
  }
  return h;
}

// four1's results to the last bit, as its arithmetic rounds each multiply
// and each add on its own: the golden hashes come from tests/cpp/
// four1_bits.py, which replays the algorithm in Python's doubles. A build
// that fuses a multiply and an add (an FMA in the twiddle recurrence or the
// butterflies) changes the bits and fails here; so would any reordering.
// The inputs are exact binary fractions.
TEST(Four1, BitsOfTheUnfusedArithmetic) {
  struct Case {
    std::uint32_t npoints;
    int sign;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {16, -1, 0x89889048bca823e1ULL},    {16, 1, 0xd7a219fa89890b5eULL},
      {256, -1, 0x6ec3cb9202f140cdULL},   {256, 1, 0x94ccfa37a0884c6dULL},
      {4096, -1, 0xf51eba471eed4ac1ULL},  {4096, 1, 0xa9514bb37b29b86fULL},
      {65536, -1, 0x1b1a435e17f7fd05ULL}, {65536, 1, 0xa61b2dbdcd84b0d9ULL},
  };
  for (const Case &c : cases) {
    OneBased d(2 * c.npoints);
    for (std::uint32_t k = 0; k < c.npoints; ++k) {
      d[2 * k + 1] = ((k * 37 + 11) % 101) / 32.0 - 1.5;
      d[2 * k + 2] = ((k * 53 + 7) % 97) / 64.0 - 0.75;
    }
    four1(d.get(), c.npoints, c.sign);
    EXPECT_EQ(bits_hash(d, c.npoints), c.hash)
        << "npoints " << c.npoints << ", sign " << c.sign;
  }
}

// The engine's FFT, split complex, both directions, through the plain
// stages and (told so, from its shortest length on) the four-step split,
// whose spectrum comes in its own order: an error that grows no faster
// than log n, and the result in the input's arrays.
TEST(FftPlan, MatchesDirectDftWithErrorGrowingAsLogN) {
  if (!oracle::extended_precision())
    GTEST_SKIP() << "the bound eps log2(n) needs the oracle's extra bits";
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (talvo::index_t split_from :
       {std::numeric_limits<talvo::index_t>::max(), talvo::index_t{1}})
    for (std::size_t n = 1; n <= 8192; n *= 2) {
      talvo::FftPlan plan;
      ASSERT_TRUE(plan.prepare(static_cast<talvo::index_t>(n), split_from));
      for (int sign : {-1, +1}) {
        const auto x =
            random_complex(n, static_cast<std::uint32_t>(3 * n + sign + 5));
        std::vector<double> re(n), im(n), wre(n), wim(n);
        for (std::size_t k = 0; k < n; ++k)
          re[k] = static_cast<double>(x[k].real()),
          im[k] = static_cast<double>(x[k].imag());
        const talvo::ComplexView<> data{re.data(), im.data()},
            work{wre.data(), wim.data()};
        // The backward transform takes a spectrum in the plan's order.
        std::vector<cld> in = x;
        if (sign > 0)
          for (std::size_t k = 0; k < n; ++k) {
            const auto at = static_cast<std::size_t>(
                plan.position(static_cast<talvo::index_t>(k)));
            re[at] = static_cast<double>(x[k].real()),
            im[at] = static_cast<double>(x[k].imag());
          }
        if (sign < 0)
          plan.forward(data, work);
        else
          plan.backward(data, work);
        const talvo::ComplexView<> out = data;
        const auto want = oracle::dft(in, sign);
        std::vector<cld> diff(n);
        for (std::size_t k = 0; k < n; ++k) {
          const auto at = sign < 0 ? static_cast<std::size_t>(plan.position(
                                         static_cast<talvo::index_t>(k)))
                                   : k;
          diff[k] = cld(out.re[at], out.im[at]) - want[k];
        }
        const long double rel =
            talvo_test::norm2(diff) / talvo_test::norm2(want);
        const double stages = n > 1 ? std::log2(static_cast<double>(n)) : 1.0;
        EXPECT_LT(rel, eps * stages)
            << "n=" << n << " sign=" << sign << " split from " << split_from;
      }
    }
}

// The backward transform's first count values written by its last stage
// into another array: split arrays, interleaved pairs (R's complex
// vector), a stride of 3, or the input's own arrays; through the plain
// stages (radix-4 last stage, and radix-2 for odd log2 n) and the split.
// Each against the direct DFT, and nothing written from count on.
TEST(FftPlan, BackwardWritesItsFirstValuesIntoAnyDestination) {
  if (!oracle::extended_precision())
    GTEST_SKIP() << "the bound eps log2(n) needs the oracle's extra bits";
  constexpr double eps = std::numeric_limits<double>::epsilon();
  constexpr double kUntouched = 777.0;
  enum class Kind { split, interleaved, stride3, in_place };
  struct Case {
    std::size_t n, count;
    talvo::index_t split_from;
    Kind kind;
  };
  const talvo::index_t never = std::numeric_limits<talvo::index_t>::max();
  const Case cases[] = {
      {1, 1, never, Kind::interleaved},
      {2, 1, never, Kind::split},
      {4, 3, never, Kind::stride3},
      {8, 5, never, Kind::interleaved},
      {16, 16, never, Kind::interleaved},
      {64, 37, never, Kind::split},
      {512, 300, never, Kind::stride3},
      {1024, 1023, never, Kind::in_place},
      {2048, 1029, never, Kind::interleaved},
      {256, 129, 1, Kind::interleaved},
      {512, 300, 1, Kind::split},
      {1024, 1000, 1, Kind::stride3},
      {2048, 2048, 1, Kind::interleaved},
      {4096, 2049, 1, Kind::in_place},
      {128, 1, 1, Kind::interleaved},
  };
  for (const Case &c : cases) {
    talvo::FftPlan plan;
    ASSERT_TRUE(plan.prepare(static_cast<talvo::index_t>(c.n), c.split_from));
    const auto x = random_complex(c.n, static_cast<std::uint32_t>(c.n + 11));
    std::vector<double> re(c.n), im(c.n), wre(c.n), wim(c.n);
    for (std::size_t k = 0; k < c.n; ++k) {
      const auto at = static_cast<std::size_t>(
          plan.position(static_cast<talvo::index_t>(k)));
      re[at] = static_cast<double>(x[k].real());
      im[at] = static_cast<double>(x[k].imag());
    }
    std::vector<double> a(3 * c.n + 3, kUntouched), b(a);
    talvo::ComplexView<> out{a.data(), b.data()};
    if (c.kind == Kind::interleaved) out = {a.data(), a.data() + 1, 2};
    if (c.kind == Kind::stride3) out = {a.data(), b.data(), 3};
    if (c.kind == Kind::in_place) out = {re.data(), im.data()};
    plan.backward({re.data(), im.data()}, {wre.data(), wim.data()}, out,
                  static_cast<talvo::index_t>(c.count));
    const auto want = oracle::dft(x, +1);
    std::vector<cld> diff(c.count), head(want.begin(), want.begin() + c.count);
    for (std::size_t t = 0; t < c.count; ++t)
      diff[t] = cld(out.re[t * out.step], out.im[t * out.step]) - want[t];
    const double stages = c.n > 1 ? std::log2(static_cast<double>(c.n)) : 1.0;
    const std::string what =
        "n=" + std::to_string(c.n) + " count=" + std::to_string(c.count) +
        " kind=" + std::to_string(static_cast<int>(c.kind)) + " split from " +
        std::to_string(c.split_from);
    EXPECT_LT(talvo_test::norm2(diff) / talvo_test::norm2(head), eps * stages)
        << what;
    if (c.kind == Kind::in_place) continue;
    // Every element of a and b that no value t < count of out occupies.
    std::vector<bool> in_a(a.size(), false), in_b(b.size(), false);
    const std::size_t step = static_cast<std::size_t>(out.step);
    for (std::size_t t = 0; t < c.count; ++t) {
      in_a[t * step] = true;
      if (c.kind == Kind::interleaved) {
        in_a[t * step + 1] = true;
      } else {
        in_b[t * step] = true;
      }
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(in_a[i] || a[i] == kUntouched) << what << " a at " << i;
      ASSERT_TRUE(in_b[i] || b[i] == kUntouched) << what << " b at " << i;
    }
  }
}

// Transforms of a band of bins first ... last, on every length and band
// of the table: bands in the first quarter, sixteenth, ... of the length,
// where the stages skip what zeros alone enter or form the band's bins
// alone; bands that end in each quarter; a single bin, none, all; through
// the plain stages (lengths with and without the radix-2 stage) and the
// split, whose rows see every n1-th bin. f(plan, band) for each.
template <class F>
void for_each_band(F &&f) {
  const talvo::index_t never = std::numeric_limits<talvo::index_t>::max();
  struct Length {
    talvo::index_t n, split_from;
  };
  const Length lengths[] = {
      {1, never},  {2, never},  {4, never},   {8, never},    {16, never},
      {32, never}, {64, never}, {512, never}, {2048, never}, {4096, never},
      {128, 1},    {1024, 1},   {8192, 1}};
  for (const Length &len : lengths) {
    const talvo::index_t n = len.n;
    talvo::FftPlan plan;
    ASSERT_TRUE(plan.prepare(n, len.split_from));
    const talvo::Support bands[] = {{0, -1},
                                    {0, 0},
                                    {1, 1},
                                    {n - 1, n - 1},
                                    {1, n / 64},
                                    {1, n / 16 - 1},
                                    {3, n / 16},
                                    {n / 32, n / 4 - 1},
                                    {5, n / 4},
                                    {1, n / 2},
                                    {n / 3, n / 3 + 5},
                                    {n / 2, n - 1},
                                    {0, n - 1},
                                    {n / 8 + 1, 3 * n / 4 - 3}};
    for (const talvo::Support band : bands) {
      const bool none = band.first == 0 && band.last == -1;
      if (!none && (band.first > band.last || band.last >= n))
        continue;  // a band the short length does not have
      SCOPED_TRACE("n=" + std::to_string(n) + " split from " +
                   std::to_string(len.split_from) + " band " +
                   std::to_string(band.first) + ".." +
                   std::to_string(band.last));
      f(plan, n, band);
    }
  }
}

// A backward transform told that only the band holds values reads
// nothing else: with NaN at every other position, and NaN in the work
// array, it gives the very values (==, so but for the sign of a zero) the
// whole spectrum with zeros there gives, which the test above checks
// against the DFT; into R's interleaved pairs and in place.
TEST(FftPlan, BackwardOfABandReadsNothingOutsideIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for_each_band(
      [&](const talvo::FftPlan &plan, talvo::index_t n, talvo::Support band) {
        const auto x = random_complex(static_cast<std::size_t>(n), 17);
        std::vector<double> re(n, nan), im(n, nan), zre(n, 0.0), zim(n, 0.0);
        for (talvo::index_t k = band.first; k <= band.last; ++k) {
          const auto at = static_cast<std::size_t>(plan.position(k));
          zre[at] = re[at] = static_cast<double>(x[k].real());
          zim[at] = im[at] = static_cast<double>(x[k].imag());
        }
        std::vector<double> wre(n, nan), wim(n, nan), a(2 * n, nan);
        std::vector<double> zwre(n), zwim(n);
        const bool in_place = n % 3 == 1;  // n = 1, 4, 16, 64, 1024, 4096
        const talvo::ComplexView<> out =
            in_place ? talvo::ComplexView<>{re.data(), im.data()}
                     : talvo::ComplexView<>{a.data(), a.data() + 1, 2};
        plan.backward({re.data(), im.data()}, {wre.data(), wim.data()}, out, n,
                      band);
        plan.backward({zre.data(), zim.data()}, {zwre.data(), zwim.data()});
        for (talvo::index_t t = 0; t < n; ++t) {
          ASSERT_EQ(out.re[t * out.step], zre[t]) << "t=" << t;
          ASSERT_EQ(out.im[t * out.step], zim[t]) << "t=" << t;
        }
      });
}

// A forward transform asked for the band's bins alone gives them as the
// whole transform does, bit for bit.
TEST(FftPlan, ForwardOfABandFormsItsBinsAsTheWholeDoes) {
  for_each_band(
      [&](const talvo::FftPlan &plan, talvo::index_t n, talvo::Support band) {
        const auto x = random_complex(static_cast<std::size_t>(n), 29);
        std::vector<double> re(n), im(n), wre(n), wim(n);
        for (talvo::index_t t = 0; t < n; ++t) {
          re[t] = static_cast<double>(x[t].real());
          im[t] = static_cast<double>(x[t].imag());
        }
        std::vector<double> zre = re, zim = im;
        plan.forward({re.data(), im.data()}, {wre.data(), wim.data()}, band);
        plan.forward({zre.data(), zim.data()}, {wre.data(), wim.data()});
        for (talvo::index_t k = band.first; k <= band.last; ++k) {
          const auto at = static_cast<std::size_t>(plan.position(k));
          ASSERT_EQ(std::memcmp(&re[at], &zre[at], sizeof(double)), 0)
              << "bin " << k;
          ASSERT_EQ(std::memcmp(&im[at], &zim[at], sizeof(double)), 0)
              << "bin " << k;
        }
      });
}

// The halves of the transforms that the time-major rows go through take
// the band as the whole transforms do: backward_inner() (plain stages)
// reads nothing outside it and leaves the very inner result in the array
// inner_in_other() names; forward_rest() forms the band's bins bit for
// bit (plain stages after the first, or the split's rows).
TEST(FftPlan, TheRowsPathsHalvesTakeABandAsTheWholeDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for_each_band([&](const talvo::FftPlan &plan, talvo::index_t n,
                    talvo::Support band) {
    if (n < 16) return;
    const auto x = random_complex(static_cast<std::size_t>(n), 41);
    std::vector<double> re(n), im(n), zre(n), zim(n), wre(n), wim(n);
    for (talvo::index_t t = 0; t < n; ++t) {
      zre[t] = re[t] = static_cast<double>(x[t].real());
      zim[t] = im[t] = static_cast<double>(x[t].imag());
    }
    plan.forward_rest({re.data(), im.data()}, {wre.data(), wim.data()}, band);
    plan.forward_rest({zre.data(), zim.data()}, {wre.data(), wim.data()});
    for (talvo::index_t k = band.first; k <= band.last; ++k) {
      const auto at = static_cast<std::size_t>(plan.position(k));
      ASSERT_EQ(std::memcmp(&re[at], &zre[at], sizeof(double)), 0) << k;
      ASSERT_EQ(std::memcmp(&im[at], &zim[at], sizeof(double)), 0) << k;
    }
    if (plan.position(1) != 1) return;  // the split: no inner half
    std::vector<double> bre(n, nan), bim(n, nan), ore(n, nan), oim(n, nan);
    std::fill(zre.begin(), zre.end(), 0.0);
    std::fill(zim.begin(), zim.end(), 0.0);
    for (talvo::index_t k = band.first; k <= band.last; ++k) {
      zre[k] = bre[k] = static_cast<double>(x[k].real());
      zim[k] = bim[k] = static_cast<double>(x[k].imag());
    }
    std::vector<double> zore(n), zoim(n);
    plan.backward_inner({bre.data(), bim.data()}, {ore.data(), oim.data()},
                        band);
    plan.backward_inner({zre.data(), zim.data()}, {zore.data(), zoim.data()},
                        talvo::Support{0, n - 1});
    const bool other = plan.inner_in_other();
    for (talvo::index_t t = 0; t < n; ++t) {
      ASSERT_EQ(other ? ore[t] : bre[t], other ? zore[t] : zre[t]) << t;
      ASSERT_EQ(other ? oim[t] : bim[t], other ? zoim[t] : zim[t]) << t;
    }
  });
}

// The time-major rows' forward path, forward_rows() then forward_rest(),
// gives the very bits forward() gives for the same series with zeros after
// count: signs of zeros too, which a phase's atan2 turns into 0 or pi. The
// series hold zeros of both signs, all of them in the first, where every
// output is a zero.
class SeriesSource final : public talvo::TileSource {
 public:
  explicit SeriesSource(const std::vector<std::vector<double>> &re,
                        const std::vector<std::vector<double>> &im)
      : re_(re), im_(im) {}
  void get(talvo::index_t t, talvo::index_t times, talvo::index_t,
           talvo::index_t nb, talvo::Tile &tile) const override {
    for (talvo::index_t b = 0; b < nb; ++b)
      for (talvo::index_t i = 0; i < times; ++i) {
        tile.re[b][i] = re_[b][t + i];
        tile.im[b][i] = im_[b][t + i];
      }
  }

 private:
  const std::vector<std::vector<double>> &re_, &im_;
};

TEST(FftPlan, TheForwardRowsPathGivesTheWholeTransformsBits) {
  const talvo::index_t never = std::numeric_limits<talvo::index_t>::max();
  struct Case {
    talvo::index_t n, split_from, count, nb;
  };
  const Case cases[] = {{128, never, 128, 8},     {256, never, 219, 3},
                        {1024, never, 1000, 8},   {4096, never, 2051, 5},
                        {16384, 1, 16384, 8},     {16384, 1, 9001, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " count=" +
                 std::to_string(c.count) + " nb=" + std::to_string(c.nb));
    talvo::FftPlan plan;
    ASSERT_TRUE(plan.prepare(c.n, c.split_from));
    ASSERT_TRUE(plan.reads_rows());
    const auto n = static_cast<std::size_t>(c.n);
    std::vector<std::vector<double>> re(c.nb), im(c.nb), ore(c.nb), oim(c.nb);
    std::vector<talvo::ComplexView<>> out(c.nb);
    for (talvo::index_t b = 0; b < c.nb; ++b) {
      const auto x = random_complex(n, static_cast<std::uint32_t>(53 + b));
      re[b].assign(n, 0.0);
      im[b].assign(n, 0.0);
      for (talvo::index_t t = 0; t < c.count; ++t) {
        const double sign = (t * 7 + b) % 3 == 0 ? -1.0 : 1.0;
        const bool zero = b == 0 || t % (b + 2) == 0;
        re[b][t] = zero ? sign * 0.0 : static_cast<double>(x[t].real());
        im[b][t] = zero ? -sign * 0.0 : static_cast<double>(x[t].imag());
      }
      ore[b].assign(n, 0.0);
      oim[b].assign(n, 0.0);
      out[b] = talvo::ComplexView<>{ore[b].data(), oim[b].data()};
    }
    std::vector<double> wre(n), wim(n);
    plan.forward_rows(SeriesSource(re, im), c.nb, c.count, out.data(),
                      {wre.data(), wim.data()});
    for (talvo::index_t b = 0; b < c.nb; ++b) {
      plan.forward_rest(out[b], {wre.data(), wim.data()});
      plan.forward({re[b].data(), im[b].data()}, {wre.data(), wim.data()});
      ASSERT_EQ(std::memcmp(ore[b].data(), re[b].data(), n * sizeof(double)),
                0)
          << "b=" << b;
      ASSERT_EQ(std::memcmp(oim[b].data(), im[b].data(), n * sizeof(double)),
                0)
          << "b=" << b;
    }
  }
}

// Long transforms on a closed form: a sum of on-bin complex exponentials
// transforms to n times their amplitudes at their bins and zero elsewhere,
// and back.
TEST(FftPlan, LongTransformsOfExponentials) {
  const long double two_pi = oracle::kTwoPi;
  for (talvo::index_t n : {talvo::index_t{1} << 14, talvo::index_t{1} << 17,
                           talvo::index_t{1} << 20}) {
    const talvo::index_t bins[] = {0, 1, 3, n / 2 - 1, n / 2, n - 7};
    const cld amp[] = {cld(1, 0), cld(0.5, -2), cld(-1, 1),
                       cld(3, 0), cld(0, 1),    cld(0.25, 0.25)};
    std::vector<double> re(n), im(n), wre(n), wim(n);
    for (talvo::index_t t = 0; t < n; ++t) {
      cld v = 0;
      for (int m = 0; m < 6; ++m) {
        const long double a =
            two_pi * static_cast<long double>((bins[m] * t) % n) / n;
        v += amp[m] * cld(std::cos(a), std::sin(a));
      }
      re[t] = static_cast<double>(v.real()),
      im[t] = static_cast<double>(v.imag());
    }
    const std::vector<double> re0 = re, im0 = im;
    talvo::FftPlan plan;
    ASSERT_TRUE(plan.prepare(n));
    const talvo::ComplexView<> spectrum{re.data(), im.data()};
    plan.forward(spectrum, {wre.data(), wim.data()});
    std::vector<cld> want(n, 0);
    for (int m = 0; m < 6; ++m)
      want[bins[m]] = amp[m] * static_cast<long double>(n);
    double worst = 0;
    for (talvo::index_t k = 0; k < n; ++k) {
      const talvo::index_t at = plan.position(k);
      worst = std::max<double>(
          worst, std::abs(cld(spectrum.re[at], spectrum.im[at]) - want[k]));
    }
    EXPECT_LT(worst, 1e-15 * n * std::log2(static_cast<double>(n))) << n;
    const talvo::ComplexView<> back = spectrum;
    plan.backward(back, {wre.data(), wim.data()});
    worst = 0;
    for (talvo::index_t t = 0; t < n; ++t)
      worst = std::max<double>(
          worst, std::hypot(back.re[t] / n - re0[t], back.im[t] / n - im0[t]));
    EXPECT_LT(worst, 1e-14 * std::log2(static_cast<double>(n))) << n;
  }
}

}  // namespace

// Where the plan splits: where the plain stages' 44 n bytes (data, work
// array, twiddles) exceed half the machine's largest cache, never below
// 2^14 points, always above 2^22, and with an unknown cache (0) as for one
// of 8 MiB.
TEST(FftPlan, SplitsWhereThePlainStagesOutgrowHalfTheCache) {
  using talvo::index_t;
  struct Case {
    index_t n;
    std::int64_t cache;
    bool split;
  };
  constexpr std::int64_t MiB = std::int64_t{1} << 20;
  const Case cases[] = {
      {index_t{1} << 18, 32 * MiB, false},   // 11.5 MiB of 16
      {index_t{1} << 19, 32 * MiB, true},    // 23 MiB of 16
      {index_t{1} << 16, 4 * MiB, true},     // 2.9 MiB of 2
      {index_t{1} << 15, 4 * MiB, false},    // 1.4 MiB of 2
      {index_t{1} << 13, 1, false},          // short: never
      {index_t{1} << 23, 1024 * MiB, true},  // long: always
      {index_t{1} << 17, 0, true},           // unknown cache: as 8 MiB
      {index_t{1} << 16, 0, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(talvo::FftPlan::splits(c.n, c.cache), c.split)
        << "n=" << c.n << " cache=" << c.cache;
}
