#pragma once
// Window aggregates whose value at bar b depends only on the values inside
// the window [b-n+1, b] (cut at bar 0) and on n: never on b itself, on the
// bar a calculation started from, on how it stepped forward, on how often the
// newest bar was recomputed, or on how much history was loaded before the
// window.
//
// What defines the value: exact arithmetic rounded once. SUM is the exact
// sum of the window's values, correctly rounded (half to even); MA that
// divided by n; WMA the exact weighted sum, rounded, divided by n(n+1)/2;
// the dispersions come from the spread n*sum(x^2) - sum(x)^2, computed
// exactly and rounded once; MULAR is the exact product, rounded once.
//
// How it is computed. A forward step slides the previous window: the newest
// bar's terms are added and the leaving bar's removed in double-double
// (hi + lo) with a running bound of the error. When the bound settles the
// rounding of the exact value (the estimate +- the bound rounds to one
// double), that double is the correctly rounded value; when it does not, or
// the window is met without the previous one, the window is summed exactly
// (expansions, exact_sum.h, oldest bar first), which also renews the
// estimate. Either way the value is the same function of the window.
//
// Squares and weighted values are exact as two doubles each (x*x and its
// rounding error from a fused multiply-add). A value so large or so small
// that they are not (OutsideSquareRange) keeps the window from sliding: it
// is summed afresh while the value is inside it, oldest bar first, and the
// dispersions then take two passes (mean, then squared deviations).
//
// An aggregate is a trivially copyable struct of doubles with
//   using Item = ...;                                  what one bar contributes
//   template <class Source>
//   static int32_t Exact(const Source&, int32_t n, int64_t b, Agg*);
//       the window of n bars ending at b summed exactly, afresh
//   void Slide(const Item& in, const Item* out, int32_t n);
//       the next window: `in` enters, `out` leaves (null while it grows)
//   bool Slidable() const;                             whether Slide may follow
// and a Settle routine that gives its correctly rounded value, summing the
// window exactly where the estimate cannot settle it. A column kernel that
// walks with the same routines (WalkColumn) repeats the per-bar values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "formula/eval/builtins/exact_product.h"
#include "formula/eval/builtins/exact_sum.h"
#include "formula/eval/builtins/steps.h"
#include "formula/eval/builtins/support.h"

namespace window {

// Expansions for summing a window exactly: two parts hold a window of
// prices, three their squares; the rest is room for values of very
// different sizes.
using ExactWindowSum = exact::ExactSum<24>;

// The first bar of the window of n bars ending at b, cut at bar 0.
inline int64_t WindowStart(int32_t n, int64_t b) { return std::max<int64_t>(b - n + 1, 0); }

// Values whose square (or weighted value) is not exact in two doubles: too
// large to square without overflow, or so small that the rounding error of
// the square underflows.
inline bool OutsideSquareRange(double x) {
  const double a = std::fabs(x);
  return a > 0x1p448 || (a != 0.0 && a < 0x1p-448);
}

// A sum estimated as hi + lo, within err of the exact sum of its terms: err
// adds up the exact rounding errors of lo, which for the values of a chart
// are mostly none, so that a sum of few bits stays exact.
struct RunningSum {
  double hi = 0.0;
  double lo = 0.0;
  double err = 0.0;

  // Adds the finite x (or removes it: x negated).
  void Add(double x) {
    double t = 0.0;
    double r = 0.0;
    exact::TwoSum(hi, x, &hi, &t);
    exact::TwoSum(lo, t, &lo, &r);
    err += std::fabs(r);
  }
  // Adds p + e (two terms of one value, e the smaller).
  void Add2(double p, double e) {
    double t = 0.0;
    double r1 = 0.0;
    double r2 = 0.0;
    exact::TwoSum(hi, p, &hi, &t);
    exact::TwoSum(t, e, &t, &r1);
    exact::TwoSum(lo, t, &lo, &r2);
    err += std::fabs(r1) + std::fabs(r2);
  }
  // Adds p + e (two terms of one value, e the smaller) with a bound of the
  // roundings in err rather than their exact sum: for sums that are not
  // rounded themselves (the spread's), where ties do not matter.
  void Add2Bounded(double p, double e) {
    double t = 0.0;
    exact::TwoSum(hi, p, &hi, &t);
    const double u = t + e;
    lo += u;
    err += (std::fabs(u) + std::fabs(lo)) * 0x1p-53;
  }
  bool Finite() const { return std::isfinite(hi) && std::isfinite(lo) && std::isfinite(err); }
  // The correctly rounded sum in *r, when the bound settles it: the
  // estimate plus or minus twice the bound rounds to the same double.
  bool Settled(double* r) const {
    double s = 0.0;
    double t = 0.0;
    exact::TwoSum(hi, lo, &s, &t);
    const double slack = 2.0 * err;
    if (!(s + (t + slack) == s && s + (t - slack) == s)) return false;
    *r = s;
    return true;
  }
  // The estimate of an exact sum: its two largest parts, the rest bounded.
  template <int Capacity>
  static RunningSum Of(const exact::ExactSum<Capacity>& x) {
    RunningSum r;
    const int32_t k = static_cast<int32_t>(x.parts);
    if (!x.Exact()) {
      r.hi = x.RoundedFinite();
      r.err = HUGE_VAL;
      return r;
    }
    if (k > 0) r.hi = x.part[k - 1];
    if (k > 1) exact::TwoSum(r.hi, x.part[k - 2], &r.hi, &r.lo);
    for (int32_t i = 0; i < k - 2; ++i) r.err += std::fabs(x.part[i]);
    r.err *= 1.0 + 0x1p-50;
    return r;
  }
};

// Counts of the window's non-finite values, which the sums leave out.
struct NonFinite {
  double posInf = 0.0;
  double negInf = 0.0;
  double nan = 0.0;

