#include "wwz.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../config.h"
#include "histogram.h"

namespace talvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// exp(-36.9) = 9.4e-17: beyond c omega^2 (t - tau)^2 = 36.9 a weight is
// below 1e-16 of the window's peak and leaves every sum unchanged in its
// last bit or near it.
constexpr double kReach = 36.9;

// The weight's recurrence along a regular grid of shifts restarts from
// exp() after this many shifts (32 steps of each of four lanes, below).
constexpr index_t kRestart = 128;

// Whether the shifts lie on a regular grid, tau_m = tau_0 + m step to
// 1e-9 of the step; step := that step.
bool regular_shifts(const double *tau, index_t T, double &step) {
  if (T < 2) {
    step = 1.0;
    return true;
  }
  step = (tau[T - 1] - tau[0]) / static_cast<double>(T - 1);
  if (!(step > 0.0)) return false;
  for (index_t m = 0; m < T; ++m) {
    const double on = tau[0] + static_cast<double>(m) * step;
    if (std::fabs(tau[m] - on) > 1e-9 * step) return false;
  }
  return true;
}

// The points' and shifts' times less one origin (the middle of the
// record), so that omega t stays as small as the record allows and its
// rounding with it.
struct Clock {
  const double *t;    // n times less the origin
  const double *tau;  // T shifts less the origin
  index_t n, T;
  bool regular;
  double step;
};

// acc[s Tp + m] += w(t_a, tau_m) f_a[s] for every point a and every shift
// m within the weight's reach of it, w = exp(-k (t_a - tau_m)^2), Tp the
// accumulator's row length (T rounded up to whole lanes); with Squares the
// last term is w^2 itself (f_a[K-1] unused). terms(a, f) fills the
// point's K values. The shifts within reach of a point move forward with
// the points, so the window is found by two indices that only advance.
//
// On a regular grid of shifts four consecutive shifts go together, one a
// lane, each lane its own recurrence of step 4 dtau: from w_m and r_m =
// w_{m+1} / w_m, the lanes start at w_m, w_m r_m, w_m r_m^2 q, ... and
// each steps by R_m = r_m r_{m+1} r_{m+2} r_{m+3} = r_m^4 q^6, which
// falls by q^16 a step (q = exp(-2 k dtau^2)). Two exponentials start a
// run of 128 shifts; the lanes' rounding grows as steps^2 eps / 2, below
// 6e-14 of the weight. A run is rounded up to whole lanes: the shifts
// added at its end lie beyond the reach, their weights below 1e-16 of the
// peak, and the accumulator has room for them.
constexpr index_t kLanes = 4;

index_t lane_padded(index_t T) {
  return (T + kLanes - 1) / kLanes * kLanes + kLanes;
}

template <int K, bool Squares, class Terms>
void scatter(const Clock &clk, double k, Terms terms, double *acc) {
  const double d = std::sqrt(kReach / k);
  const double step = clk.step;
  const index_t Tp = lane_padded(clk.T);
  const double q = std::exp(-2.0 * k * step * step);
  const double q2 = q * q, q4 = q2 * q2, q6 = q4 * q2, q16 = q4 * q4 * q4 * q4;
  constexpr int kPlain = Squares ? K - 1 : K;
  index_t lo = 0, hi = 0;
  double f[K];
  for (index_t a = 0; a < clk.n; ++a) {
    const double t = clk.t[a];
    while (lo < clk.T && clk.tau[lo] < t - d) ++lo;
    if (hi < lo) hi = lo;
    while (hi < clk.T && clk.tau[hi] <= t + d) ++hi;
    if (lo >= hi) continue;
    terms(a, f);
    if (clk.regular) {
      for (index_t m0 = lo; m0 < hi; m0 += kRestart) {
        const index_t m1 = std::min(hi, m0 + kRestart);
        // The start from tau_0 + m0 step, the grid's own form of the shift.
        const double u = clk.tau[0] + static_cast<double>(m0) * step - t;
        const double w0 = std::exp(-k * u * u);
        const double r0 = std::exp(-k * step * (2.0 * u + step));
        double w[kLanes], R[kLanes];
        w[0] = w0;
        w[1] = w0 * r0;
        w[2] = w[1] * (r0 * q);
        w[3] = w[2] * (r0 * q2);
        const double r2 = r0 * r0, R0 = r2 * r2 * q6;
        R[0] = R0;
        R[1] = R0 * q4;
        R[2] = R[1] * q4;
        R[3] = R[2] * q4;
        for (index_t m = m0; m < m1; m += kLanes) {
          for (int s = 0; s < kPlain; ++s) {
            double *row = acc + s * Tp + m;
            TALVO_UNROLL(4)
            for (int l = 0; l < kLanes; ++l) row[l] += w[l] * f[s];
          }
          if (Squares) {
            double *row = acc + (K - 1) * Tp + m;
            TALVO_UNROLL(4)
            for (int l = 0; l < kLanes; ++l) row[l] += w[l] * w[l];
          }
          TALVO_UNROLL(4)
          for (int l = 0; l < kLanes; ++l) {
            w[l] *= R[l];
            R[l] *= q16;
          }
        }
      }
    } else {
      for (index_t m = lo; m < hi; ++m) {
        const double u = clk.tau[m] - t;
        const double w = std::exp(-k * u * u);
        for (int s = 0; s < kPlain; ++s) acc[s * Tp + m] += w * f[s];
        if (Squares) acc[(K - 1) * Tp + m] += w * w;
      }
    }
  }
}

