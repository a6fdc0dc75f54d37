#pragma once
// Exact sums of doubles and their correct rounding.
//
// ExactSum holds the exact sum of the finite doubles added to it (minus
// those removed) as a short expansion: non-overlapping parts of increasing
// magnitude whose exact sum is the total (Shewchuk's grow-expansion with zero
// elimination). Adding and removing are exact, so after any sequence of steps
// the parts sum to exactly the same number, and Rounded(), the correctly
// rounded total (round half to even), has the same bits whatever the
// sequence was. Non-finite values are counted by kind.
//
// The parts are few for the values a chart sees (two for a window of prices,
// three for their squares). When a step needs more than Capacity parts, or
// a part overflows, the sum is no longer exact: Exact() turns false and the
// caller sums its values afresh in a fixed order.
#include <cmath>
#include <cstdint>
#include <limits>

namespace exact {

// Knuth's two-sum: *s + *e == a + b exactly (when nothing overflows).
inline void TwoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  const double bb = *s - a;
  *e = (a - (*s - bb)) + (b - bb);
}

// a == *hi + *lo with halves of 26 bits (Veltkamp's split; |a| < 2^996).
inline void Split(double a, double* hi, double* lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  *hi = c - (c - a);
  *lo = a - *hi;
}

// *p + *e == a * b exactly, unless the product overflows, *e underflows or
// a factor reaches 2^996. With a fused multiply-add where the target has
// one, else Dekker's product: the same two doubles either way.
inline void TwoProduct(double a, double b, double* p, double* e) {
  *p = a * b;
#if defined(__FMA__)
  *e = std::fma(a, b, -*p);
#else
  double ah = 0.0, al = 0.0, bh = 0.0, bl = 0.0;
  Split(a, &ah, &al);
  Split(b, &bh, &bl);
  *e = ((ah * bh - *p) + ah * bl + al * bh) + al * bl;
#endif
}

// *p + *e == a * a exactly, under the same conditions.
inline void TwoSquare(double a, double* p, double* e) {
  *p = a * a;
#if defined(__FMA__)
  *e = std::fma(a, a, -*p);
#else
  double ah = 0.0, al = 0.0;
  Split(a, &ah, &al);
  *e = ((ah * ah - *p) + 2.0 * ah * al) + al * al;
#endif
}

template <int Capacity>
struct ExactSum {
  static_assert(Capacity >= 2, "an expansion needs room for a carry");
  double part[Capacity] = {};  // non-overlapping, increasing magnitude, no zeros
  double parts = 0.0;          // parts in use
  double posInf = 0.0;         // +inf values
  double negInf = 0.0;         // -inf values
  double nan = 0.0;            // NaN values
  double spilled = 0.0;        // 1: a step overflowed or needed more parts

  bool Exact() const { return spilled == 0.0; }
  bool AllFinite() const { return posInf == 0.0 && negInf == 0.0 && nan == 0.0; }

  // Adds x, or removes it with sign -1.
  void Add(double x, double sign = 1.0) {
    if (!std::isfinite(x)) {
      double& count = std::isnan(x) ? nan : x > 0.0 ? posInf : negInf;
      count += sign;
      return;
    }
    Grow(sign * x);
  }
  void Remove(double x) { Add(x, -1.0); }

  // Adds the finite x to the parts, exactly.
  void Grow(double x) {
    const int32_t count = static_cast<int32_t>(parts);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      double e = 0.0;
      TwoSum(x, part[i], &x, &e);
      if (e != 0.0) part[kept++] = e;
    }
    if (!std::isfinite(x)) {
      spilled = 1.0;
      x = 0.0;
    }
    if (x != 0.0) {
      if (kept == Capacity) {
        // No room for the carry: fold the two smallest parts together.
        spilled = 1.0;
        part[1] += part[0];
        for (int32_t i = 1; i < kept; ++i) part[i - 1] = part[i];
        --kept;
      }
      part[kept++] = x;
    }
    parts = kept;
  }

  // The total of the finite values, correctly rounded (half to even). Python's
  // math.fsum ends the same way: the parts are summed from the largest down
  // until a rounding happens, and a rounding error of exactly half an ulp is
  // settled by the sign of the parts below.
  double RoundedFinite() const {
    int32_t k = static_cast<int32_t>(parts);
    if (k == 0) return 0.0;
    double hi = part[--k];
    double lo = 0.0;
    while (k > 0) {
      const double x = hi;
      const double y = part[--k];
      hi = x + y;
      lo = y - (hi - x);
      if (lo != 0.0) break;
    }
    if (k > 0 && ((lo < 0.0 && part[k - 1] < 0.0) || (lo > 0.0 && part[k - 1] > 0.0))) {
      const double y = lo * 2.0;
      const double x = hi + y;
      if (y == x - hi) hi = x;
    }
    return hi;
  }

  // The total: NaN with a NaN or with infinities of both signs, an infinity
  // with infinities of one sign, else the correctly rounded finite total.
  double Rounded() const {
    if (nan > 0.0 || (posInf > 0.0 && negInf > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    if (posInf > 0.0) return std::numeric_limits<double>::infinity();
    if (negInf > 0.0) return -std::numeric_limits<double>::infinity();
    return RoundedFinite();
  }
};

}  // namespace exact
