// The engine's log, exp and pow: the values C gives at the special arguments, exact results and
// midpoints between doubles, and the correctly rounded value (MPFR's) everywhere else.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/rounded_math.h"
#include "rounded_math_reference.h"

namespace {

using ovtest::Reference;
using ovtest::RoundedFunction;
using ovtest::SameBits;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTiny = std::ldexp(1.0, -1074);

struct PowCase {
  double x, y, expected;
  const char* why;
};

// Expected values worked out by hand, not by any library.
const std::vector<PowCase> kPowCases = {
    {2.0, 0.0, 1.0, "y = 0"},
    {kNaN, 0.0, 1.0, "y = 0 with x NaN"},
    {1.0, kNaN, 1.0, "x = 1 with y NaN"},
    {-1.0, kInf, 1.0, "-1 to infinity"},
    {0.5, -kInf, kInf, "|x| < 1 to -infinity"},
    {2.0, -kInf, 0.0, "|x| > 1 to -infinity"},
    {0.5, kInf, 0.0, "|x| < 1 to infinity"},
    {-0.0, -3.0, -kInf, "-0 to a negative odd integer"},
    {0.0, -2.0, kInf, "0 to a negative even integer"},
    {-0.0, 3.0, -0.0, "-0 to a positive odd integer"},
    {-kInf, 3.0, -kInf, "-infinity to a positive odd integer"},
    {-kInf, -3.0, -0.0, "-infinity to a negative odd integer"},
    {-kInf, 2.0, kInf, "-infinity to an even integer"},
    {-8.0, 1.0 / 3.0, kNaN, "a negative x to a non-integer"},
    {-2.0, 3.0, -8.0, "a negative x to an odd integer"},
    {-2.0, 1e300, kInf, "a negative x to a huge (even) integer"},
    {DBL_MAX, 2.0, kInf, "overflow"},
    {0.5, 1074.0, kTiny, "the smallest subnormal, exactly"},
    {0.5, 1075.0, 0.0, "2^-1075 ties to even, zero"},
    {std::ldexp(1.0, 430), -2.5, 0.0, "2^-1075 from a non-integer power"},
    {std::ldexp(1.0, -86), 12.5, 0.0, "2^-1075 from a non-integer power"},
    {3.0 * std::ldexp(1.0, -215), 5.0, 122.0 * kTiny, "243 2^-1075 ties to 122 2^-1074"},
    {134217727.0, 2.0, 18014398241046528.0, "(2^27 - 1)^2, a midpoint, to even"},
    {3.0, 34.0, 16677181699666568.0, "3^34, a midpoint, to even below"},
    {68718952449.0, 1.5, 18014192351838208.0, "(2^18 - 1)^3 from a square, a midpoint, to even above"},
    {9.0, 0.5, 3.0, "an exact root"},
    {kTiny, 0.5, std::ldexp(1.0, -537), "an exact root of a subnormal"},
    {0.97, 1.0, 0.97, "y = 1"},
};

TEST(RoundedMath, PowSpecialAndExactCases) {
  for (const PowCase& c : kPowCases) {
    EXPECT_TRUE(SameBits(OvPow(c.x, c.y), c.expected))
        << c.why << ": pow(" << c.x << ", " << c.y << ") gave " << OvPow(c.x, c.y) << ", not " << c.expected;
  }
}

TEST(RoundedMath, LogAndExpSpecialCases) {
  struct Case {
    double (*f)(double);
    double x, expected;
  };
  const std::vector<Case> cases = {
      {OvLog, 1.0, 0.0},   {OvLog, 0.0, -kInf},  {OvLog, -0.0, -kInf},  {OvLog, -1.0, kNaN},
      {OvLog, kInf, kInf}, {OvLog, kNaN, kNaN},  {OvExp, 0.0, 1.0},     {OvExp, -kInf, 0.0},
      {OvExp, kInf, kInf}, {OvExp, kNaN, kNaN},  {OvExp, 710.0, kInf},  {OvExp, -746.0, 0.0},
      {OvExp, 1e-300, 1.0}, {OvExp, -1e-300, 1.0},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameBits(c.f(c.x), c.expected)) << c.x;
}

// Arguments over the whole range and near the edges where each stage hands over.
std::vector<double> LogArguments() {
  ovtest::EngineArguments draw(1);
  std::vector<double> xs = {kTiny, DBL_MIN, DBL_MAX, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0),
                            1.0 + 0x1p-5, 1.0 - 0x1p-5, 0x1.6a09e667f3bcdp+0, 0x1.6a09e667f3bcep+0};
  for (int i = 0; i < 40000; ++i) {
    xs.push_back(draw.Spread(-1074.0, 1023.9));
    xs.push_back(1.0 + (draw.Unit() - 0.5) * draw.Spread(-52.0, -1.0));
    xs.push_back(draw.GaussianS());
  }
  return xs;
}