// A shift in a gap: its nearest point lies so far out in the window's
// tail (k g^2 > 2, a weight below e^-2 of the peak) that the reach, set
// against the peak, would leave out points whose weights are not
// negligible against the ones that are there. Its ten sums (the terms of
// wwz_transform, in the accumulator's column m) are made again from every
// point within sqrt(g^2 + 36.9 / k) of it, each weight from exp(): the
// points left out are then below 1e-16 of the largest weight present.
constexpr double kGap = 2.0;

void gap_sums(const Clock &clk, const double *x, const double *cs,
              const double *sn, double k, index_t m, double g, index_t Tp,
              double *acc) {
  const double v = clk.tau[m], d = std::sqrt(g * g + kReach / k);
  const double *first = std::lower_bound(clk.t, clk.t + clk.n, v - d);
  double r[10] = {};
  for (const double *p = first; p < clk.t + clk.n && *p <= v + d; ++p) {
    const index_t a = p - clk.t;
    const double u = *p - v, w = std::exp(-k * u * u);
    const double c = cs[a], si = sn[a], y = x[a];
    r[0] += w;
    r[1] += w * y;
    r[2] += w * y * y;
    r[3] += w * c;
    r[4] += w * si;
    r[5] += w * (c * c - si * si);
    r[6] += w * (2.0 * c * si);
    r[7] += w * y * c;
    r[8] += w * y * si;
    r[9] += w * w;
  }
  for (int s = 0; s < 10; ++s) acc[s * Tp + m] = r[s];
}

// gap[m] := the distance from shift m to its nearest point.
void nearest_points(const Clock &clk, double *gap) {
  for (index_t m = 0; m < clk.T; ++m) {
    const double v = clk.tau[m];
    const double *p = std::lower_bound(clk.t, clk.t + clk.n, v);
    double g = HUGE_VAL;
    if (p < clk.t + clk.n) g = *p - v;
    if (p > clk.t) g = std::min(g, v - p[-1]);
    gap[m] = g;
  }
}

// What a shift's fit needs of the weights alone, the trigonometric sums
// turned to the shift's phase: the weights' sum W, the means <cos> and
// <sin> of cos(omega (t - tau)) and sin(omega (t - tau)), the inverse
// (gcc, gcs, gss) of their weighted covariance matrix, N_eff, and the
// turn's cos(omega tau), sin(omega tau). ok is false where the window
// holds no weight or the covariance is singular.
struct Geometry {
  double W, mc, ms, gcc, gcs, gss, neff, ca, sa;
  bool ok;
};

