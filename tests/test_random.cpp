// The generator's sequence, the primitives' ranges and the normal-deviate cache.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/random.h"
#include "params/registry.h"

// Checks the 32-bit generator by replaying it: a test seeds, draws, then seeds again or rewinds
// and compares values or the state word. The generator state, the "seed" parameter and the cached
// second normal deviate are shared by the whole process, so these tests reseed before they
// compare. Integer and unit draws are checked first, then the normal deviates built on them.
TEST(Random, FirstValueAfterSeedZeroIs38) {
  OvSeedGenerator(0);
  EXPECT_EQ(OvRandomDraw(), 38);
  OvSeedGenerator(0);
  EXPECT_DOUBLE_EQ(OvRandomUnit(), 38.0 / 32768.0);
  OvSeedGenerator(0);
  EXPECT_EQ(OvRandomBit(), 0);
}

TEST(Random, SeedingFromTheSeedParameterRepeatsTheSequence) {
  OvSetParameter("seed", "12345");
  OvSeedRandom();
  int first[5];
  for (int& v : first) v = OvRandomDraw();
  OvSeedRandom();
  for (int v : first) EXPECT_EQ(OvRandomDraw(), v);
  // Puts the shared parameter back, since a later OvSeedRandom would otherwise start from 12345.
  OvSetParameter("seed", "0");
}

TEST(Random, PrimitivesStayInRange) {
  OvSeedGenerator(7);
  for (int i = 0; i < 20000; ++i) {
    double u = OvRandomUnit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    int bit = OvRandomBit();
    ASSERT_TRUE(bit == 0 || bit == 1);
    ASSERT_EQ(OvRandomBelow(1), 0);
    ASSERT_EQ(OvRandomBelow(0), 0);
    int b = OvRandomBelow(10);
    ASSERT_GE(b, 0);
    ASSERT_LT(b, 10);
    ASSERT_EQ(OvRandomBetween(3, 3), 3);
    int r = OvRandomBetween(-4, 4);
    ASSERT_GE(r, -4);
    ASSERT_LE(r, 4);
  }
}

TEST(Random, EachPrimitiveDrawsOneValue) {
  OvSeedGenerator(99);
  OvRandomUnit();
  OvRandomBit();
  OvRandomBelow(17);
  OvRandomBetween(-3, 8);
  uint32_t after = ov_engine->random.state;
  OvSeedGenerator(99);
  for (int i = 0; i < 4; ++i) OvRandomDraw();
  EXPECT_EQ(ov_engine->random.state, after);
}

TEST(Random, FullIntegerRangeSpansBothHalves) {
  OvSeedGenerator(1);
  std::set<int> signs;
  for (int i = 0; i < 100; ++i) {
    int v = OvRandomBetween(-2147483647 - 1, 2147483647);
    signs.insert(v < 0 ? -1 : 1);
    ASSERT_NE(v, -2147483647 - 1);  // the 32-bit count would wrap to 0 and pin every value here
  }
  EXPECT_EQ(signs.size(), 2u);
}

TEST(Random, NormalDrawsTwoPerAttemptThenServesTheCache) {
  OvSetParameter("seed", "0");
  OvSeedRandom();
  uint32_t start = ov_engine->random.state;
  double first = OvRandomNormal();
  // Replay the polar loop by hand to count its draws and rebuild both values.
  uint32_t replay = start;
  auto unit = [&replay]() {
    replay = replay * 214013u + 2531011u;
    return static_cast<double>((replay >> 16) & 32767u) * 0.000030517578125;
  };
  double x, y, s;
  do {
    x = 2 * unit() - 1;
    y = 2 * unit() - 1;
    s = x * x + y * y;
  } while (!(s < 1) || s == 0);
  double d = std::sqrt(-2 * std::log(s) / s);
  EXPECT_EQ(ov_engine->random.state, replay);
  EXPECT_DOUBLE_EQ(first, y * d);
  uint32_t before_second = ov_engine->random.state;
  EXPECT_DOUBLE_EQ(OvRandomNormal(), x * d);
  EXPECT_EQ(ov_engine->random.state, before_second);
}

TEST(Random, NormalTakesTheCorrectlyRoundedLog) {
  // Seed 221's first pair has s = 0x1.3b53af2p-1, whose log rounded correctly is
  // -0x1.f05911eeb0f7p-2; glibc's log is one ulp off, and the deviate with it.
  OvSeedGenerator(221);
  ov_engine->random.normal_cached = 0;
  EXPECT_EQ(OvRandomNormal(), -0x1.56bf2f3907dbap-2);
}

TEST(Random, GaussianScalesTheNormalDeviate) {
  OvSeedRandom();
  double a = OvRandomNormal();
  // Taking both halves of the pair leaves nothing cached, so the reseeded calls below start on a
  // new pair.
  double b = OvRandomNormal();
  OvSeedRandom();
  EXPECT_DOUBLE_EQ(OvRandomGaussian(2.5), 2.5 * a);
  EXPECT_DOUBLE_EQ(OvRandomGaussian(-1.0), -b);
}
