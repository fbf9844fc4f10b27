// log, exp and pow rounded correctly: quick tries in double and double-double, then exact
// fixed-point arithmetic.
//
// Every stage follows one rule: compute an approximation v with a proven bound e on its error, and
// return round(v - e) when it equals round(v + e). Rounding is monotone, so the exact value, which
// lies between the two, rounds to that double too. When they differ the value lies too near a
// midpoint between doubles for this precision, and the next stage works with more bits. A value
// that is exactly a midpoint never separates; only pow has such values, and it finds them exactly.
//
// The tries rest on IEEE double arithmetic alone (no fused multiply-add: contraction is off,
// below and in CMakeLists.txt), so it is the same on every platform; the exact stage uses integers
// only.
#include "engine/rounded_math.h"
#include "engine/rounded_math_tables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Contraction off here too, for builds that do not take the flag (a compiler allowed to fuse a
// product and a sum would break the error-free transformations below).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

__extension__ typedef unsigned __int128 Wide2;

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

double FromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// 2^k for k from -1022 to 1023.
double PowerOfTwo(int k) { return FromBits(static_cast<uint64_t>(k + 1023) << 52); }

const double kInfinity = HUGE_VAL;

// ---- Exact stage: fixed-point numbers of 64-bit limbs, the lowest first. A number of n limbs has
// 64 (n - 1) fraction bits and one limb of integer part.

using Limbs = std::vector<uint64_t>;

struct Fixed {
  Limbs mag;
  bool negative;
};

bool IsZero(const Limbs& a) {
  for (uint64_t v : a)
    if (v != 0) return false;
  return true;
}

int Compare(const Limbs& a, const Limbs& b) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void AddTo(Limbs& a, const Limbs& b) {
  Wide2 carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    carry += static_cast<Wide2>(a[i]) + b[i];
    a[i] = static_cast<uint64_t>(carry);
    carry >>= 64;
  }
}

// a - b, with a >= b.
void SubtractFrom(Limbs& a, const Limbs& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t bi = b[i] + borrow;
    const uint64_t next = (bi < borrow) || (a[i] < bi) ? 1 : 0;
    a[i] -= bi;
    borrow = next;
  }
}

// The caller keeps the product inside the limbs.
void MultiplySmall(Limbs& a, uint64_t m) {
  Wide2 carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    carry += static_cast<Wide2>(a[i]) * m;
    a[i] = static_cast<uint64_t>(carry);
    carry >>= 64;
  }
}

// Truncated: at most one unit of the last limb below the exact quotient.
void DivideSmall(Limbs& a, uint64_t d) {
  Wide2 rest = 0;
  for (size_t i = a.size(); i-- > 0;) {
    rest = (rest << 64) | a[i];
    a[i] = static_cast<uint64_t>(rest / d);
    rest %= d;
  }
}

// a b truncated to a's fraction bits: at most one unit below the exact product.
Limbs MultiplyFixed(const Limbs& a, const Limbs& b) {
  const size_t n = a.size();
  std::vector<uint64_t> full(2 * n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    Wide2 carry = 0;
    for (size_t j = 0; j < n; ++j) {
      carry += static_cast<Wide2>(a[i]) * b[j] + full[i + j];
      full[i + j] = static_cast<uint64_t>(carry);
      carry >>= 64;
    }
    full[i + n] = static_cast<uint64_t>(carry);
  }
  return Limbs(full.begin() + static_cast<long>(n - 1), full.begin() + static_cast<long>(2 * n - 1));
}

void AddSigned(Fixed& a, const Fixed& b) {
  if (a.negative == b.negative) {
    AddTo(a.mag, b.mag);
  } else if (Compare(a.mag, b.mag) >= 0) {
    SubtractFrom(a.mag, b.mag);
  } else {
    Limbs m = b.mag;
    SubtractFrom(m, a.mag);
    a.mag = m;
    a.negative = b.negative;
  }
}

int BitLength(const Limbs& a) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != 0) return static_cast<int>(64 * i) + 64 - __builtin_clzll(a[i]);
  return 0;
}

bool Bit(const Limbs& a, long pos) { return pos >= 0 && ((a[pos / 64] >> (pos % 64)) & 1u) != 0; }