// From the sums W, C, S, C2, S2, W2 (C = sum w cos omega t, C2 = sum w
// cos 2 omega t, ...) at the shift v (less the origin).
Geometry geometry(double W, double C, double S, double C2, double S2, double W2,
                  double omega, double v) {
  Geometry g{};
  g.neff = W > 0.0 ? W * W / W2 : 0.0;
  g.W = W;
  g.ca = std::cos(omega * v);
  g.sa = std::sin(omega * v);
  if (!(W > 0.0)) return g;
  const double c2a = g.ca * g.ca - g.sa * g.sa, s2a = 2.0 * g.ca * g.sa;
  // cos(omega (t - tau)) = cos(omega t) cos(omega tau) + sin(omega t)
  // sin(omega tau), and the same for twice the angles.
  g.mc = (g.ca * C + g.sa * S) / W;
  g.ms = (g.ca * S - g.sa * C) / W;
  const double cos2 = (c2a * C2 + s2a * S2) / W;
  const double sin2 = (c2a * S2 - s2a * C2) / W;
  // The weighted covariances of cos and sin about their means: cos^2 =
  // (1 + cos 2) / 2, sin^2 = (1 - cos 2) / 2, cos sin = sin 2 / 2.
  const double mcc = 0.5 * (1.0 + cos2) - g.mc * g.mc;
  const double mss = 0.5 * (1.0 - cos2) - g.ms * g.ms;
  const double mcs = 0.5 * sin2 - g.mc * g.ms;
  const double det = mcc * mss - mcs * mcs;
  // A covariance whose determinant is lost in the rounding of its terms
  // (one or two points in effect) gives no fit.
  if (!(det > 1e-12 * std::max(mcc * mss, 1e-300))) return g;
  g.gcc = mss / det;
  g.gss = mcc / det;
  g.gcs = -mcs / det;
  g.ok = true;
  return g;
}

// The fit of the data's sums X = sum w x, XX = sum w x^2, XC = sum w x cos
// omega t, XS = sum w x sin omega t at a shift of geometry g: the
// coefficient y2 - i y3, WWZ and WWA (Foster's eqs. 10-13). The constant
// is fitted with the two waves, so only their covariances with x about
// the weighted means enter: V_y = b' G b with b the covariances of x with
// cos and sin and G their inverse covariance matrix.
struct Fit {
  double wwz, amplitude, re, im;
};

Fit fit(const Geometry &g, double X, double XX, double XC, double XS) {
  if (!g.ok) return Fit{kNaN, kNaN, kNaN, kNaN};
  const double mx = X / g.W;
  const double xc = (g.ca * XC + g.sa * XS) / g.W;
  const double xs = (g.ca * XS - g.sa * XC) / g.W;
  const double bc = xc - mx * g.mc, bs = xs - mx * g.ms;
  const double y2 = g.gcc * bc + g.gcs * bs;
  const double y3 = g.gcs * bc + g.gss * bs;
  const double vy = y2 * bc + y3 * bs;
  const double vx = XX / g.W - mx * mx;
  Fit f;
  f.wwz = (g.neff - 3.0) * vy / (2.0 * (vx - vy));
  f.amplitude = std::hypot(y2, y3);
  f.re = y2;
  f.im = -y3;
  return f;
}

// The times less the middle of the record, in scratch of n + T.
bool centred_clock(const UnevenSeries &s, const WwzGrid &g, Vector &store,
                   Clock &clk) {
  if (!store.allocate(s.n + g.T)) return false;
  const double origin = 0.5 * (s.time[0] + s.time[s.n - 1]);
  double *t = store.data(), *tau = t + s.n;
  for (index_t a = 0; a < s.n; ++a) t[a] = s.time[a] - origin;
  for (index_t m = 0; m < g.T; ++m) tau[m] = g.tau[m] - origin;
  clk.t = t;
  clk.tau = tau;
  clk.n = s.n;
  clk.T = g.T;
  double step = 1.0;
  clk.regular = regular_shifts(tau, g.T, step);
  clk.step = step;
  return true;
}

// cos(omega t_a), sin(omega t_a) for every point.
void point_phases(const Clock &clk, double omega, double *c, double *s) {
  for (index_t a = 0; a < clk.n; ++a) {
    const double angle = omega * clk.t[a];
    c[a] = std::cos(angle);
    s[a] = std::sin(angle);
  }
}

}  // namespace