  // Counts x (sign -1: uncounts it); false when x is finite.
  bool Count(double x, double sign) {
    if (std::isfinite(x)) return false;
    double& count = std::isnan(x) ? nan : x > 0.0 ? posInf : negInf;
    count += sign;
    return true;
  }
  bool Any() const { return posInf != 0.0 || negInf != 0.0 || nan != 0.0; }
  // The sum of a window with these values: NaN with a NaN or infinities of
  // both signs, else the infinity.
  double Sum() const {
    if (nan > 0.0 || (posInf > 0.0 && negInf > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return posInf > 0.0 ? HUGE_VAL : -HUGE_VAL;
  }
};

// SUM, MA, SMMA, XMA, AVEDEV, DEVSQ, VOLAT: the sum of the window's values,
// the count of bars that had no value (they add nothing) and whether the
// newest bar had none.
struct SumWindow {
  using Item = double;
  RunningSum sum;
  NonFinite other;
  double missing = 0.0;
  double newestMissing = 0.0;
  double settled = 0.0;  // 1: `total` is the window's correctly rounded sum
  double total = 0.0;

  bool AnyMissing() const { return missing > 0.0; }
  bool Slidable() const { return sum.Finite(); }

  void Slide(double in, const double* out, int32_t) {
    settled = 0.0;
    newestMissing = HasValue(in) ? 0.0 : 1.0;
    Step(in, 1.0);
    if (out != nullptr) Step(*out, -1.0);
  }

  template <class Source>
  static int32_t Exact(const Source& src, int32_t n, int64_t b, SumWindow* a) {
    *a = SumWindow{};
    ExactWindowSum exact;
    for (int64_t t = WindowStart(n, b); t <= b; ++t) {
      double x = 0.0;
      if (int32_t rc = src.Read(t, &x)) return rc;
      a->newestMissing = HasValue(x) ? 0.0 : 1.0;
      if (!HasValue(x)) {
        a->missing += 1.0;
      } else if (!a->other.Count(x, 1.0)) {
        exact.Grow(x);
      }
    }
    a->sum = RunningSum::Of(exact);
    a->total = a->other.Any() ? a->other.Sum() : exact.RoundedFinite();
    a->settled = 1.0;
    return EVAL_OK;
  }

  // The correctly rounded sum (an infinity or NaN with non-finite values).
  template <class Source>
  int32_t Settle(const Source& src, int32_t n, int64_t b, double* out) {
    if (settled == 0.0 && other.Any()) {
      total = other.Sum();
      settled = 1.0;
    }
    if (settled == 0.0 && sum.Settled(&total)) settled = 1.0;
    if (settled == 0.0) {
      if (int32_t rc = Exact(src, n, b, this)) return rc;
    }
    *out = total;
    return EVAL_OK;
  }

 private:
  void Step(double x, double sign) {
    if (!HasValue(x)) {
      missing += sign;
    } else if (!other.Count(x, sign)) {
      sum.Add(sign * x);
    }
  }
};

// COVAR, RELATE: two series summed side by side; a bar where either has no
// value counts as missing and adds nothing.
struct PairSumWindow {
  struct Item {
    double x;
    double y;
  };
  SumWindow x;
  SumWindow y;

  bool AnyMissing() const { return x.AnyMissing(); }
  bool Slidable() const { return x.Slidable() && y.Slidable(); }

  void Slide(const Item& in, const Item* out, int32_t n) {
    const Item in2 = Valued(in);
    if (out == nullptr) {
      x.Slide(in2.x, nullptr, n);
      y.Slide(in2.y, nullptr, n);
      return;
    }
    const Item out2 = Valued(*out);
    x.Slide(in2.x, &out2.x, n);
    y.Slide(in2.y, &out2.y, n);
  }

  template <class Source>
  static int32_t Exact(const Source& src, int32_t n, int64_t b, PairSumWindow* a) {
    if (int32_t rc = SumWindow::Exact(Side<Source>{src, true}, n, b, &a->x)) return rc;
    return SumWindow::Exact(Side<Source>{src, false}, n, b, &a->y);
  }

  // The correctly rounded sums of X and Y.
  template <class Source>
  int32_t Settle(const Source& src, int32_t n, int64_t b, double* sumX, double* sumY) {
    if (int32_t rc = x.Settle(Side<Source>{src, true}, n, b, sumX)) return rc;
    return y.Settle(Side<Source>{src, false}, n, b, sumY);
  }

 private:
  // A bar counts only when both series have a value there.
  static Item Valued(const Item& v) {
    if (HasValue(v.x) && HasValue(v.y)) return v;
    return Item{INVALID_VALUE, INVALID_VALUE};
  }
  template <class Source>
  struct Side {
    const Source& src;
    bool isX;
    int32_t Read(int64_t bar, double* v) const {
      Item item{};
      if (int32_t rc = src.Read(bar, &item)) return rc;
      item = Valued(item);
      *v = isX ? item.x : item.y;
      return EVAL_OK;
    }
  };
};

// The spread n*q - a*a of a window of n values from the exact sums a of the
// values and q of their squares, rounded once.
template <int C1, int C2>
double ExactSpread(const exact::ExactSum<C1>& a, const exact::ExactSum<C2>& q, int32_t n) {
  const double nd = n;
  exact::ExactSum<64> d;
  double p = 0.0;
  double e = 0.0;
  for (int32_t i = 0; i < static_cast<int32_t>(q.parts); ++i) {
    exact::TwoProduct(nd, q.part[i], &p, &e);
    d.Grow(p);
    d.Grow(e);
  }
  const int32_t k = static_cast<int32_t>(a.parts);
  for (int32_t i = 0; i < k; ++i) {
    for (int32_t j = i; j < k; ++j) {
      const double w = i == j ? -1.0 : -2.0;
      exact::TwoProduct(a.part[i], a.part[j], &p, &e);
      d.Grow(w * p);
      d.Grow(w * e);
    }
  }
  return d.RoundedFinite();
}

// STD, STDP, VAR, VARP: the sums of the values and of their squares, and
// the run of equal values that ends at the newest bar (a window of equal
// values has spread 0 exactly, which no estimate settles).
struct MomentWindow {
  using Item = double;
  RunningSum s1;
  RunningSum s2;
  NonFinite other;
  double missing = 0.0;
  double outside = 0.0;  // values OutsideSquareRange
  double newest = 0.0;   // the newest value
  double run = 0.0;      // bars up to the newest that hold `newest`
  double settled = 0.0;  // 1: `spread` is the window's spread, rounded once
  double spread = 0.0;

  bool AnyMissing() const { return missing > 0.0; }
  // One test for the six: a NaN or an infinity carries through the sum.
  bool Slidable() const { return outside == 0.0 && std::isfinite(s1.hi + s1.lo + s1.err + s2.hi + s2.lo + s2.err); }

  void Slide(double in, const double* out, int32_t) {
    settled = 0.0;
    run = in == newest ? run + 1.0 : 1.0;
    newest = in;
    if (out != nullptr && Plain(in) && Plain(*out)) {
      // The usual step, both values ordinary: one bound for the two.
      const double x = *out;
      double t1 = 0.0, t2 = 0.0;
      exact::TwoSum(s1.hi, in, &s1.hi, &t1);
      exact::TwoSum(s1.hi, -x, &s1.hi, &t2);
      s1.lo += t1 + t2;
      double pIn = 0.0, eIn = 0.0, pOut = 0.0, eOut = 0.0;
      exact::TwoSquare(in, &pIn, &eIn);
      exact::TwoSquare(x, &pOut, &eOut);
      double u1 = 0.0, u2 = 0.0;
      exact::TwoSum(s2.hi, pIn, &s2.hi, &u1);
      exact::TwoSum(s2.hi, -pOut, &s2.hi, &u2);
      s2.lo += (u1 + u2) + (eIn - eOut);
      // Each of the three roundings of a sum is at most 2^-53 of its size.
      s1.err += (std::fabs(t1) + std::fabs(t2) + std::fabs(s1.lo)) * 0x1p-53;
      s2.err += (std::fabs(u1) + std::fabs(u2) + std::fabs(eIn) + std::fabs(eOut) + 2.0 * std::fabs(s2.lo)) * 0x1p-53;
      return;
    }
    Step(in, 1.0);
    if (out != nullptr) Step(*out, -1.0);
  }

  template <class Source>
  static int32_t Exact(const Source& src, int32_t n, int64_t b, MomentWindow* a) {
    *a = MomentWindow{};
    ExactWindowSum e1;
    ExactWindowSum e2;
    for (int64_t t = WindowStart(n, b); t <= b; ++t) {
      double x = 0.0;
      if (int32_t rc = src.Read(t, &x)) return rc;
      a->run = x == a->newest && t > WindowStart(n, b) ? a->run + 1.0 : 1.0;
      a->newest = x;
      if (!HasValue(x)) {
        a->missing += 1.0;
        continue;
      }
      if (a->other.Count(x, 1.0)) continue;
      if (OutsideSquareRange(x)) a->outside += 1.0;
      e1.Grow(x);
      double p = 0.0;
      double e = 0.0;
      exact::TwoSquare(x, &p, &e);
      e2.Grow(p);
      e2.Grow(e);
    }
    a->s1 = RunningSum::Of(e1);
    a->s2 = RunningSum::Of(e2);
    a->settled = 1.0;
    if (a->other.Any()) {
      a->spread = std::numeric_limits<double>::quiet_NaN();
    } else if (a->outside > 0.0) {
      return TwoPass(src, n, b, e1.RoundedFinite(), &a->spread);
    } else {
      a->spread = ExactSpread(e1, e2, n);
    }
    return EVAL_OK;
  }

  // The spread n*sum(x^2) - sum(x)^2 = n * sum((x - mean)^2), rounded once
  // (NaN with non-finite values). Call only without missing values.
  template <class Source>
  int32_t Settle(const Source& src, int32_t n, int64_t b, double* out) {
    if (settled == 0.0 && (run >= n || other.Any())) {
      spread = other.Any() ? std::numeric_limits<double>::quiet_NaN() : 0.0;
      settled = 1.0;
    }
    if (settled == 0.0 && Estimate(n, &spread)) settled = 1.0;
    if (settled == 0.0) {
      if (int32_t rc = Exact(src, n, b, this)) return rc;
    }
    *out = spread;
    return EVAL_OK;
  }

 private:
  void Step(double x, double sign) {
    if (!HasValue(x)) {
      missing += sign;
      return;
    }
    if (other.Count(x, sign)) return;
    if (OutsideSquareRange(x)) outside += sign;
    s1.Add2Bounded(sign * x, 0.0);
    double p = 0.0;
    double e = 0.0;
    exact::TwoSquare(x, &p, &e);
    s2.Add2Bounded(sign * p, sign * e);
  }

  // A value that has one and is finite and not OutsideSquareRange.
  static bool Plain(double x) {
    const double a = std::fabs(x);
    return HasValue(x) && a <= 0x1p448 && (a >= 0x1p-448 || a == 0.0);
  }

  // The spread from the estimates, when their bounds settle its rounding.
  bool Estimate(int32_t n, double* out) const {
    const double nd = n;
    double aHi = 0.0, aLo = 0.0, qHi = 0.0, qLo = 0.0;
    exact::TwoSum(s1.hi, s1.lo, &aHi, &aLo);
    exact::TwoSum(s2.hi, s2.lo, &qHi, &qLo);
    double nq = 0.0, nqErr = 0.0, sq = 0.0, sqErr = 0.0;
    exact::TwoProduct(nd, qHi, &nq, &nqErr);
    nqErr += nd * qLo;
    exact::TwoSquare(aHi, &sq, &sqErr);
    sqErr += (2.0 * aHi) * aLo;
    double hi = 0.0, lo = 0.0;
    exact::TwoSum(nq, -sq, &hi, &lo);
    lo += nqErr - sqErr;
    exact::TwoSum(hi, lo, &hi, &lo);
    // The estimate's roundings stay below 2^-98 of the terms; the sums'
    // own errors enter as n*err(q) and (2|a| + err(a))*err(a).
    const double absA = std::fabs(aHi) + s1.err;
    const double bound = 0x1p-98 * (nd * std::fabs(qHi) + aHi * aHi) + nd * s2.err + 2.0 * absA * s1.err;
    const double slack = 2.0 * bound;
    if (!(hi + (lo + slack) == hi && hi + (lo - slack) == hi)) return false;
    *out = hi;
    return true;
  }

  // Two passes in window order: n times the squared deviations from the
  // mean sum1 / n.
  template <class Source>
  static int32_t TwoPass(const Source& src, int32_t n, int64_t b, double sum1, double* out) {
    const double mean = sum1 / n;
    double ss = 0.0;
    for (int64_t t = WindowStart(n, b); t <= b; ++t) {
      double x = 0.0;
      if (int32_t rc = src.Read(t, &x)) return rc;
      ss += (x - mean) * (x - mean);
    }
    *out = ss * n;
    return EVAL_OK;
  }
};

// WMA: the sums of the window's values and of the values times their
// weights (n for the newest bar down to 1 for the oldest). Sliding removes
// the previous window's sum from the weighted sum, which lowers every weight
// by one, and adds the newest value with weight n. Bars without a value add
// nothing.
struct WeightedWindow {
  using Item = double;
  RunningSum sum;
  RunningSum weighted;
  NonFinite other;
  double missing = 0.0;
  double outside = 0.0;
  double settled = 0.0;  // 1: `total` is the weighted sum, correctly rounded
  double total = 0.0;

  bool AnyMissing() const { return missing > 0.0; }
  bool Slidable() const { return outside == 0.0 && sum.Finite() && weighted.Finite(); }

  void Slide(double in, const double* out, int32_t n) {
    settled = 0.0;
    weighted.Add2(-sum.hi, -sum.lo);
    weighted.err += sum.err;
    Enter(in, n);
    if (out != nullptr) Leave(*out);
  }

  template <class Source>
  static int32_t Exact(const Source& src, int32_t n, int64_t b, WeightedWindow* a) {
    *a = WeightedWindow{};
    ExactWindowSum plain;
    ExactWindowSum weighted;
    for (int64_t t = WindowStart(n, b); t <= b; ++t) {
      double x = 0.0;
      if (int32_t rc = src.Read(t, &x)) return rc;
      if (!HasValue(x)) {
        a->missing += 1.0;
        continue;
      }
      if (a->other.Count(x, 1.0)) continue;
      if (OutsideSquareRange(x)) a->outside += 1.0;
      plain.Grow(x);
      double p = 0.0;
      double e = 0.0;
      exact::TwoProduct(static_cast<double>(t - b + n), x, &p, &e);
      weighted.Grow(p);
      weighted.Grow(e);
    }
    a->sum = RunningSum::Of(plain);
    a->weighted = RunningSum::Of(weighted);
    a->total = a->other.Any() ? a->other.Sum() : weighted.RoundedFinite();
    a->settled = 1.0;
    return EVAL_OK;
  }

  // The weighted sum, correctly rounded; NaN or an infinity as the plain
  // sum of a window with non-finite values.
  template <class Source>
  int32_t Settle(const Source& src, int32_t n, int64_t b, double* out) {
    if (settled == 0.0 && other.Any()) {
      total = other.Sum();
      settled = 1.0;
    }
    if (settled == 0.0 && weighted.Settled(&total)) settled = 1.0;
    if (settled == 0.0) {
      if (int32_t rc = Exact(src, n, b, this)) return rc;
    }
    *out = total;
    return EVAL_OK;
  }

 private:
  void Enter(double x, double weight) {
    if (!HasValue(x)) {
      missing += 1.0;
      return;
    }
    if (other.Count(x, 1.0)) return;
    if (OutsideSquareRange(x)) outside += 1.0;
    sum.Add(x);
    double p = 0.0;
    double e = 0.0;
    exact::TwoProduct(weight, x, &p, &e);
    weighted.Add2(p, e);
  }
  void Leave(double x) {
    if (!HasValue(x)) {
      missing -= 1.0;
      return;
    }
    if (other.Count(x, -1.0)) return;
    if (OutsideSquareRange(x)) outside -= 1.0;
    sum.Add(-x);
  }
};

// MULAR: the product of the window's nonzero values (|x| > VALUE_EPSILON)
// estimated as (hi + lo) * 2^scale, with a bound of its relative error in
// units of 2^-100; the counts of zeros, of bars without a value and of
// non-finite values; whether the newest bar had none.
struct ProductWindow {
  using Item = double;
  double hi = 1.0;
  double lo = 0.0;
  double scale = 0.0;
  double steps = 0.0;
  double zeros = 0.0;
  double missing = 0.0;
  double negative = 0.0;  // -inf values
  double infinite = 0.0;  // infinities of either sign
  double nan = 0.0;
  double newestMissing = 0.0;

  bool Slidable() const { return steps < 0x1p30 && std::isfinite(hi) && std::isfinite(lo); }

  void Slide(double in, const double* out, int32_t) {
    newestMissing = HasValue(in) ? 0.0 : 1.0;
    Step(in, false);
    if (out != nullptr) Step(*out, true);
  }

  // The estimate made afresh, oldest bar first (the rounding is settled in
  // Settle, exactly where the estimate cannot).
  template <class Source>
  static int32_t Exact(const Source& src, int32_t n, int64_t b, ProductWindow* a) {
    *a = ProductWindow{};
    for (int64_t t = WindowStart(n, b); t <= b; ++t) {
      double x = 0.0;
      if (int32_t rc = src.Read(t, &x)) return rc;
      a->newestMissing = HasValue(x) ? 0.0 : 1.0;
      a->Step(x, false);
    }
    return EVAL_OK;
  }

  // The product, correctly rounded: 0 with a zero in the window, NaN with a
  // NaN, a signed infinity with an infinity, else the exact product of the
  // nonzero values rounded once.
  template <class Source>
  int32_t Settle(const Source& src, int32_t n, int64_t b, double* out) const {
    if (zeros > 0.0) {
      *out = 0.0;
    } else if (nan > 0.0) {
      *out = std::numeric_limits<double>::quiet_NaN();
    } else if (infinite > 0.0) {
      const bool minus = (hi < 0.0) != (std::fmod(negative, 2.0) != 0.0);
      *out = minus ? -HUGE_VAL : HUGE_VAL;
    } else if (!Estimate(out)) {
      exact::ExactProduct p;
      for (int64_t t = WindowStart(n, b); t <= b; ++t) {
        double x = 0.0;
        if (int32_t rc = src.Read(t, &x)) return rc;
        if (Factor(x)) p.Multiply(x);
      }
      *out = p.Rounded();
    }
    return EVAL_OK;
  }

 private:
  static bool Factor(double x) { return HasValue(x) && std::isfinite(x) && !IsZero(x); }

  bool Estimate(double* out) const {
    const double bound = std::fabs(hi) * (steps + 1.0) * 0x1p-99;
    if (!(hi + (lo + bound) == hi && hi + (lo - bound) == hi) || scale <= -600.0 || scale >= 600.0) return false;
    const double r = std::ldexp(hi, static_cast<int>(scale));
    if (!(std::fabs(r) >= std::numeric_limits<double>::min()) || !std::isfinite(r)) return false;
    *out = r;
    return true;
  }

  void Step(double x, bool leaves) {
    const double sign = leaves ? -1.0 : 1.0;
    if (!HasValue(x)) {
      missing += sign;
    } else if (std::isnan(x)) {
      nan += sign;
    } else if (std::isinf(x)) {
      infinite += sign;
      if (x < 0.0) negative += sign;
    } else if (IsZero(x)) {
      zeros += sign;
    } else {
      Multiply(x, leaves);
    }
  }

  // (hi + lo) times x, or divided by x; the scale keeps hi near 1.
  void Multiply(double x, bool divide) {
    int e = 0;
    if (std::fabs(x) > 0x1p500 || std::fabs(x) < 0x1p-500) {
      x = std::frexp(x, &e);
      scale += divide ? -e : e;
    }
    double p = 0.0;
    double err = 0.0;
    if (divide) {
      // q = hi / x and the exact remainder hi - q*x (plus lo), over x.
      const double q = hi / x;
      exact::TwoProduct(q, x, &p, &err);
      lo = ((hi - p) - err + lo) / x;
      hi = q;
    } else {
      exact::TwoProduct(hi, x, &p, &err);
      lo = err + lo * x;
      hi = p;
    }
    exact::TwoSum(hi, lo, &hi, &lo);
    steps += 1.0;
    const double a = std::fabs(hi);
    if (a > 0x1p400 || a < 0x1p-400) {
      std::frexp(hi, &e);
      hi = std::ldexp(hi, -e);
      lo = std::ldexp(lo, -e);
      scale += e;
    }
  }
};

// The values the built-ins give from their windows, per bar and column by
// column alike. Each leaves INVALID_VALUE in *out where there is none.

// SUM: no value for a full window (n <= b) whose newest bar has none.
template <class Source>
int32_t SumValue(SumWindow& a, const Source& src, int32_t n, int64_t b, double* out) {
  *out = INVALID_VALUE;
  if (a.newestMissing != 0.0 && n <= b) return EVAL_OK;
  return a.Settle(src, n, b, out);
}

// MA: the rounded sum over n; no value when a bar of the window has none.
template <class Source>
int32_t MeanValue(SumWindow& a, const Source& src, int32_t n, int64_t b, double* out) {
  *out = INVALID_VALUE;
  if (a.AnyMissing()) return EVAL_OK;
  double total = 0.0;
  if (int32_t rc = a.Settle(src, n, b, &total)) return rc;
  *out = total / n;
  return EVAL_OK;
}

// WMA: the rounded weighted sum over n(n + 1)/2; no value when a bar of the
// window has none.
template <class Source>
int32_t WeightedMeanValue(WeightedWindow& a, const Source& src, int32_t n, int64_t b, double* out) {
  *out = INVALID_VALUE;
  if (a.AnyMissing()) return EVAL_OK;
  double total = 0.0;
  if (int32_t rc = a.Settle(src, n, b, &total)) return rc;
  const double nd = n;
  *out = total / (nd * (nd + 1.0) / 2.0);
  return EVAL_OK;
}

// STD, STDP, VAR, VARP from the rounded spread; no value when a bar of the
// window has none.
template <class Source>
int32_t DispersionValue(step::Dispersion kind, MomentWindow& a, const Source& src, int32_t n, int64_t b, double* out) {
  *out = INVALID_VALUE;
  if (a.AnyMissing()) return EVAL_OK;
  double spread = 0.0;
  if (int32_t rc = a.Settle(src, n, b, &spread)) return rc;
  *out = step::DispersionOf(kind, spread, n);
  return EVAL_OK;
}

// MULAR: no value for a full window (n <= b) whose newest bar has none.
template <class Source>
int32_t ProductValue(const ProductWindow& a, const Source& src, int32_t n, int64_t b, double* out) {
  *out = INVALID_VALUE;
  if (a.newestMissing != 0.0 && n <= b) return EVAL_OK;
  return a.Settle(src, n, b, out);
}

// Cells of a window block for aggregate Agg: the aggregates of the last bar
// computed and of the bar before it, so that a recomputed newest bar slides
// from the previous one again.
template <class Agg>
struct Layout {
  static_assert(std::is_trivially_copyable<Agg>::value && sizeof(Agg) % sizeof(double) == 0,
                "an aggregate is a plain struct of doubles");
  static constexpr int32_t CELLS = static_cast<int32_t>(sizeof(Agg) / sizeof(double));
  static constexpr int32_t LENGTH = 0;    // n the aggregates were made for
  static constexpr int32_t PREV_BAR = 1;  // bar of the aggregate in PREV
  static constexpr int32_t LAST_BAR = 2;  // bar of the aggregate in LAST
  static constexpr int32_t PREV = 3;
  static constexpr int32_t LAST = PREV + CELLS;
  static constexpr int32_t TOTAL = LAST + CELLS;

  static Agg Load(const double* s) {
    Agg a;
    std::memcpy(static_cast<void*>(&a), s, sizeof(Agg));
    return a;
  }
  static void Store(double* s, const Agg& a) { std::memcpy(s, static_cast<const void*>(&a), sizeof(Agg)); }
};

// One series X (element e of the call) read bar by bar.
struct SeriesSource {
  const builtin::Call& c;
  int32_t e;

  int32_t Read(int64_t bar, double* v) const { return c.Arg(e, static_cast<int64_t>(c.b) - bar, v); }
};

// Two series read side by side.
struct PairSource {
  const builtin::Call& c;
  int32_t ex;
  int32_t ey;

  int32_t Read(int64_t bar, PairSumWindow::Item* v) const {
    if (int32_t rc = c.Arg(ex, static_cast<int64_t>(c.b) - bar, &v->x)) return rc;
    return c.Arg(ey, static_cast<int64_t>(c.b) - bar, &v->y);
  }
};

// Items from a function of the bar, for a column kernel: item(j) is bar j's.
template <class Item, class ItemAt>
struct ItemSource {
  const ItemAt& item;
  int32_t Read(int64_t bar, Item* v) const {
    *v = item(bar);
    return EVAL_OK;
  }
};

// The window at b from the one at b - 1 in *a: slid when it may be, else
// summed afresh.
template <class Agg, class Source>
int32_t Step(const Source& src, int32_t n, int64_t b, Agg* a) {
  if (!a->Slidable()) return Agg::Exact(src, n, b, a);
  typename Agg::Item in{};
  typename Agg::Item out{};
  if (int32_t rc = src.Read(b, &in)) return rc;
  const bool leaves = b - n >= 0;
  if (leaves) {
    if (int32_t rc = src.Read(b - n, &out)) return rc;
  }
  a->Slide(in, leaves ? &out : nullptr, n);
  return a->Slidable() ? EVAL_OK : Agg::Exact(src, n, b, a);
}

// A forward step at b: the window by the definition, finish(*a) reading its
// value, with the aggregates kept for the next bar and for a recomputation
// of this one.
template <class Agg, class Source, class Finish>
int32_t Forward(const Source& src, double* s, int32_t n, int32_t b, const Finish& finish) {
  using L = Layout<Agg>;
  if (s[L::LAST_BAR] == static_cast<double>(b) - 1.0) {
    std::copy(s + L::LAST, s + L::LAST + L::CELLS, s + L::PREV);
    s[L::PREV_BAR] = s[L::LAST_BAR];
  }
  if (s[L::LENGTH] != static_cast<double>(n)) {
    s[L::PREV_BAR] = -1.0;
    s[L::LENGTH] = n;
  }
  s[L::LAST_BAR] = -1.0;
  Agg a;
  if (s[L::PREV_BAR] == static_cast<double>(b) - 1.0) {
    a = L::Load(s + L::PREV);
    if (int32_t rc = Step(src, n, b, &a)) return rc;
  } else if (int32_t rc = Agg::Exact(src, n, b, &a)) {
    return rc;
  }
  const int32_t rc = finish(a);
  L::Store(s + L::LAST, a);
  s[L::LAST_BAR] = b;
  return rc;
}

// The aggregate of the window of n bars ending at c.b (cut at bar 0) for the
// call c whose state handle is element e, handed to finish(Agg&), which
// reads the value out of it (settling it may renew the aggregate). n >= 1.
template <class Agg, class Source, class Finish>
int32_t Aggregate(const builtin::Call& c, int32_t e, int32_t n, const Source& src, const Finish& finish) {
  using L = Layout<Agg>;
  if (n < 1) return EVAL_BAD_ARGUMENT;
  double* s = builtin::StateBlockOfLength(c, e, L::TOTAL);
  if (s == nullptr) return EVAL_BAD_ARGUMENT;
  const SeriesStore::MarkBit mark = builtin::VisitMark(c, e);
  const bool visited = mark.word != nullptr && (*mark.word & mark.bit) != 0;
  if (visited && static_cast<double>(c.b) < s[L::LAST_BAR]) {
    // A look-back read (an enclosing window reading an older bar): nothing
    // is stored.
    Agg a;
    if (s[L::LENGTH] == static_cast<double>(n) && s[L::PREV_BAR] == static_cast<double>(c.b)) {
      a = L::Load(s + L::PREV);
    } else if (int32_t rc = Agg::Exact(src, n, c.b, &a)) {
      return rc;
    }
    return finish(a);
  }
  if (mark.word != nullptr) *mark.word |= mark.bit;
  return Forward<Agg>(src, s, n, c.b, finish);
}

// Bar b computed without its window (a shortcut: a period of one, none or
// below one): drops what the block holds for b and later bars
// (builtin::Forget).
inline void Bypass(const builtin::Call& c, int32_t e) {
  using L = Layout<SumWindow>;  // every layout has the bars in the same cells
  builtin::Forget(c, e, L::PREV_BAR, L::LAST_BAR);
}

// Where a column walk ended: the aggregates at its last two bars.
template <class Agg>
struct WalkEnd {
  Agg previous;
  Agg last;
  bool hasPrevious = false;
};

// The window aggregate at every bar first..last, walked forward as the
// per-bar steps walk it: slid from the previous bar where it may be, else
// summed afresh. item(j) gives bar j's Item (j >= 0); emit(b, aggregate,
// source) reads each bar's value (settling may renew the aggregate, from
// the source). With `resume` the walk goes on from the aggregate in
// end->last, the window at bar first - 1. n >= 1.
template <class Agg, class ItemAt, class Emit>
void WalkColumn(int32_t n, int32_t first, int32_t last, bool resume, const ItemAt& item, const Emit& emit,
                WalkEnd<Agg>* end) {
  const ItemSource<typename Agg::Item, ItemAt> src{item};
  Agg a = resume ? end->last : Agg{};
  end->hasPrevious = resume || last > first;
  for (int32_t b = first; b <= last; ++b) {
    if (b == last) end->previous = a;
    if (resume || b > first) {
      Step(src, n, b, &a);
    } else {
      Agg::Exact(src, n, b, &a);
    }
    emit(b, a, src);
  }
  end->last = a;
}

// Leaves a state block of Layout<Agg>::TOTAL cells as Forward leaves it
// after a walk that ended at `last`, so the next forward step continues
// from it.
template <class Agg>
void StoreWalkEnd(double* s, int32_t n, int32_t last, const WalkEnd<Agg>& end) {
  using L = Layout<Agg>;
  s[L::LENGTH] = n;
  s[L::PREV_BAR] = end.hasPrevious ? static_cast<double>(last) - 1.0 : -1.0;
  if (end.hasPrevious) L::Store(s + L::PREV, end.previous);
  L::Store(s + L::LAST, end.last);
  s[L::LAST_BAR] = last;
}

}  // namespace window