bool AnyBitBelow(const Limbs& a, long pos) {
  for (long i = 0; i < pos / 64; ++i)
    if (a[i] != 0) return true;
  const long r = pos % 64;
  return r != 0 && (a[pos / 64] & ((uint64_t{1} << r) - 1)) != 0;
}

// Bits pos to pos + count - 1 (count at most 64, pos at least 0).
uint64_t BitsAt(const Limbs& a, long pos, int count) {
  uint64_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 1) | (Bit(a, pos + i) ? 1u : 0u);
  return v;
}

// The double nearest v 2^q, ties to even, with gradual underflow and overflow to infinity.
double RoundScaled(const Limbs& v, long q) {
  const int n = BitLength(v);
  if (n == 0) return 0.0;
  long p = n - 1 + q;  // the leading bit's weight
  if (p >= 1024) return kInfinity;
  const long keep = p >= -1022 ? 53 : p + 1075;  // the bits a double holds at that weight
  if (keep < 0) return 0.0;
  if (keep == 0) return AnyBitBelow(v, n - 1) ? FromBits(1) : 0.0;  // 2^-1075 itself ties to 0
  const long drop = n - keep;
  uint64_t t;
  if (drop <= 0) {
    t = BitsAt(v, 0, n) << (-drop);
  } else {
    t = BitsAt(v, drop, static_cast<int>(keep));
    if (Bit(v, drop - 1) && (AnyBitBelow(v, drop - 1) || (t & 1u) != 0)) ++t;
  }
  if (keep < 53) return FromBits(t);  // subnormal; a carry to 2^52 is the smallest normal's bits
  if (t == uint64_t{1} << 53) {
    t >>= 1;
    ++p;
  }
  if (p >= 1024) return kInfinity;
  return FromBits(static_cast<uint64_t>(p + 1023) << 52 | (t - (uint64_t{1} << 52)));
}

// Sets *out when every value within err units of v 2^q rounds to one double.
bool RoundWithin(const Limbs& v, long q, uint64_t err, double* out) {
  Limbs e(v.size(), 0);
  e[0] = err;
  if (Compare(v, e) < 0) return false;
  Limbs low = v, high = v;
  SubtractFrom(low, e);
  AddTo(high, e);
  const double a = RoundScaled(low, q), b = RoundScaled(high, q);
  if (Bits(a) != Bits(b)) return false;
  *out = a;
  return true;
}

// 2 atanh(d / D) = log((D + d) / (D - d)), with 0 <= d < D / 2, d < 2^53, and its error bound in
// units of the last limb. Each term t_k = (d/D)^(2k+1) is divided down from the last, one
// truncation per division: t_k is within 3/2 units, t_k / (2k + 1) within 5/2, and the terms past
// the last nonzero t add less than 3 units, so twice the sum is within 5 (terms + 1) + 6.
Limbs TwiceAtanh(uint64_t d, uint64_t D, size_t limbs, uint64_t* err) {
  Limbs t(limbs, 0), sum(limbs, 0);
  t[limbs - 1] = d;
  DivideSmall(t, D);
  uint64_t terms = 0;
  for (uint64_t k = 0; !IsZero(t); ++k) {
    Limbs term = t;
    DivideSmall(term, 2 * k + 1);
    AddTo(sum, term);
    ++terms;
    MultiplySmall(t, d);
    DivideSmall(t, D);
    MultiplySmall(t, d);
    DivideSmall(t, D);
  }
  MultiplySmall(sum, 2);
  *err = 5 * (terms + 1) + 6;
  return sum;
}

// x = m 2^e with m an integer from 2^52 to 2^53 - 1; x positive and finite.
void Decompose(double x, uint64_t* m, long* e) {
  const uint64_t b = Bits(x);
  const long biased = static_cast<long>((b >> 52) & 0x7ff);
  uint64_t f = b & ((uint64_t{1} << 52) - 1);
  if (biased == 0) {
    const int lead = 63 - __builtin_clzll(f);
    *m = f << (52 - lead);
    *e = -1074 - (52 - lead);
  } else {
    *m = f | (uint64_t{1} << 52);
    *e = biased - 1075;
  }
}