Outcome wwz_transform(const UnevenSeries &s, const WwzGrid &g,
                      const WwzOutput &out) {
  Vector store, phases, sums;
  Clock clk{};
  Vector gaps;
  if (!(centred_clock(s, g, store, clk) && phases.allocate(2 * s.n) &&
        sums.allocate(10 * lane_padded(g.T)) && gaps.allocate(g.T))) {
    // A failed call never passes for a result.
    const index_t size = g.T * g.J;
    for (double *v : {out.wwz, out.amplitude, out.n_eff, out.weight})
      fill_nan(v, size);
    fill_nan(out.coef, 2 * size);
    return Outcome::no_memory;
  }
  double *cs = phases.data(), *sn = cs + s.n, *acc = sums.data();
  const index_t Tp = lane_padded(g.T);
  double *gap = gaps.data();
  nearest_points(clk, gap);
  const double *x = s.value;
  for (index_t j = 0; j < g.J; ++j) {
    const double omega = g.omega[j];
    point_phases(clk, omega, cs, sn);
    std::fill(acc, acc + 10 * Tp, 0.0);
    scatter<10, true>(
        clk, g.c * omega * omega,
        [&](index_t a, double *f) {
          const double c = cs[a], si = sn[a], v = x[a];
          f[0] = 1.0;
          f[1] = v;
          f[2] = v * v;
          f[3] = c;
          f[4] = si;
          f[5] = c * c - si * si;
          f[6] = 2.0 * c * si;
          f[7] = v * c;
          f[8] = v * si;
        },
        acc);
    const double k = g.c * omega * omega;
    for (index_t m = 0; m < g.T; ++m)
      if (k * gap[m] * gap[m] > kGap)
        gap_sums(clk, x, cs, sn, k, m, gap[m], Tp, acc);
    for (index_t m = 0; m < g.T; ++m) {
      const double *r = acc + m;
      const Geometry geo = geometry(r[0], r[3 * Tp], r[4 * Tp], r[5 * Tp],
                                    r[6 * Tp], r[9 * Tp], omega, clk.tau[m]);
      const Fit f = fit(geo, r[Tp], r[2 * Tp], r[7 * Tp], r[8 * Tp]);
      const index_t at = j * g.T + m;
      out.wwz[at] = f.wwz;
      out.amplitude[at] = f.amplitude;
      out.coef[2 * at] = f.re;
      out.coef[2 * at + 1] = f.im;
      out.n_eff[at] = geo.neff;
      out.weight[at] = geo.W;
    }
  }
  return Outcome::done;
}

void uneven_red_noise(const double *t, index_t n, double persistence, double sd,
                      NormalSource &noise, double *x) {
  if (n < 1) return;
  x[0] = sd * noise.draw();
  for (index_t i = 1; i < n; ++i) {
    const double phi =
        persistence > 0.0 ? std::exp(-(t[i] - t[i - 1]) / persistence) : 0.0;
    x[i] = phi * x[i - 1] + sd * std::sqrt(1.0 - phi * phi) * noise.draw();
  }
}

