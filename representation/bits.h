// Bit-string primitives and the four gene codes; bit 0 is the MSB of byte 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline int OvStringBytes(int n) { return n / 8 + (n % 8 != 0 ? 1 : 0); }

inline int OvBitGet(const unsigned char* bits, int p) { return (bits[p / 8] >> (7 - p % 8)) & 1; }
inline void OvBitSet(unsigned char* bits, int p) { bits[p / 8] |= static_cast<unsigned char>(1u << (7 - p % 8)); }
inline void OvBitClear(unsigned char* bits, int p) { bits[p / 8] &= static_cast<unsigned char>(~(1u << (7 - p % 8))); }
inline void OvBitPut(unsigned char* bits, int p, int value) {
  if (value) OvBitSet(bits, p); else OvBitClear(bits, p);
}
inline void OvBitInvert(unsigned char* bits, int p) { bits[p / 8] ^= static_cast<unsigned char>(1u << (7 - p % 8)); }

// Bits of a partly covered first or last byte outside the range keep their value.
inline void OvBitsCopy(const unsigned char* source, unsigned char* destination, int start, int count) {
  if (count <= 0) return;
  int end = start + count;
  if (start / 8 == (end - 1) / 8) {
    for (int p = start; p < end; ++p) OvBitPut(destination, p, OvBitGet(source, p));
    return;
  }
  if (start % 8 != 0) {
    for (int p = start; p <= 8 * (start / 8) + 7; ++p) OvBitPut(destination, p, OvBitGet(source, p));
  }
  int first_whole = (start + 7) / 8;
  int last_whole = end / 8;  // exclusive
  if (last_whole > first_whole)
    std::memcpy(destination + first_whole, source + first_whole, static_cast<size_t>(last_whole - first_whole));
  for (int p = 8 * last_whole; p < end; ++p) OvBitPut(destination, p, OvBitGet(source, p));
}

inline void OvCopyString(unsigned char* destination, const unsigned char* source, int n) {
  std::memcpy(destination, source, static_cast<size_t>(OvStringBytes(n)));
}

// A field of 1 to 32 bits spans at most five bytes, so it is gathered into one 64-bit word;
// other widths take the bit loop, which keeps the low 32 bits of the field's value.
inline int32_t OvBitsToUnsigned(const unsigned char* bits, int p, int w) {
  if (w >= 1 && w <= 32) {
    int last = p + w - 1;
    uint64_t acc = 0;
    for (int b = p >> 3; b <= (last >> 3); ++b) acc = (acc << 8) | bits[b];
    acc >>= 7 - (last & 7);
    return static_cast<int32_t>(static_cast<uint32_t>(acc & ((uint64_t{1} << w) - 1)));
  }
  uint32_t r = 0;
  for (int q = p; q < p + w; ++q) r = (r << 1) | static_cast<uint32_t>(OvBitGet(bits, q));
  return static_cast<int32_t>(r);
}

// Stores the low w bits of value; bits around the field keep their value.
inline void OvUnsignedToBits(unsigned char* bits, int p, int w, uint32_t value) {
  if (w >= 1 && w <= 32) {
    int last = p + w - 1;
    int first_byte = p >> 3;
    int last_byte = last >> 3;
    int shift = 7 - (last & 7);
    uint64_t acc = 0;
    for (int b = first_byte; b <= last_byte; ++b) acc = (acc << 8) | bits[b];
    uint64_t mask = ((uint64_t{1} << w) - 1) << shift;
    acc = (acc & ~mask) | ((static_cast<uint64_t>(value) << shift) & mask);
    for (int b = last_byte; b >= first_byte; --b) {
      bits[b] = static_cast<unsigned char>(acc & 0xFF);
      acc >>= 8;
    }
    return;
  }
  for (int q = p + w - 1; q >= p; --q) {
    OvBitPut(bits, q, static_cast<int>(value & 1u));
    value >>= 1;
  }
}

// A set sign bit with a zero magnitude reads as 0.
inline int32_t OvBitsToSigned(const unsigned char* bits, int p, int w) {
  uint32_t mag = static_cast<uint32_t>(OvBitsToUnsigned(bits, p + 1, w - 1));
  return static_cast<int32_t>(OvBitGet(bits, p) ? 0u - mag : mag);
}

// A sign-and-magnitude field of w bits (1 to 32): the sign bit above the low w - 1 bits of
// the magnitude, as OvSignedToBits stores it.
inline uint32_t OvSignedField(bool negative, uint32_t magnitude, int w) {
  const uint32_t low = static_cast<uint32_t>(magnitude & ((uint64_t{1} << (w - 1)) - 1));
  return (static_cast<uint32_t>(negative) << (w - 1)) | low;
}

