// Bit numbering, range copies and the unsigned, sign-and-magnitude, real and symbol codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "representation/bits.h"

namespace {

// Bits p .. p+w-1 as a text of '0' and '1'.
std::string Pattern(const unsigned char* bits, int p, int w) {
  std::string s;
  // OvBitGet gives 0 or 1, so adding it to '0' yields the digit. The text reads in position order,
  // with the most significant bit first.
  for (int i = p; i < p + w; ++i) s += static_cast<char>('0' + OvBitGet(bits, i));
  return s;
}

// The field read one bit at a time, as the code is defined.
uint32_t ReferenceUnsigned(const unsigned char* bits, int p, int w) {
  uint32_t r = 0;
  // Doubling before each addition makes the first bit read the most significant: bits 1, 0, 1 give
  // 1, 2, 5. Unsigned arithmetic lets a 32-bit field use its top bit without signed overflow.
  for (int q = p; q < p + w; ++q) r = 2 * r + static_cast<uint32_t>(OvBitGet(bits, q));
  return r;
}

// The generator is taken by reference, so successive calls continue one sequence; with a fixed
// seed, a failing case comes back on the next run.
std::vector<unsigned char> RandomBytes(std::mt19937& rng, int n) {
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng() & 0xFF);
  return v;
}

}  // namespace

// Bytes round up, so 9 bits take 2 bytes. Bit length counts binary digits and steps at powers of
// two: 7 has 3, 8 has 4, and 0 has none.
TEST(Bits, StringBytesAndBitLength) {
  const int bytes[][2] = {{0, 0}, {1, 1}, {7, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {80, 10}};
  for (const auto& c : bytes) EXPECT_EQ(OvStringBytes(c[0]), c[1]) << "n = " << c[0];
  const int lengths[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {255, 8}, {256, 9},
                            {2147483647, 31}};
  for (const auto& c : lengths) EXPECT_EQ(OvBitLength(c[0]), c[1]) << "v = " << c[0];
}

TEST(Bits, PositionsAreMostSignificantFirst) {
  unsigned char b[2] = {0, 0};
  OvBitSet(b, 0);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[1], 0x00);
  b[0] = 0;
  // Position 9 is the second bit of the second byte, 0x80 >> 1 = 0x40.
  OvBitSet(b, 9);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x40);
  EXPECT_EQ(OvBitGet(b, 9), 1);
  EXPECT_EQ(OvBitGet(b, 8), 0);

  OvBitPut(b, 7, 5);  // any non-zero value sets
  EXPECT_EQ(b[0], 0x01);
  OvBitPut(b, 7, 0);
  EXPECT_EQ(b[0], 0x00);
  // Bit 9 is still set from above, so inverting the lowest bit of the byte turns 0x40 into 0x41,
  // and inverting bit 9 next leaves 0x01.
  OvBitInvert(b, 15);
  EXPECT_EQ(b[1], 0x41);
  OvBitInvert(b, 9);
  EXPECT_EQ(b[1], 0x01);
  OvBitClear(b, 15);
  EXPECT_EQ(b[1], 0x00);
}