// log x, x positive and finite: (e + 52) log 2 + log(m / 2^52), the second as 2 atanh of
// (m - 2^52) / (m + 2^52), at most 1/3.
Fixed LogFixed(double x, size_t limbs, uint64_t* err) {
  uint64_t m;
  long e;
  Decompose(x, &m, &e);
  const uint64_t one = uint64_t{1} << 52;
  uint64_t err_m, err_2;
  Fixed result{TwiceAtanh(m - one, m + one, limbs, &err_m), false};
  const long scale = e + 52;
  Limbs ln2 = TwiceAtanh(1, 3, limbs, &err_2);
  const uint64_t k = static_cast<uint64_t>(scale < 0 ? -scale : scale);
  MultiplySmall(ln2, k);
  AddSigned(result, Fixed{ln2, scale < 0});
  *err = err_m + k * err_2 + 1;
  return result;
}

// exp t for |t| below 2^10, t known within et units: S 2^(k - F) with S from 0.7 to 1.5 times
// 2^F, F the fraction bits. r = t - k log 2, at most 0.35 in size, is within er = et + |k| e2
// units; the Taylor series of exp r, each term the last times r over n, truncated twice, has each
// term within 3 units, n terms and a tail under 3 units; an error in r moves exp r by at most
// 1.42 er. So S is within 2 er + 4 n + 8 units.
Limbs ExpFixed(const Fixed& t, uint64_t et, size_t limbs, long* k_out, uint64_t* err) {
  const double approx = (static_cast<double>(t.mag[limbs - 1]) + static_cast<double>(t.mag[limbs - 2]) * 0x1p-64) *
                        (t.negative ? -1.0 : 1.0);
  const long k = static_cast<long>(std::floor(approx * 0x1.71547652b82fep+0 + 0.5));
  uint64_t err_2;
  Limbs ln2 = TwiceAtanh(1, 3, limbs, &err_2);
  const uint64_t abs_k = static_cast<uint64_t>(k < 0 ? -k : k);
  MultiplySmall(ln2, abs_k);
  Fixed r = t;
  AddSigned(r, Fixed{ln2, k >= 0});
  const uint64_t er = et + abs_k * err_2;
  Limbs sum(limbs, 0);
  sum[limbs - 1] = 1;
  Limbs term = sum;
  uint64_t n = 1;
  for (;; ++n) {
    term = MultiplyFixed(term, r.mag);
    DivideSmall(term, n);
    if (IsZero(term)) break;
    if (r.negative && (n & 1u) != 0)
      SubtractFrom(sum, term);
    else
      AddTo(sum, term);
  }
  *k_out = k;
  *err = 2 * er + 4 * n + 8;
  return sum;
}

// Fraction limbs tried in turn: 192 bits decide all but a few arguments in 2^100; the last step
// only bounds the work.
const size_t kLimbSteps[] = {4, 7, 13, 25, 49, 97, 193};

// ---- The tries: double-double arithmetic (hi + lo, |lo| at most half an ulp of hi). The bounds
// quoted are those of Joldes, Muller and Popescu (2017) for these algorithms, u = 2^-53.

struct DD {
  double hi, lo;
};

DD TwoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD FastTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

