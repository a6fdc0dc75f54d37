#pragma once
// The exact product of finite, nonzero doubles, correctly rounded (half to
// even, with subnormal results and overflow to an infinity as IEEE rounding
// gives them). Slow (a big integer of 53 bits per factor): for the rare
// product whose rounding a double-double estimate cannot settle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace exact {

class ExactProduct {
 public:
  // Multiplies by the finite, nonzero x.
  void Multiply(double x) {
    int exponent = 0;
    const double m = std::frexp(std::fabs(x), &exponent);  // m in [0.5, 1)
    negative_ = negative_ != (x < 0.0);
    exp2_ += exponent - 53;
    const uint64_t factor = static_cast<uint64_t>(std::ldexp(m, 53));
    unsigned __int128 carry = 0;
    for (uint64_t& w : words_) {
      const unsigned __int128 t = static_cast<unsigned __int128>(w) * factor + carry;
      w = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    if (carry != 0) words_.push_back(static_cast<uint64_t>(carry));
  }

  double Rounded() const {
    const int64_t bits = BitLength();
    // The lowest bit the double keeps, at most 53 bits below the top and
    // never below the smallest subnormal.
    const int64_t keepFrom = std::max<int64_t>(bits - 53 + exp2_, -1074) - exp2_;
    uint64_t kept = 0;
    if (keepFrom <= 0) {
      kept = Bits(0, bits);
      return Signed(std::ldexp(static_cast<double>(kept), static_cast<int>(std::max<int64_t>(exp2_, -2000))));
    }
    kept = keepFrom < bits ? Bits(keepFrom, bits - keepFrom) : 0;
    const bool half = Bit(keepFrom - 1);
    const bool below = AnyBelow(keepFrom - 1);
    if (half && (below || (kept & 1u) != 0)) ++kept;
    const int64_t scale = keepFrom + exp2_;
    if (scale > 2000) return Signed(HUGE_VAL);
    return Signed(std::ldexp(static_cast<double>(kept), static_cast<int>(scale)));
  }

 private:
  double Signed(double v) const { return negative_ ? -v : v; }
  int64_t BitLength() const {
    size_t top = words_.size();
    while (top > 1 && words_[top - 1] == 0) --top;
    const uint64_t w = words_[top - 1];
    return static_cast<int64_t>(top - 1) * 64 + (64 - __builtin_clzll(w));
  }
  bool Bit(int64_t i) const {
    if (i < 0) return false;
    return ((words_[static_cast<size_t>(i / 64)] >> (i % 64)) & 1u) != 0;
  }
  bool AnyBelow(int64_t i) const {
    for (int64_t j = 0; j < i; ++j) {
      if (Bit(j)) return true;
    }
    return false;
  }
  // count (<= 54) bits from bit `from` up.
  uint64_t Bits(int64_t from, int64_t count) const {
    uint64_t v = 0;
    for (int64_t j = count - 1; j >= 0; --j) v = (v << 1) | (Bit(from + j) ? 1u : 0u);
    return v;
  }

  std::vector<uint64_t> words_{1};  // magnitude, least significant word first
  int64_t exp2_ = 0;                // the product is magnitude * 2^exp2_
  bool negative_ = false;
};

}  // namespace exact