TEST(Bits, CopyChangesOnlyTheRange) {
  struct Case {
    int start, count;
    unsigned char ones_into_zeros[2];  // source FF FF into destination 00 00
    unsigned char zeros_into_ones[2];  // source 00 00 into destination FF FF
  };
  // The two expected images of a row are complements, since the same positions change in both.
  // Start 5, count 5 covers positions 5 to 9: the low three bits of the first byte (0x07) and the
  // top two of the second (0xC0). A zero or negative count must copy nothing.
  const Case cases[] = {
      {0, 16, {0xFF, 0xFF}, {0x00, 0x00}},
      {3, 13, {0x1F, 0xFF}, {0xE0, 0x00}},
      {5, 5, {0x07, 0xC0}, {0xF8, 0x3F}},
      {8, 8, {0x00, 0xFF}, {0xFF, 0x00}},
      {2, 3, {0x38, 0x00}, {0xC7, 0xFF}},
      {0, 0, {0x00, 0x00}, {0xFF, 0xFF}},
      {4, -3, {0x00, 0x00}, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // Source and destination hold opposite bits, so each copied bit shows. The first pass exposes
    // bits wrongly set outside the range, the second bits wrongly cleared.
    const unsigned char ones[2] = {0xFF, 0xFF}, zeros[2] = {0, 0};
    unsigned char d[2] = {0, 0};
    OvBitsCopy(ones, d, c.start, c.count);
    EXPECT_EQ(d[0], c.ones_into_zeros[0]) << c.start << "+" << c.count;
    EXPECT_EQ(d[1], c.ones_into_zeros[1]) << c.start << "+" << c.count;
    d[0] = d[1] = 0xFF;
    OvBitsCopy(zeros, d, c.start, c.count);
    EXPECT_EQ(d[0], c.zeros_into_ones[0]) << c.start << "+" << c.count;
    EXPECT_EQ(d[1], c.zeros_into_ones[1]) << c.start << "+" << c.count;
  }
}

TEST(Bits, CopyMatchesBitByBitForEveryRange) {
  std::mt19937 rng(11);
  const int n = 48;
  for (int start = 0; start < n; ++start) {
    // The bounds take in empty ranges and those ending on the last bit of the six bytes.
    for (int count = 0; start + count <= n; ++count) {
      auto src = RandomBytes(rng, 6), dst = RandomBytes(rng, 6);
      // Starting from a copy of the destination makes the final comparison cover the bits outside
      // the range too.
      auto expected = dst;
      for (int p = start; p < start + count; ++p) OvBitPut(expected.data(), p, OvBitGet(src.data(), p));
      OvBitsCopy(src.data(), dst.data(), start, count);
      ASSERT_EQ(dst, expected) << "start " << start << " count " << count;
    }
  }
}

TEST(Bits, CopyStringCarriesWholeBytes) {
  const unsigned char src[2] = {0xA5, 0x3F};
  unsigned char dst[3] = {0, 0, 0x77};
  OvCopyString(dst, src, 10);  // two bytes, spare bits included; the third untouched
  EXPECT_EQ(dst[0], 0xA5);
  EXPECT_EQ(dst[1], 0x3F);
  EXPECT_EQ(dst[2], 0x77);
}

TEST(Bits, UnsignedFieldsMatchTheBitLoopAndLeaveNeighboursAlone) {
  std::mt19937 rng(5);
  // The furthest field ends at bit 16 + 32 = 48, inside the 64 bits of the buffer. A 32-bit field
  // that starts off a byte boundary spans five bytes.
  for (int p = 0; p < 17; ++p) {
    for (int w = 1; w <= 32; ++w) {
      auto bytes = RandomBytes(rng, 8);
      // The reader returns a signed value, negative when a 32-bit field has its first bit set; the
      // cast brings it back to the unsigned value the reference computes.
      ASSERT_EQ(static_cast<uint32_t>(OvBitsToUnsigned(bytes.data(), p, w)), ReferenceUnsigned(bytes.data(), p, w))
          << "p " << p << " w " << w;
      uint32_t value = static_cast<uint32_t>(rng());
      auto before = bytes;
      OvUnsignedToBits(bytes.data(), p, w, value);
      // Shifting a 32-bit one by 32 is undefined, so the full width has its own mask. For w = 3
      // the mask is 7.
      uint32_t mask = w == 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
      ASSERT_EQ(ReferenceUnsigned(bytes.data(), p, w), value & mask) << "p " << p << " w " << w;
      for (int q = 0; q < 64; ++q) {
        if (q < p || q >= p + w) {
          ASSERT_EQ(OvBitGet(bytes.data(), q), OvBitGet(before.data(), q)) << q;
        }
      }
    }
  }
}

TEST(Bits, UnsignedAndSignedExamples) {
  unsigned char b[5] = {0, 0, 0, 0, 0};
  OvUnsignedToBits(b, 2, 3, 9);  // 9 is 1001; only the low three bits fit
  EXPECT_EQ(Pattern(b, 2, 3), "001");
  EXPECT_EQ(OvBitsToUnsigned(b, 2, 3), 1);

  // Sign and magnitude, not two's complement: the sign bit 1, then 5 as 101.
  OvSignedToBits(b, 6, 4, -5);
  EXPECT_EQ(Pattern(b, 6, 4), "1101");
  EXPECT_EQ(OvBitsToSigned(b, 6, 4), -5);

  OvUnsignedToBits(b, 0, 4, 0x8);  // negative zero
  EXPECT_EQ(OvBitsToSigned(b, 0, 4), 0);

  // 11 is 1011; its low three bits 011 follow a clear sign bit, so the field holds 3.
  OvSignedToBits(b, 3, 4, 11);  // magnitude too wide for three bits keeps its low bits
  EXPECT_EQ(Pattern(b, 3, 4), "0011");

  OvUnsignedToBits(b, 4, 32, 0xFFFFFFFFu);
  EXPECT_EQ(OvBitsToUnsigned(b, 4, 32), -1);  // a set first bit at 32 bits comes back negative
  OvSignedToBits(b, 4, 32, -2147483647);
  EXPECT_EQ(OvBitsToSigned(b, 4, 32), -2147483647);
  OvSignedToBits(b, 4, 32, INT32_MIN);  // magnitude 2^31 keeps none of its 31 low bits
  EXPECT_EQ(Pattern(b, 4, 32), "1" + std::string(31, '0'));
}

TEST(Bits, RealCodeExamples) {
  struct Case {
    int mb, eb;
    double written, read;
  };
  // Worked cases: 0.1 is 0.8 x 2^-3, and 0.8 x 128 = 102.4 truncates to 102, which reads as
  // 102/128/8 = 0.099609375. 1024 is 0.5 x 2^11, but a 4-bit exponent has three magnitude bits, so
  // 11 (1011) keeps 011 = 3 and the value reads as 0.5 x 2^3 = 4.
  const Case cases[] = {
      {8, 8, 0.0, 0.0},    {8, 8, 0.1, 0.099609375}, {8, 8, 1.0, 1.0},   {8, 8, -3.0, -3.0},
      {8, 4, 1024.0, 4.0}, {8, 8, 100.3, 100.0},     {16, 8, 0.1, 26214.0 / 262144.0},
  };
  for (const Case& c : cases) {
    unsigned char b[8];
    // Starting from ones shows whether the writer clears the zero bits of its field, and position
    // 3 makes the fields straddle byte boundaries.
    std::memset(b, 0xFF, sizeof b);
    OvRealToBits(b, 3, c.mb, c.eb, c.written);
    EXPECT_EQ(OvBitsToReal(b, 3, c.mb, c.eb), c.read) << c.written << " in " << c.mb << "+" << c.eb;
  }
  unsigned char b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  OvRealToBits(b, 0, 8, 8, 0.0);
  EXPECT_EQ(Pattern(b, 0, 16), std::string(16, '0'));
  // -3 is -0.75 x 2^2, and 0.75 x 128 = 96.
  OvRealToBits(b, 0, 8, 8, -3.0);
  EXPECT_EQ(Pattern(b, 0, 8), "11100000");  // sign, then 96
  EXPECT_EQ(Pattern(b, 8, 8), "00000010");  // exponent 2
}

// Every pattern of the short codes, and many of the long ones, read exactly as the ldexp form of
// the code, bit for bit: m / 2^(mb - 1) scaled by 2^e.
TEST(Bits, RealCodeReadsExactlyAsTheScaledMantissa) {
  auto reference = [](const unsigned char* b, int p, int mb, int eb) {
    // The exponent field follows directly after the mantissa. Dividing first is exact, so
    // rounding, overflow to infinity or underflow to zero can come only from the final ldexp.
    int32_t e = OvBitsToSigned(b, p + mb, eb);
    int32_t m = OvBitsToSigned(b, p, mb);
    return std::ldexp(static_cast<double>(m) / std::ldexp(1.0, mb - 1), e);
  };
  // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  const int splits[][2] = {{8, 8}, {10, 6}, {4, 12}, {1, 15}, {15, 1}, {16, 11}, {32, 11}, {24, 16}, {32, 32}, {1, 32}};
  uint64_t state = 12345;
  for (const auto& split : splits) {
    const int mb = split[0], eb = split[1], width = mb + eb;
    // Up to 16 bits, at most 65536 patterns are tried in full; wider codes get 200000
    // pseudo-random ones.
    const bool exhaustive = width <= 16;
    const uint64_t count = exhaustive ? (uint64_t{1} << width) : 200000;
    for (uint64_t k = 0; k < count; ++k) {
      uint64_t v = k;
      if (!exhaustive) {
        // Unsigned overflow wraps modulo 2^64, which this generator relies on. The state carries
        // over from one split to the next, yet stays the same from run to run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = state;
      }
      unsigned char b[12] = {};
      for (int i = 0; i < width; ++i) OvBitPut(b, 5 + i, static_cast<int>((v >> (i % 64)) & 1));
      double got = OvBitsToReal(b, 5, mb, eb), want = reference(b, 5, mb, eb);
      ASSERT_TRUE(same(got, want)) << mb << "+" << eb << " pattern " << v << ": " << got << " vs " << want;
    }
  }
}

// The writers as first defined, one bit at a time and through frexp and ldexp; the word-wise
// writers must leave every byte as these do.
void FormulaSignedToBits(unsigned char* bits, int p, int w, int32_t value) {
  uint32_t magnitude;
  if (value < 0) {
    OvBitSet(bits, p);
    // Negating INT32_MIN as an int would overflow; unsigned subtraction gives its magnitude 2^31.
    magnitude = 0u - static_cast<uint32_t>(value);
  } else {
    OvBitClear(bits, p);
    magnitude = static_cast<uint32_t>(value);
  }
  // Fills from the last position back, lowest bit first, so magnitude bits that do not fit are
  // dropped. With w = 1 the loop does not run and the sign is the whole field.
  for (int q = p + w - 1; q >= p + 1; --q) {
    OvBitPut(bits, q, static_cast<int>(magnitude & 1u));
    magnitude >>= 1;
  }
}

void FormulaRealToBits(unsigned char* bits, int p, int mb, int eb, double x) {
  int32_t m;
  int e = 0;
  if (std::isfinite(x)) {
    double f = std::frexp(x, &e);
    // frexp gives |f| below 1, so the truncated product stays below 2^(mb - 1) and fits the
    // magnitude bits.
    m = OvTrunc32(f * std::ldexp(1.0, mb - 1));
  } else if (x != x) {
    m = 0;
  } else {
    // An infinity takes the largest mantissa and exponent the fields hold, with its sign. A finite
    // x gets no such clamp: an exponent too wide for eb loses its high bits in the signed writer.
    m = x > 0 ? OvSignedFieldMax(mb) : -OvSignedFieldMax(mb);
    e = OvSignedFieldMax(eb);
  }
  FormulaSignedToBits(bits, p, mb, m);
  FormulaSignedToBits(bits, p + mb, eb, static_cast<int32_t>(e));
}

double FromPattern(uint64_t pattern) {
  double x;
  // Copying the bytes gives the double with this representation without breaking the aliasing
  // rules.
  std::memcpy(&x, &pattern, sizeof x);
  return x;
}

// Zeros, infinities, NaNs, the subnormal and normal limits, the neighbours of powers of two and
// of the field limits of every exponent width, and values from the usual init range.
std::vector<double> EdgeDoubles() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0,
                           -0.0,
                           inf,
                           -inf,
                           std::nan(""),
                           -std::nan(""),
                           FromPattern(0x7FF0000000000001ULL),  // signalling NaN pattern
                           FromPattern(0xFFFFFFFFFFFFFFFFULL),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           FromPattern(0x000FFFFFFFFFFFFFULL),  // largest subnormal
                           FromPattern(0x0008000000000000ULL),
                           FromPattern(0x8000000000000003ULL),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           0.1,
                           -0.2,
                           1.0 / 3,
                           100.3,
                           2147483647.0,
                           -2147483648.0};
  // Starts at 2^-1074, the smallest subnormal. Exponents near zero go one by one and the rest in
  // steps of 23, which keeps the list short.
  for (int k = -1074; k <= 1023; k += (k > -40 && k < 40) ? 1 : 23) {
    const double two = std::ldexp(1.0, k);
    // Just below a power of two the frexp fraction is almost 1, where rounding instead of
    // truncating would overflow the mantissa field.
    for (double y : {two, std::nextafter(two, 0.0), std::nextafter(two, inf), 0.75 * two}) {
      v.push_back(y);
      v.push_back(-y);
    }
  }
  for (int eb = 1; eb <= 32; ++eb) {
    // frexp exponents at and just beyond the largest magnitude the field holds, when a double reaches them.
    const long long limit = (1LL << (eb - 1)) - 1;
    // For eb = 4 the limit is 7, so the exponents are 6, 7, 8 and -8, -7, -6. At eb = 32 limit + 1
    // is 2^31, too large for an int, hence long long.
    for (long long e : {limit - 1, limit, limit + 1, -limit - 1, -limit, -limit + 1}) {
      // Finite non-zero doubles have frexp exponents from -1073 to 1024, so fields of 12 bits and
      // more add nothing here.
      if (e >= -1073 && e <= 1024) {
        v.push_back(std::ldexp(0.5, static_cast<int>(e)));
        v.push_back(-std::ldexp(0.9999999999999999, static_cast<int>(e)));
      }
    }
  }
  return v;
}