std::vector<double> ExpArguments() {
  ovtest::EngineArguments draw(2);
  std::vector<double> xs = {709.78, 709.7827128933840, 709.7827128933841, 709.0, 707.0, -707.0, -708.4,
                            -745.1332191019411, -745.1332191019412, -745.2, 0x1p-60, -0x1p-60, 0x1p-59};
  for (int i = 0; i < 40000; ++i) {
    xs.push_back((draw.Unit() * 2.0 - 1.0) * 746.0);
    xs.push_back((draw.Unit() < 0.5 ? -1.0 : 1.0) * draw.Spread(-60.0, 4.0));
    xs.push_back(draw.AnnealingExponent());
  }
  return xs;
}

TEST(RoundedMath, LogIsTheCorrectlyRoundedValueAndBothStagesAgree) {
  int wrong = 0, stages = 0;
  for (double x : LogArguments()) {
    const double ours = OvLog(x);
    if (!SameBits(ours, Reference(RoundedFunction::kLog, x)) && ++wrong <= 5) ADD_FAILURE() << "log(" << x << ")";
    if (!SameBits(ours, OvLogExact(x)) && ++stages <= 5) ADD_FAILURE() << "the stages differ at log(" << x << ")";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(stages, 0);
}

TEST(RoundedMath, ExpIsTheCorrectlyRoundedValueAndBothStagesAgree) {
  int wrong = 0, stages = 0;
  for (double x : ExpArguments()) {
    const double ours = OvExp(x);
    if (!SameBits(ours, Reference(RoundedFunction::kExp, x)) && ++wrong <= 5) ADD_FAILURE() << "exp(" << x << ")";
    if (!SameBits(ours, OvExpExact(x)) && ++stages <= 5) ADD_FAILURE() << "the stages differ at exp(" << x << ")";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(stages, 0);
}

TEST(RoundedMath, PowIsTheCorrectlyRoundedValue) {
  ovtest::EngineArguments draw(3);
  int wrong = 0, count = 0;
  auto check = [&](double x, double y) {
    ++count;
    if (!SameBits(OvPow(x, y), Reference(RoundedFunction::kPow, x, y)) && ++wrong <= 5)
      ADD_FAILURE() << "pow(" << x << ", " << y << ") gave " << OvPow(x, y);
  };
  for (int i = 0; i < 20000; ++i) {
    double x, y;
    draw.Decay(&x, &y);
    check(x, y);
    draw.GeometricRatio(&x, &y);
    check(x, y);
    draw.GeometricPower(&x, &y);
    check(x, y);
    // Anywhere in range, and integers from -64 to 64 of small odd parts (near-exact results).
    check(draw.Spread(-40.0, 40.0), (draw.Unit() - 0.5) * 50.0);
    check(draw.Integer(1, 1 << 20) * draw.Spread(-20.0, 20.0), draw.Integer(-64, 64));
    check(-draw.Spread(-5.0, 5.0), draw.Integer(-300, 300));
  }
  EXPECT_EQ(wrong, 0) << "of " << count;
}

// glibc's log, exp and pow are not all correctly rounded (glibc documents errors of up to about
// half an ulp more), so they differ from ours at some arguments: each such argument must be one
// where glibc is the one off. The counts are printed for the record.
TEST(RoundedMath, WhereGlibcDiffersItIsGlibcThatIsOff) {
#ifdef __GLIBC__
  ovtest::EngineArguments draw(4);
  int differ[3] = {0, 0, 0}, ours_off = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double s = draw.GaussianS();
    if (!SameBits(OvLog(s), std::log(s))) {
      ++differ[0];
      ours_off += !SameBits(OvLog(s), Reference(RoundedFunction::kLog, s));
    }
    const double a = draw.AnnealingExponent();
    if (!SameBits(OvExp(a), std::exp(a))) {
      ++differ[1];
      ours_off += !SameBits(OvExp(a), Reference(RoundedFunction::kExp, a));
    }
    double x, y;
    draw.Decay(&x, &y);
    if (!SameBits(OvPow(x, y), std::pow(x, y))) {
      ++differ[2];
      ours_off += !SameBits(OvPow(x, y), Reference(RoundedFunction::kPow, x, y));
    }
  }
  EXPECT_EQ(ours_off, 0);
  std::printf("glibc differs from the correctly rounded value in %d gaussian logs, %d annealing exps and %d "
              "decay powers of %d each\n", differ[0], differ[1], differ[2], n);
#else
  GTEST_SKIP() << "not glibc";
#endif
}

}  // namespace