Outcome wwz_red_noise_quantiles(const UnevenSeries &times, const WwzGrid &g,
                                const WwzNull &q, NormalSource &noise,
                                LoopMonitor &monitor, double *point,
                                double *mean) {
  const index_t n = times.n, T = g.T, J = g.J;
  std::fill(point, point + J, kNaN);
  std::fill(mean, mean + J, kNaN);
  Vector store, phases, sums, series, shapes;
  Clock clk{};
  Histogram hz = wwz_histogram(), ha = wwz_power_histogram();
  // The weights' geometry of every coefficient is the same for every
  // surrogate (they share the series' times): it is made once, 9 doubles a
  // coefficient, and each surrogate then needs four sums a pair. The sums
  // keep the plain reach: the shifts in a gap that wwz_transform sums again
  // lie inside the cone as a rule (a window whose nearest point is two
  // dilations away holds about a twentieth of its even weight), which the
  // quantiles leave out, and a quantile over surrogates needs no digits
  // beyond the eighth.
  constexpr index_t kGeo = 9;
  if (!(centred_clock(times, g, store, clk) && phases.allocate(2 * n) &&
        sums.allocate(6 * lane_padded(T)) && series.allocate(n) &&
        shapes.allocate(kGeo * T * J) && hz.allocate(J) && ha.allocate(J)))
    return Outcome::no_memory;
  double *cs = phases.data(), *sn = cs + n, *acc = sums.data();
  double *geo = shapes.data(), *x = series.data();
  const index_t Tp = lane_padded(T);
  for (index_t j = 0; j < J; ++j) {
    const double omega = g.omega[j];
    point_phases(clk, omega, cs, sn);
    std::fill(acc, acc + 6 * Tp, 0.0);
    scatter<6, true>(
        clk, g.c * omega * omega,
        [&](index_t a, double *f) {
          const double c = cs[a], si = sn[a];
          f[0] = 1.0;
          f[1] = c;
          f[2] = si;
          f[3] = c * c - si * si;
          f[4] = 2.0 * c * si;
        },
        acc);
    for (index_t m = 0; m < T; ++m) {
      const double *r = acc + m;
      const Geometry e = geometry(r[0], r[Tp], r[2 * Tp], r[3 * Tp], r[4 * Tp],
                                  r[5 * Tp], omega, clk.tau[m]);
      double *p = geo + kGeo * (j * T + m);
      p[0] = e.ok ? e.W : 0.0;
      p[1] = e.mc;
      p[2] = e.ms;
      p[3] = e.gcc;
      p[4] = e.gcs;
      p[5] = e.gss;
      p[6] = e.neff;
      p[7] = e.ca;
      p[8] = e.sa;
    }
  }
  // The centring's line in time: its mean time and sum of squares.
  double tbar = 0.0, tss = 0.0;
  for (index_t a = 0; a < n; ++a) tbar += clk.t[a];
  tbar /= static_cast<double>(n);
  for (index_t a = 0; a < n; ++a) tss += (clk.t[a] - tbar) * (clk.t[a] - tbar);
  const double var = q.sd * q.sd;
  for (index_t k = 0; k < q.nsim; ++k) {
    uneven_red_noise(times.time, n, q.persistence, q.sd, noise, x);
    double xbar = 0.0;
    for (index_t a = 0; a < n; ++a) xbar += x[a];
    xbar /= static_cast<double>(n);
    double slope = 0.0;
    if (q.detrend && tss > 0.0) {
      for (index_t a = 0; a < n; ++a)
        slope += (clk.t[a] - tbar) * (x[a] - xbar);
      slope /= tss;
    }
    for (index_t a = 0; a < n; ++a) x[a] -= xbar + slope * (clk.t[a] - tbar);
    for (index_t j = 0; j < J; ++j) {
      const double omega = g.omega[j];
      point_phases(clk, omega, cs, sn);
      std::fill(acc, acc + 4 * Tp, 0.0);
      scatter<4, false>(
          clk, g.c * omega * omega,
          [&](index_t a, double *f) {
            const double v = x[a];
            f[0] = v;
            f[1] = v * v;
            f[2] = v * cs[a];
            f[3] = v * sn[a];
          },
          acc);
      double power = 0.0;
      index_t counted = 0;
      for (index_t m = 0; m < T; ++m) {
        if (q.outside[j * T + m] == 0) continue;
        const double *p = geo + kGeo * (j * T + m);
        const double *r = acc + m;
        if (!(p[0] > 0.0)) continue;
        Geometry e{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], true};
        const Fit f = fit(e, r[0], r[Tp], r[2 * Tp], r[3 * Tp]);
        hz.add(j, f.wwz);
        power += f.amplitude * f.amplitude;
        ++counted;
      }
      if (counted > 0) ha.add(j, power / static_cast<double>(counted) / var);
    }
    if (!monitor.proceed(k + 1, q.nsim)) return Outcome::stopped;
  }
  if (q.counts != nullptr) hz.add_counts(J, q.counts);
  if (q.mean_counts != nullptr) ha.add_counts(J, q.mean_counts);
  for (index_t j = 0; j < J; ++j) {
    point[j] = hz.quantile(j, q.level);
    mean[j] = var * ha.quantile(j, q.level);
  }
  return Outcome::done;
}

}  // namespace talvo
