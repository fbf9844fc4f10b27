// Set bits of a packed bit string, for the OneMax fitness of the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>

// Eight bytes at a time without a popcount instruction: the fallback.
inline int CountWord(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// The last bytes short of a word, gathered into one (the order does not matter to a count): a
// copy of a length known only at run time would be a call.
inline uint64_t TailWord(const unsigned char* bits, int from, int bytes) {
  uint64_t x = 0;
  for (int b = from; b < bytes; ++b) x = (x << 8) | bits[b];
  return x;
}

inline int CountBitsPortable(const unsigned char* bits, int bytes) {
  int ones = 0, b = 0;
  for (; b + 8 <= bytes; b += 8) {
    uint64_t x;
    std::memcpy(&x, bits + b, 8);
    ones += CountWord(x);
  }
  if (b < bytes) ones += CountWord(TailWord(bits, b, bytes));
  return ones;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same count with the compiler's popcount, compiled for the instruction; used only when the
// processor reports it. A function that calls it inline must carry the same target
// (BENCH_POPCNT_TARGET): a fitness built so is one function with the count inside.
#define BENCH_POPCNT_TARGET __attribute__((target("popcnt")))
#define BENCH_HAVE_POPCNT_VARIANT 1
BENCH_POPCNT_TARGET inline int CountBitsPopcnt(const unsigned char* bits, int bytes) {
  int ones = 0, b = 0;
  for (; b + 8 <= bytes; b += 8) {
    unsigned long long x;
    std::memcpy(&x, bits + b, 8);
    ones += __builtin_popcountll(x);
  }
  if (b < bytes) ones += __builtin_popcountll(TailWord(bits, b, bytes));
  return ones;
}

inline bool HavePopcnt() {
  static const bool have = __builtin_cpu_supports("popcnt");
  return have;
}

inline int CountBits(const unsigned char* bits, int bytes) {
  return HavePopcnt() ? CountBitsPopcnt(bits, bytes) : CountBitsPortable(bits, bytes);
}
#else
#define BENCH_HAVE_POPCNT_VARIANT 0
inline bool HavePopcnt() { return false; }
inline int CountBits(const unsigned char* bits, int bytes) { return CountBitsPortable(bits, bytes); }
#endif