// Exact product for |a|, |b| under 2^995 (Veltkamp's split, Dekker's product).
DD TwoProduct(double a, double b) {
  const double p = a * b;
  const double ca = 134217729.0 * a, ah = ca - (ca - a), al = a - ah;
  const double cb = 134217729.0 * b, bh = cb - (cb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// Relative error at most 3u^2 / (1 - 4u).
DD Add(DD x, DD y) {
  DD s = TwoSum(x.hi, y.hi);
  const DD t = TwoSum(x.lo, y.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

// Relative error at most 7u^2.
DD Multiply(DD x, DD y) {
  DD p = TwoProduct(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return FastTwoSum(p.hi, p.lo);
}

DD MultiplyDouble(DD x, double y) {
  DD p = TwoProduct(x.hi, y);
  p.lo += x.lo * y;
  return FastTwoSum(p.hi, p.lo);
}

// 1/n! for n from 0 to 14, each the double-double nearest.
const DD kInverseFactorial[15] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
};

// 1/(2j + 1) for j from 0 to 8.
const DD kInverseOdd[9] = {
    {0x1p+0, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
};

// log 2 in three parts; the first has 42 bits, so k times it is exact for |k| below 2^11.
const double kLn2Hi = 0x1.62e42fefa38p-1, kLn2Mid = 0x1.ef35793c7673p-45, kLn2Lo = 0x1.f97b57a079a19p-103;

// The bounds the double-double tries assume, relative: by the sums below log comes to under
// 2^-83, exp to under 2^-89 and pow to under 2^-73.
const double kFirstTryBound = 0x1p-80;
const double kPowFirstTryBound = 0x1p-72;

// exp r for |r| at most 0.36: the Taylor series of s = r/16 to s^12 (tail under 2^-103). The
// terms from s^6 on, under 2^-42 together, are summed in double by Horner (error under 2^-94);
// the rest by Horner in double-double in 6 steps without cancellation (each coefficient outweighs
// the product before it), each within (7 + 3) u^2. Four squarings then double the relative error
// four times: under 16 (2^-94 + 6 (10 u^2) + 13 2^-106) < 2^-89.
DD ExpNear(DD r) {
  const DD s{r.hi * 0.0625, r.lo * 0.0625};
  double tail = kInverseFactorial[12].hi;
  for (int n = 11; n >= 6; --n) tail = tail * s.hi + kInverseFactorial[n].hi;
  DD p{tail, 0.0};
  for (int n = 5; n >= 0; --n) p = Add(Multiply(p, s), kInverseFactorial[n]);
  for (int i = 0; i < 4; ++i) p = Multiply(p, p);
  return p;
}

// The double that v rounds to when every value within bound |v| of it does; else NaN. The sums
// lo +- 2e round by at most 2^-106 |hi|, far less than e, so the two ends cover v +- e.
double Settle(DD v, double bound) {
  const double e = 2.0 * bound * std::fabs(v.hi);
  const double a = v.hi + (v.lo - e), b = v.hi + (v.lo + e);
  return a == b ? a : std::nan("");
}

// log m for m from 1/sqrt 2 to sqrt 2, within 2^-88 absolute and 2^-83 relative (the Newton step,
// where |log m| is at least 2^-5.1) or 2^-100 relative (the series); NaN when the start is too far.
DD LogNear(double m) {
  const double r = m - 1.0;  // exact (Sterbenz)
  if (std::fabs(r) < 0x1p-5) {
    // 2 atanh f, f = r / (2 + r) below 2^-6, by Horner in f^2 to f^16 (tail under 2^-100 relative).
    const DD den = TwoSum(2.0, r);
    const double q1 = r / den.hi;
    const DD p = TwoProduct(q1, den.hi);
    const double q2 = (((r - p.hi) - p.lo) - q1 * den.lo) / den.hi;
    const DD f = FastTwoSum(q1, q2);
    const DD f2 = Multiply(f, f);
    DD sum = kInverseOdd[8];
    for (int j = 7; j >= 0; --j) sum = Add(Multiply(sum, f2), kInverseOdd[j]);
    const DD half = Multiply(f, sum);
    return {2.0 * half.hi, 2.0 * half.lo};
  }
  // One Newton step from y0 = log m: log m = y0 + log(1 + t), t = m exp(-y0) - 1. The library's
  // log only gives the start; a start too far off to keep t below 2^-40 returns NaN instead, so no
  // platform's log can change the result.
  const double y0 = std::log(m);
  if (!(std::fabs(y0) < 0.36)) return {std::nan(""), 0.0};  // where ExpNear holds
  const DD t = Add(MultiplyDouble(ExpNear({-y0, 0.0}), m), {-1.0, 0.0});
  if (!(std::fabs(t.hi) < 0x1p-40)) return {std::nan(""), 0.0};
  return Add({y0, 0.0}, Add(t, {-0.5 * t.hi * t.hi, 0.0}));  // t^3/3 is under 2^-120
}

// The quick first try at log x, x positive and finite: x = 2^k z, z from 0.6875 to 1.375, and the
// entry of z's top bits gives c and T = -log c, so log x = k log 2 + T + log(1 + r), r = z c - 1,
// |r| below 2^-8 (the generator and the test check the table). r is exact: z with its last 9
// bits cleared, times c (at most 9 significant bits), has at most 53 bits, the rest times c 18,
// the first product minus 1 is exact (Sterbenz), and r is a multiple of 2^-61 below 2^-8 (c is a
// multiple of 2^-8 from 1 up, where z is below 1, and of 2^-9 below 1, where z is 1 or more).
// log(1 + r) = r - r^2/2 + r^3 P(r), P to r^6/9 (the tail under 2^-83). r^3 P, under 2^-25.5, is
// within 2^-50.4 of itself, so within 2^-76; adding it to the small parts rounds by under
// 2^-78.4, and the other sums and log 2's parts add under 2^-84 relative. That is under 2^-75.7
// absolute against |log x| of at least 2^-9 (k not 0 or c not 1, which holds but from
// z = 1 - 2^-9 to 1 + 2^-8), and under 2^-67.5 relative when log x is log(1 + r) alone; the bound
// taken is 2^-66. NaN when the result lies too near a midpoint. This takes x as its bits ix, a
// positive normal double, and the power of two it stands for: x = ix's double times 2^scale.
double LogQuickOf(uint64_t ix, int scale) {
  const uint64_t shifted = ix - 0x3fe6000000000000u;
  const OvLogTableEntry& t = kOvLogTable[(shifted >> 44) & 0xff];
  const int k = static_cast<int>((shifted >> 52) ^ 0x800) - 0x800 + scale;  // the top 12 bits, signed
  const double z = FromBits(ix - (shifted & (uint64_t{0xfff} << 52)));
  const double zh = FromBits(Bits(z) & ~uint64_t{0x1ff});
  const double r = (zh * t.c - 1.0) + (z - zh) * t.c;
  // r^2/2 = rh^2/2 + rl (rh + rl/2) with rh r's top 26 bits: the first part exact, the second
  // under 2^-41 and within 2^-93.
  const double rh = FromBits(Bits(r) & ~((uint64_t{1} << 27) - 1)), rl = r - rh;
  const double r2 = r * r, r4 = r2 * r2;
  // Estrin's scheme, for a short chain of dependent operations.
  const double poly =
      ((1.0 / 3 - 0.25 * r) + r2 * (0.2 - (1.0 / 6) * r)) + r4 * ((1.0 / 7 - 0.125 * r) + r2 * (1.0 / 9));
  const double cubic = r2 * r * poly;
  const double kd = static_cast<double>(k);
  // Each sum exact, its larger part first: |k log 2| is above |T|, |T| at least |r| where c is
  // not 1 (the test checks it), and the sum so far at least 2^-9.1 or r itself, above r^2/2.
  const DD s1 = FastTwoSum(kd * kLn2Hi, t.hi);
  const DD s2 = FastTwoSum(s1.hi, r);
  const DD s3 = FastTwoSum(s2.hi, -0.5 * (rh * rh));
  const double lo = cubic + (s1.lo + s2.lo + s3.lo + (t.lo + kd * kLn2Mid - rl * (rh + 0.5 * rl)));
  return Settle(FastTwoSum(s3.hi, lo), 0x1p-66);
}

double LogQuick(double x) {
  uint64_t ix = Bits(x);
  int scale = 0;
  if (ix < (uint64_t{1} << 52)) {  // subnormal: scaled up by 2^54, exactly
    ix = Bits(x * 0x1p54);
    scale = -54;
  }
  return LogQuickOf(ix, scale);
}

// The quick first try at exp x for x from -707 to 709: x = (128 e + j) log 2 / 128 + r, |r| at most
// 2^-8.5, and exp x = 2^e 2^(j/128) exp r. k = 128 e + j, at most 2^17 in size, times each of the
// first two parts of log 2 / 128 is exact, and so is x minus the first (Sterbenz); r = rh + rl
// within 2^-100.
// exp r = 1 + rh + w, w = rl + rh rl + rh^2/2 + rh^3 Q(rh), Q to rh^4/7! (the tail under 2^-83),
// w under 2^-18.05 and within 2^-69.04 (four roundings of 2^-71.05, the cubic part's 2^-79).
// 2^(j/128) exp r = T + T rh + T w with T = hi + lo from the table (within 2^-106), T.hi rh
// exact; T.hi w rounds by 2^-70.05 and adding it to the small parts by 2^-70, so the sum is
// within 2^-67.45 of exp r 2^(j/128) (T.hi under 2, the result over 0.997): the bound taken is
// 2^-66. NaN when the result lies too near a midpoint.
double ExpQuick(double x) {
  const double kd = (x * kOv128OverLn2 + 0x1.8p52) - 0x1.8p52;  // the nearest integer
  const int k = static_cast<int>(kd);
  const unsigned j = static_cast<unsigned>(k) & 127u;
  const int e = (k - static_cast<int>(j)) / 128;
  const DD r = TwoSum(x - kd * kOvLn2Over128[0], -(kd * kOvLn2Over128[1]));
  const double rh = r.hi, rl = r.lo - kd * kOvLn2Over128[2];
  const double rh2 = rh * rh;
  const double q =
      (1.0 / 6 + rh * (1.0 / 24)) + rh2 * ((1.0 / 120 + rh * (1.0 / 720)) + rh2 * (1.0 / 5040));
  const double w = rl + (rh * rl + (0.5 * rh2 + rh2 * rh * q));
  const OvExpTableEntry& t = kOvExpTable[j];
  const DD th = TwoProduct(t.hi, rh);
  const DD s = FastTwoSum(t.hi, th.hi);
  const double lo = t.hi * w + (s.lo + th.lo + t.lo + t.lo * (rh + w));
  const double v = Settle(FastTwoSum(s.hi, lo), 0x1p-66);
  return v * PowerOfTwo(e);  // e from -1020 to 1022: exact, and NaN stays NaN
}

// x^y through the exact stage, x positive and finite, y finite, the result neither exact nor
// far out of range.
double PowExact(double x, double y) {
  uint64_t ym;
  long ye;
  Decompose(std::fabs(y), &ym, &ye);  // |y| = ym 2^ye
  // Enough extra fraction bits in log x that |y| times its error is under one unit.
  const long y_bits = ye + 53 > 0 ? ye + 53 : 0;
  const size_t extra = static_cast<size_t>(y_bits / 64 + 2);
  double result = 0.0;
  for (size_t limbs : kLimbSteps) {
    uint64_t err_log;
    const Fixed l = LogFixed(x, limbs + extra, &err_log);
    // t = y log x: the product by ym is exact; the shift by ye and the drop of the extra limbs each
    // truncate by at most a unit, and err_log |y| 2^-64 extra is below one.
    Limbs wide = l.mag;
    wide.push_back(0);
    MultiplySmall(wide, ym);
    Limbs shifted(limbs, 0);
    const long shift = 64 * static_cast<long>(extra) - ye;  // bits to drop, at least 64
    for (size_t i = 0; i < limbs; ++i) {
      const long bit = static_cast<long>(64 * i) + shift;
      const long w = bit / 64, b = bit % 64;
      uint64_t v = static_cast<size_t>(w) < wide.size() ? wide[static_cast<size_t>(w)] >> b : 0;
      if (b != 0 && static_cast<size_t>(w + 1) < wide.size()) v |= wide[static_cast<size_t>(w + 1)] << (64 - b);
      shifted[i] = v;
    }
    const Fixed t{shifted, l.negative != (y < 0)};
    long k;
    uint64_t err_exp;
    const Limbs s = ExpFixed(t, 3, limbs, &k, &err_exp);
    const long q = k - 64 * static_cast<long>(limbs - 1);
    if (RoundWithin(s, q, err_exp, &result)) return result;
    result = RoundScaled(s, q);
  }
  return result;
}

// m^n 2^(e n) exactly when it is a dyadic number whose odd part fits 64 bits, for x = m 2^e (m
// odd) and y = n / 2^j: then m is the (2^j)th power of an odd c and the value is c^n 2^(e n / 2^j).
// These are the only powers that can be doubles or midpoints between doubles (an odd part above
// 2^54 is neither), so every other x^y is irrational or too long to tie, and the approximation
// settles. Returns false when x^y is not such a number.
bool PowDyadic(double x, double y, double* out) {
  uint64_t m;
  long e;
  Decompose(x, &m, &e);
  const int zeros = __builtin_ctzll(m);
  m >>= zeros;
  e += zeros;
  uint64_t ym;
  long ye;
  Decompose(std::fabs(y), &ym, &ye);
  const int yz = __builtin_ctzll(ym);
  ym >>= yz;
  ye += yz;  // |y| = ym 2^ye, ym odd
  if (m == 1) {
    // x = 2^e: 2^(e y) is dyadic when e y is an integer; |e y| is small here (range checked).
    __extension__ __int128 p = static_cast<__int128>(e) * static_cast<__int128>(ym);
    if (ye < 0) {
      if (ye < -120) return false;  // |e y| below 2^-60: no integer
      const __int128 divisor = static_cast<__int128>(1) << -ye;
      if (p % divisor != 0) return false;
      p /= divisor;
    } else {
      if (ye > 20) return false;  // e y would be far out of range, which the caller has ruled out
      p *= static_cast<__int128>(1) << ye;
    }
    if (y < 0) p = -p;
    if (p > 2000 || p < -2000) return false;
    Limbs one(1, 1);
    *out = RoundScaled(one, static_cast<long>(p));
    return true;
  }
  if (y < 0) return false;  // 1 / m^n is no dyadic number for odd m above 1
  // m = c^(2^j) needs 2^j below 53, so j at most 5; then n = ym when ye is -j.
  const long j = ye < 0 ? -ye : 0;
  if (j > 5) return false;
  uint64_t c = m;
  for (long i = 0; i < j; ++i) {
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(c)));
    while (root * root > c) --root;
    while ((root + 1) * (root + 1) <= c) ++root;
    if (root * root != c) return false;
    c = root;
  }
  if (ye > 6) return false;  // c^n above 2^64
  const uint64_t n = ye < 0 ? ym : ym << ye;
  uint64_t v = 1;
  for (uint64_t i = 0; i < n; ++i) {  // c is at least 3, so this stops within 41 steps
    if (v > UINT64_MAX / c) return false;
    v *= c;
  }
  const long scaled = e * static_cast<long>(n);  // n is at most 40 here
  if (scaled % (1L << j) != 0) return false;
  Limbs value(1, v);
  *out = RoundScaled(value, scaled / (1L << j));
  return true;
}

}  // namespace

double OvLogExact(double x) {
  if (x != x) return x;
  if (x < 0.0) return std::nan("");
  if (x == 0.0) return -kInfinity;
  if (x == kInfinity) return x;
  if (x == 1.0) return 0.0;
  double result = 0.0;
  for (size_t limbs : kLimbSteps) {
    uint64_t err;
    const Fixed l = LogFixed(x, limbs, &err);
    const long q = -64 * static_cast<long>(limbs - 1);
    if (RoundWithin(l.mag, q, err, &result)) return l.negative ? -result : result;
    result = RoundScaled(l.mag, q);
    if (l.negative) result = -result;
  }
  return result;
}

double OvExpExact(double x) {
  if (x != x) return x;
  if (x > 710.0) return kInfinity;
  if (x < -746.0) return 0.0;  // below 2^-1076
  if (std::fabs(x) < 0x1p-60) return 1.0;  // within 2^-60 of 1, far from the midpoints 1 +- 2^-54, 2^-53
  uint64_t m;
  long e;
  Decompose(std::fabs(x), &m, &e);  // |x| = m 2^e, e at least -112
  double result = 0.0;
  for (size_t limbs : kLimbSteps) {
    Fixed t{Limbs(limbs, 0), x < 0};
    const long at = 64 * static_cast<long>(limbs - 1) + e;  // the weight of m's lowest bit
    t.mag[static_cast<size_t>(at / 64)] = m << (at % 64);
    if (at % 64 != 0) t.mag[static_cast<size_t>(at / 64 + 1)] = m >> (64 - at % 64);
    long k;
    uint64_t err;
    const Limbs s = ExpFixed(t, 0, limbs, &k, &err);
    const long q = k - 64 * static_cast<long>(limbs - 1);
    if (RoundWithin(s, q, err, &result)) return result;
    result = RoundScaled(s, q);
  }
  return result;
}

double OvExp(double x) {
  // The first try only where the result is a normal double with room to spare.
  if (!(x >= -707.0 && x <= 709.0)) return OvExpExact(x);
  if (std::fabs(x) < 0x1p-60) return 1.0;
  const double quick = ExpQuick(x);
  if (quick == quick) return quick;
  // x = k log 2 + r: k log2Hi is exact, and so is x minus it (Sterbenz), so r carries only the
  // error of the last part, under 2^-140.
  const double k = std::floor(x * 0x1.71547652b82fep+0 + 0.5);
  const DD r = Add({x - k * kLn2Hi, 0.0}, TwoProduct(-k, kLn2Mid));
  const DD p = ExpNear({r.hi, r.lo - k * kLn2Lo});
  const double v = Settle(p, kFirstTryBound);
  if (v != v) return OvExpExact(x);
  return v * PowerOfTwo(static_cast<int>(k));  // k from -1020 to 1023: exact
}

namespace {

// log x for x positive and finite, not 1, within 2^-83 relative; NaN when the first try gives up.
DD LogFirstTry(double x) {
  uint64_t b = Bits(x);
  long e = static_cast<long>((b >> 52) & 0x7ff);
  if (e == 0) {  // subnormal: scaled up by 2^54, exactly
    b = Bits(x * 0x1p54);
    e = static_cast<long>((b >> 52) & 0x7ff) - 54;
  }
  e -= 1023;
  double m = FromBits((b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  if (m > 0x1.6a09e667f3bcdp+0) {
    m *= 0.5;
    ++e;
  }
  DD v = LogNear(m);
  if (e != 0 && v.hi == v.hi) {
    // e log 2 within 2^-140 e; log x is then at least 0.34 in size, so the sum is within 2^-86.
    const double ed = static_cast<double>(e);
    DD el = Add({ed * kLn2Hi, 0.0}, TwoProduct(ed, kLn2Mid));
    el.lo += ed * kLn2Lo;
    v = Add(el, v);
  }
  return v;
}

// x^y = exp(y log x) for x positive and finite, or NaN. t = y log x is within 2^-82.9 |t| +
// 2^-104 |t|, at most 2^-73.2 for |t| up to 710; the reduction and exp add 2^-89, so the result
// is within 2^-73.1 relative, under the bound of 2^-72.
double PowFirstTry(double x, double y) {
  const DD l = LogFirstTry(x);
  if (l.hi != l.hi) return l.hi;
  const DD t = MultiplyDouble(l, y);
  if (!(t.hi >= -707.0 && t.hi <= 709.0)) return std::nan("");
  const double k = std::floor(t.hi * 0x1.71547652b82fep+0 + 0.5);
  const DD r = Add(Add({t.hi - k * kLn2Hi, 0.0}, {t.lo, 0.0}), TwoProduct(-k, kLn2Mid));
  const double v = Settle(ExpNear({r.hi, r.lo - k * kLn2Lo}), kPowFirstTryBound);
  return v * PowerOfTwo(static_cast<int>(k));  // NaN stays NaN
}

}  // namespace

double OvLogQuick(double x) { return LogQuick(x); }
double OvExpQuick(double x) { return ExpQuick(x); }

double OvLog(double x) {
  const uint64_t ix = Bits(x);
  // Positive normal doubles in one comparison; the rest (subnormal, zero, negative, infinite, NaN) apart.
  double quick;
  if (ix - (uint64_t{1} << 52) < uint64_t{0x7fe} << 52)
    quick = LogQuickOf(ix, 0);
  else if (x > 0.0 && x < kInfinity)
    quick = LogQuick(x);
  else
    return OvLogExact(x);
  if (quick == quick) return quick;
  const double settled = Settle(LogFirstTry(x), kFirstTryBound);
  return settled == settled ? settled : OvLogExact(x);
}

double OvPow(double x, double y) {
  // The special values of C's pow.
  if (y == 0.0 || x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  const double ay = std::fabs(y);
  const bool integer = ay < 0x1p53 ? std::floor(ay) == ay : true;
  const bool odd = integer && ay < 0x1p53 && std::fmod(ay, 2.0) == 1.0;
  const double ax = std::fabs(x);
  const bool negative = std::signbit(x) && odd;
  if (ay == kInfinity) {
    if (ax == 1.0) return 1.0;
    return (ax < 1.0) == (y < 0.0) ? kInfinity : 0.0;
  }
  if (ax == 0.0 || ax == kInfinity) {
    const bool big = (ax == kInfinity) == (y > 0.0);
    const double magnitude = big ? kInfinity : 0.0;
    return negative ? -magnitude : magnitude;
  }
  if (x < 0.0 && !integer) return std::nan("");
  // Far out of range: y log2 |x| beyond 1100 in size (the estimate is good to far better than 1).
  const double estimate = y * OvLog(ax) * 0x1.71547652b82fep+0;
  double result;
  if (estimate > 1100.0)
    result = kInfinity;
  else if (estimate < -1100.0)
    result = 0.0;
  else {
    result = PowFirstTry(ax, y);
    if (result != result && !PowDyadic(ax, y, &result)) result = PowExact(ax, y);
  }
  return negative ? -result : result;
}