inline void OvSignedToBits(unsigned char* bits, int p, int w, int32_t value) {
  if (w >= 1 && w <= 32) {
    // Sign and magnitude in one write; the most negative value's magnitude 2^31 keeps no low bits.
    const bool negative = value < 0;
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    OvUnsignedToBits(bits, p, w, OvSignedField(negative, magnitude, w));
    return;
  }
  uint32_t magnitude;
  if (value < 0) {
    OvBitSet(bits, p);
    magnitude = 0u - static_cast<uint32_t>(value);  // the most negative value gives 2^31
  } else {
    OvBitClear(bits, p);
    magnitude = static_cast<uint32_t>(value);
  }
  OvUnsignedToBits(bits, p + 1, w - 1, magnitude);
}

// Truncation toward zero that never overflows: NaN gives 0, values beyond the range the nearest limit.
inline int32_t OvTrunc32(double x) {
  if (x != x) return 0;
  if (x >= 2147483648.0) return INT32_MAX;
  if (x <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

inline int64_t OvTrunc64(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// Largest magnitude a sign-and-magnitude field of w bits holds.
inline int32_t OvSignedFieldMax(int w) {
  if (w <= 1) return 0;
  if (w > 32) w = 32;
  return static_cast<int32_t>((uint64_t{1} << (w - 1)) - 1);
}

// 2^k as a double, for -1022 <= k <= 1023.
inline double OvPowerOfTwo(int k) {
  uint64_t pattern = static_cast<uint64_t>(k + 1023) << 52;
  double d;
  std::memcpy(&d, &pattern, sizeof d);
  return d;
}

// The w bits from position p (1 <= w <= 57, so that the field and the bits before it in its first
// byte fit one 64-bit word), the first of them the highest.
inline uint64_t OvGatherBits(const unsigned char* bits, int p, int w) {
  int last = p + w - 1;
  uint64_t acc = 0;
  for (int b = p >> 3; b <= (last >> 3); ++b) acc = (acc << 8) | bits[b];
  acc >>= 7 - (last & 7);
  return acc & ((uint64_t{1} << w) - 1);
}

// A sign-and-magnitude field of w bits (1 to 32) held in the low bits of field.
inline int32_t OvSignedFromField(uint64_t field, int w) {
  uint32_t magnitude = static_cast<uint32_t>(field & ((uint64_t{1} << (w - 1)) - 1));
  return static_cast<int32_t>((field >> (w - 1)) & 1u ? 0u - magnitude : magnitude);
}

inline double OvBitsToReal(const unsigned char* bits, int p, int mb, int eb) {
  int32_t e, m;
  if (mb >= 1 && mb <= 32 && eb >= 1 && eb <= 25) {
    // Mantissa and exponent together in one gather.
    uint64_t field = OvGatherBits(bits, p, mb + eb);
    e = OvSignedFromField(field, eb);
    m = OvSignedFromField(field >> eb, mb);
  } else {
    e = OvBitsToSigned(bits, p + mb, eb);
    m = OvBitsToSigned(bits, p, mb);
  }
  // Both scalings by powers of two are exact while the result stays well inside the normal
  // range, so two multiplications give what the ldexp form gives, without its calls.
  if (mb >= 1 && mb <= 32 && e >= -900 && e <= 900) {
    return static_cast<double>(m) * OvPowerOfTwo(1 - mb) * OvPowerOfTwo(e);
  }
  return std::ldexp(static_cast<double>(m) / std::ldexp(1.0, mb - 1), e);
}

// Stores the low w bits of field at p (1 <= w <= 57, so that the field and the bits before it in
// its first byte fit one 64-bit word); bits around the field keep their value.
inline void OvScatterBits(unsigned char* bits, int p, int w, uint64_t field) {
  const int first_byte = p >> 3;
  const int last = p + w - 1;
  const int last_byte = last >> 3;
  field &= (uint64_t{1} << w) - 1;
  if ((p & 7) == 0 && (w & 7) == 0) {
    // Whole bytes: nothing around the field to keep.
    for (int b = last_byte; b >= first_byte; --b) {
      bits[b] = static_cast<unsigned char>(field & 0xFF);
      field >>= 8;
    }
    return;
  }
  const int shift = 7 - (last & 7);
  uint64_t acc = 0;
  for (int b = first_byte; b <= last_byte; ++b) acc = (acc << 8) | bits[b];
  const uint64_t mask = ((uint64_t{1} << w) - 1) << shift;
  acc = (acc & ~mask) | (field << shift);
  for (int b = last_byte; b >= first_byte; --b) {
    bits[b] = static_cast<unsigned char>(acc & 0xFF);
    acc >>= 8;
  }
}

// The mantissa is truncated, never rounded, so a decoded value is never larger than the one written.
// An exponent beyond the field keeps only its low bits. NaN is stored as 0 and an infinity
// as the largest value of its sign that the code holds.
inline void OvRealToBits(unsigned char* bits, int p, int mb, int eb, double x) {
  uint64_t pattern;
  std::memcpy(&pattern, &x, sizeof pattern);
  const int biased = static_cast<int>((pattern >> 52) & 0x7FF);
  if (biased != 0x7FF && mb >= 1 && mb <= 32 && eb >= 1 && eb <= 32) {
    // frexp's fraction f and exponent e read off the pattern, f as the 53-bit integer f * 2^53;
    // a subnormal is normalised as frexp does, and zero gives f = 0, e = 0.
    const uint64_t fraction = pattern & ((uint64_t{1} << 52) - 1);
    uint64_t significand = 0;
    int e = 0;
    if (biased != 0) {
      significand = fraction | (uint64_t{1} << 52);
      e = biased - 1022;
    } else if (fraction != 0) {
      const int length = 64 - __builtin_clzll(fraction);
      significand = fraction << (53 - length);
      e = length - 1074;
    }
    // f * 2^(mb-1) is exact and below 2^31, so truncating it is this shift.
    const uint32_t magnitude = static_cast<uint32_t>(significand >> (54 - mb));
    const bool negative = (pattern >> 63) != 0 && magnitude != 0;
    const uint32_t m_field = OvSignedField(negative, magnitude, mb);
    const uint32_t e_field = OvSignedField(e < 0, static_cast<uint32_t>(e < 0 ? -e : e), eb);
    if (mb + eb <= 57) {
      OvScatterBits(bits, p, mb + eb, (static_cast<uint64_t>(m_field) << eb) | e_field);
    } else {
      OvUnsignedToBits(bits, p, mb, m_field);
      OvUnsignedToBits(bits, p + mb, eb, e_field);
    }
    return;
  }
  int32_t m;
  int e = 0;
  if (std::isfinite(x)) {
    double f = std::frexp(x, &e);
    m = OvTrunc32(f * std::ldexp(1.0, mb - 1));
  } else if (x != x) {
    m = 0;
  } else {
    m = x > 0 ? OvSignedFieldMax(mb) : -OvSignedFieldMax(mb);
    e = OvSignedFieldMax(eb);
  }
  OvSignedToBits(bits, p, mb, m);
  OvSignedToBits(bits, p + mb, eb, static_cast<int32_t>(e));
}

// A negative v is taken as its unsigned 32-bit pattern, so the loop always ends.
inline int OvBitLength(int32_t v) {
  int n = 0;
  uint32_t u = static_cast<uint32_t>(v);
  while (u != 0) {
    u >>= 1;
    ++n;
  }
  return n;
}

// The symbol code's alphabet: one below 1 is coded as a one-symbol alphabet, so the reduction can
// never divide by zero or loop. Its width is OvBitLength(size), in one instruction: the width is
// worked out on every call, so readers on several threads share nothing.
inline uint32_t OvSymbolAlphabet(int alphabet) { return alphabet < 1 ? 1u : static_cast<uint32_t>(alphabet); }
inline int OvSymbolWidth(uint32_t size) { return 32 - __builtin_clz(size); }

inline int32_t OvBitsToSymbol(const unsigned char* bits, int p, int alphabet) {
  const uint32_t size = OvSymbolAlphabet(alphabet);
  uint32_t raw = static_cast<uint32_t>(OvBitsToUnsigned(bits, p, OvSymbolWidth(size)));
  // raw < 2^width <= 2 * size, so one subtraction reduces it.
  return static_cast<int32_t>(raw < size ? raw : raw - size);
}

// A value equal to the alphabet size is stored as itself; larger ones as ((u - 1) mod A) + 1.
inline void OvSymbolToBits(unsigned char* bits, int p, int alphabet, uint32_t value) {
  const uint32_t a = OvSymbolAlphabet(alphabet);
  if (value > a) value = (value - 1) % a + 1;
  OvUnsignedToBits(bits, p, OvSymbolWidth(a), value);
}