TEST(Bits, SignedWriterMatchesTheBitLoopForEveryWidth) {
  std::mt19937 rng(7);
  std::vector<int32_t> values = {0, 1, -1, 2, -2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30, -(1 << 30)};
  // 2^k - 1 fills the low k magnitude bits and -2^k sets a single one. The loop stops at 30
  // because 1 << 31 does not fit an int.
  for (int k = 0; k < 31; ++k) {
    values.push_back((1 << k) - 1);
    values.push_back(-(1 << k));
  }
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<int32_t>(rng()));
  for (int w = 1; w <= 32; ++w) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int p = static_cast<int>(i % 13);
      // Both buffers start from the same random bytes, so comparing them whole also catches a
      // write outside the field.
      std::vector<unsigned char> got = RandomBytes(rng, 8), want = got;
      OvSignedToBits(got.data(), p, w, values[i]);
      FormulaSignedToBits(want.data(), p, w, values[i]);
      ASSERT_EQ(got, want) << "w " << w << " p " << p << " value " << values[i];
    }
  }
}

// Every byte of the buffer, over all the widths a real gene can have, at every bit offset.
TEST(Bits, RealWriterMatchesTheFrexpFormulaForEveryWidth) {
  // A 64-bit generator supplies a whole double pattern in one draw.
  std::mt19937_64 rng(2024);
  const std::vector<double> edges = EdgeDoubles();
  auto check = [&](int mb, int eb, int p, double x) {
    std::vector<unsigned char> got(12);
    for (auto& b : got) b = static_cast<unsigned char>(rng() & 0xFF);
    std::vector<unsigned char> want = got;
    OvRealToBits(got.data(), p, mb, eb, x);
    FormulaRealToBits(want.data(), p, mb, eb, x);
    uint64_t pattern;
    // The raw pattern goes into the message because the printed decimal cannot identify a NaN or
    // tell close neighbours apart.
    std::memcpy(&pattern, &x, sizeof pattern);
    ASSERT_EQ(got, want) << mb << "+" << eb << " at " << p << ", pattern 0x" << std::hex << pattern << " (" << x << ")";
  };
  for (int mb = 1; mb <= 32; ++mb) {
    for (int eb = 1; eb <= 32; ++eb) {
      for (size_t i = 0; i < edges.size(); ++i) {
        // An ASSERT inside the lambda leaves only the lambda; this wrapper stops the test itself
        // at the first failure. Adding mb to the index moves each edge value to another bit offset
        // as the width changes.
        ASSERT_NO_FATAL_FAILURE(check(mb, eb, static_cast<int>((i + mb) % 8), edges[i]));
      }
      for (int i = 0; i < 300; ++i) {
        const uint64_t bits = rng();
        ASSERT_NO_FATAL_FAILURE(check(mb, eb, i % 8, FromPattern(bits)));                           // any pattern
        // The mask keeps the sign and the 52 fraction bits and clears the exponent, which leaves a
        // subnormal or a zero.
        ASSERT_NO_FATAL_FAILURE(check(mb, eb, i % 8, FromPattern(bits & 0x800FFFFFFFFFFFFFULL)));  // subnormal
        // Shifting by 11 leaves 53 bits, which a double holds exactly; times 2^-52 they lie in [0,
        // 2).
        ASSERT_NO_FATAL_FAILURE(check(mb, eb, i % 8, std::ldexp(static_cast<double>(bits >> 11), -52) - 1));  // in [-1, 1)
      }
    }
  }
  // The default 8 + 8 code at its byte-aligned positions, on many more values.
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = rng();
    const double x = i % 2 ? FromPattern(bits) : std::ldexp(static_cast<double>(bits >> 11), -52) - 1;
    ASSERT_NO_FATAL_FAILURE(check(8, 8, 16 * (i % 3), x));
  }
}

