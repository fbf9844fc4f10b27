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

inline int32_t OvBitsToUnsigned(const unsigned char* bits, int p, int w) {
  uint32_t r = 0;
  for (int q = p; q < p + w; ++q) r = (r << 1) | static_cast<uint32_t>(OvBitGet(bits, q));
  return static_cast<int32_t>(r);
}

inline void OvUnsignedToBits(unsigned char* bits, int p, int w, uint32_t value) {
  for (int q = p + w - 1; q >= p; --q) {
    OvBitPut(bits, q, static_cast<int>(value & 1u));
    value >>= 1;
  }
}

inline int32_t OvBitsToSigned(const unsigned char* bits, int p, int w) {
  uint32_t mag = static_cast<uint32_t>(OvBitsToUnsigned(bits, p + 1, w - 1));
  return static_cast<int32_t>(OvBitGet(bits, p) ? 0u - mag : mag);
}

inline void OvSignedToBits(unsigned char* bits, int p, int w, int32_t value) {
  uint32_t magnitude;
  if (value < 0) {
    OvBitSet(bits, p);
    magnitude = 0u - static_cast<uint32_t>(value);
  } else {
    OvBitClear(bits, p);
    magnitude = static_cast<uint32_t>(value);
  }
  OvUnsignedToBits(bits, p + 1, w - 1, magnitude);
}

inline double OvBitsToReal(const unsigned char* bits, int p, int mb, int eb) {
  int32_t e = OvBitsToSigned(bits, p + mb, eb);
  int32_t m = OvBitsToSigned(bits, p, mb);
  return std::ldexp(static_cast<double>(m) / std::ldexp(1.0, mb - 1), e);
}

void OvRealToBits(unsigned char* bits, int p, int mb, int eb, double x);

inline int OvBitLength(int32_t v) {
  int n = 0;
  uint32_t u = static_cast<uint32_t>(v);
  while (u != 0) {
    u >>= 1;
    ++n;
  }
  return n;
}

int32_t OvBitsToSymbol(const unsigned char* bits, int p, int alphabet);
void OvSymbolToBits(unsigned char* bits, int p, int alphabet, uint32_t value);