TEST(Bits, RealCodeStoresNonFiniteValuesSafely) {
  const double inf = std::numeric_limits<double>::infinity();
  // In the 8 + 8 code both fields have seven magnitude bits, so the largest mantissa is 127/128
  // and the largest exponent 127.
  const double largest = 127.0 / 128.0 * std::ldexp(1.0, 127);
  struct Case {
    double written, read;
  };
  const Case cases[] = {{std::nan(""), 0.0}, {inf, largest}, {-inf, -largest}};
  for (const Case& c : cases) {
    unsigned char b[2] = {0x5A, 0x5A};
    OvRealToBits(b, 0, 8, 8, c.written);
    EXPECT_EQ(OvBitsToReal(b, 0, 8, 8), c.read) << c.written;
  }
}

// Converting a double outside the int range, or a NaN, with a plain cast is undefined. The cases
// sit on both sides of each limit: 2147483647.9 truncates into range, while 2147483648.0 has to be
// clamped.
TEST(Bits, TruncationTowardZeroClampsToTheIntRange) {
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {{2.7, 2},
               {-2.7, -2},
               {-0.7, 0},
               {5.0, 5},
               {2147483647.9, INT32_MAX},
               {2147483648.0, INT32_MAX},
               {-2147483648.9, INT32_MIN},
               {-2147483649.0, INT32_MIN},
               {1e300, INT32_MAX},
               {-HUGE_VAL, INT32_MIN},
               {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(OvTrunc32(c.x), c.expected) << c.x;
}

TEST(Bits, SymbolCodeReducesModuloTheAlphabet) {
  unsigned char b[2] = {0, 0};
  OvUnsignedToBits(b, 0, 2, 3);
  EXPECT_EQ(OvBitsToSymbol(b, 0, 3), 0);  // raw 11 in a 3-symbol alphabet

  struct Case {
    int alphabet;
    uint32_t written;
    const char* stored;
    int read;
  };
  // In these rows a multiple of the alphabet is stored as the alphabet size itself and reads as 0:
  // 6 of 3 goes in as 11. Other numbers are stored as their remainder: 100 of 7 leaves 2, hence
  // 010. The field has to hold the size itself, so 4 symbols take three bits.
  const Case cases[] = {
      {3, 3, "11", 0},   {3, 4, "01", 1},    {3, 6, "11", 0},   {3, 2, "10", 2},
      {4, 4, "100", 0},  {4, 9, "001", 1},   {1, 7, "1", 0},    {7, 100, "010", 2},
      {3, 0xFFFFFFFFu, "11", 0},  // 2^32 - 1 is a multiple of 3
  };
  // Alternating sizes also checks that each memory notices a change of alphabet.
  for (const Case& c : cases) {
    unsigned char s[3] = {0xFF, 0xFF, 0xFF};
    OvSymbolToBits(s, 5, c.alphabet, c.written);
    int width = OvBitLength(c.alphabet);
    EXPECT_EQ(Pattern(s, 5, width), c.stored) << c.written << " of " << c.alphabet;
    EXPECT_EQ(OvBitsToSymbol(s, 5, c.alphabet), c.read) << c.written << " of " << c.alphabet;
    // The buffer began as ones, so the bits after the field must still be ones up to the end of
    // the 24.
    EXPECT_EQ(Pattern(s, 5 + width, 24 - 5 - width), std::string(24 - 5 - width, '1'));
  }
}

// Zero cannot serve as a modulus, and a negative size counts no symbols; both must act like an
// alphabet of one, where any number reads as 0.
TEST(Bits, SymbolCodeWithoutSymbolsTerminatesAsOneSymbol) {
  for (int alphabet : {0, -1, -2147483647}) {
    // Room for the widest field the writer could be asked for, so that nothing outside it is hit.
    unsigned char s[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
    OvSymbolToBits(s, 0, alphabet, 12345);
    EXPECT_EQ(OvBitsToSymbol(s, 0, alphabet), 0) << alphabet;
    // Position 0, the field itself, is left out, since its reading is checked above; the other 39
    // of the 40 bits must stay clear.
    EXPECT_EQ(Pattern(s, 1, 39), std::string(39, '0')) << alphabet;  // only one bit is used
  }
}
