// The engine's log, exp and pow: the values C gives at the special arguments, exact results and
// midpoints between doubles, and the correctly rounded value (MPFR's) everywhere else.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/rounded_math.h"
#include "engine/rounded_math_tables.h"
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

// The number of significant bits of x, positive.
int SignificantBits(double x) {
  int e;
  double m = std::frexp(x, &e);
  int bits = 0;
  while (m != 0.0) {
    m = m * 2.0 - std::floor(m * 2.0);
    ++bits;
  }
  return bits;
}

// hi + lo is the double-double nearest v: hi the double nearest v, lo the double nearest v - hi.
bool NearestDoubleDouble(mpfr_t v, double hi, double lo) {
  mpfr_t rest;
  mpfr_init2(rest, 400);
  const bool hi_ok = mpfr_get_d(v, MPFR_RNDN) == hi;
  mpfr_sub_d(rest, v, hi, MPFR_RNDN);  // exact at 400 bits
  const bool lo_ok = mpfr_get_d(rest, MPFR_RNDN) == lo;
  mpfr_clear(rest);
  return hi_ok && lo_ok;
}

// The least and the greatest double of log table entry i (z from 0.6875 to 1.375).
void LogEntryEnds(int i, double* least, double* greatest) {
  if (i < 160) {
    *least = 0.6875 + i / 512.0;
    *greatest = 0.6875 + (i + 1) / 512.0 - 0x1p-53;
  } else {
    *least = 1.0 + (i - 160) / 256.0;
    *greatest = 1.0 + (i - 159) / 256.0 - 0x1p-52;
  }
}

// What the quick tries' error bounds rest on: c short enough that r = z c - 1 is exact and below
// 2^-8 over each entry, and at most |log c| where c is not 1, c = 1 beside 1, the logs and powers
// of two the nearest double-doubles, log 2 / 128 split so that k times each of its first two
// parts is exact.
TEST(RoundedMath, QuickTablesHoldWhatTheBoundsAssume) {
  mpfr_t v, w;
  mpfr_inits2(400, v, w, static_cast<mpfr_ptr>(nullptr));
  int bad = 0;
  for (int i = 0; i < 256; ++i) {
    const OvLogTableEntry& t = kOvLogTable[i];
    double ends[2];
    LogEntryEnds(i, &ends[0], &ends[1]);
    // c from 1 up where z is below 1, and up to 1 where it is 1 or more: z c a multiple of 2^-61.
    bool ok = SignificantBits(t.c) <= 9 && ((i == 159 || i == 160) == (t.c == 1.0)) &&
              (i < 160 ? t.c >= 1.0 : t.c <= 1.0);
    for (double z : ends) {
      mpfr_set_d(v, z, MPFR_RNDN);
      mpfr_mul_d(v, v, t.c, MPFR_RNDN);  // exact
      mpfr_sub_ui(v, v, 1, MPFR_RNDN);
      ok = ok && mpfr_cmpabs(v, (mpfr_set_d(w, 0x1p-8, MPFR_RNDN), w)) < 0;
      // The sums of T and r take the larger first.
      ok = ok && (t.c == 1.0 || mpfr_cmpabs(v, (mpfr_set_d(w, t.hi, MPFR_RNDN), w)) <= 0);
    }
    mpfr_set_d(v, t.c, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    ok = ok && NearestDoubleDouble(v, t.hi, t.lo);
    if (!ok && ++bad <= 5) ADD_FAILURE() << "log table entry " << i;
  }
  for (int j = 0; j < 128; ++j) {
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, 128, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    if (!NearestDoubleDouble(v, kOvExpTable[j].hi, kOvExpTable[j].lo) && ++bad <= 5)
      ADD_FAILURE() << "exp table entry " << j;
  }
  EXPECT_EQ(bad, 0);
  mpfr_const_log2(v, MPFR_RNDN);
  mpfr_div_ui(v, v, 128, MPFR_RNDN);
  EXPECT_LE(SignificantBits(kOvLn2Over128[0]), 36);
  EXPECT_LE(SignificantBits(kOvLn2Over128[1]), 36);
  for (double part : kOvLn2Over128) mpfr_sub_d(v, v, part, MPFR_RNDN);
  mpfr_set_d(w, 0x1p-125, MPFR_RNDN);
  EXPECT_LT(mpfr_cmpabs(v, w), 0) << "log 2 / 128 in three parts";
  mpfr_const_log2(v, MPFR_RNDN);
  mpfr_ui_div(v, 128, v, MPFR_RNDN);
  EXPECT_EQ(mpfr_get_d(v, MPFR_RNDN), kOv128OverLn2);
  mpfr_clears(v, w, static_cast<mpfr_ptr>(nullptr));
}

// The quick tries alone, at the edges of their table entries and reductions and over the engine's
// arguments: correctly rounded wherever they answer, and answering nearly everywhere (a try that
// gives up sends the call to the slow stages, which gives the same bits at many times the cost).
TEST(RoundedMath, QuickTriesAreCorrectlyRoundedWhereTheyAnswer) {
  std::vector<double> logs;
  for (int i = 0; i < 256; ++i) {
    double ends[2];
    LogEntryEnds(i, &ends[0], &ends[1]);
    for (double z : ends)
      for (int k : {-1074, -1060, -3, -1, 0, 1, 2, 700, 1023})
        for (double x : {std::ldexp(z, k), std::nextafter(std::ldexp(z, k), 0.0),
                         std::nextafter(std::ldexp(z, k), kInf)})
          if (x > 0.0 && x < kInf) logs.push_back(x);
  }
  std::vector<double> exps;
  for (int k = -130556; k <= 130925; k += 37) {
    for (double half : {-0.5, 0.5}) {
      const double x = (k + half) * 0x1.62e42fefa39efp-8;
      for (double y : {x, std::nextafter(x, -kInf), std::nextafter(x, kInf)})
        if (y >= -707.0 && y <= 709.0) exps.push_back(y);
    }
  }
  ovtest::EngineArguments draw(5);
  const size_t edges_log = logs.size(), edges_exp = exps.size();
  for (int i = 0; i < 50000; ++i) {
    logs.push_back(draw.GaussianS());
    logs.push_back(draw.KeepProbability());
    exps.push_back(draw.AnnealingExponent());
    exps.push_back((draw.Unit() * 2.0 - 1.0) * 707.0);
  }
  int wrong = 0, gave_up = 0, gave_up_engine = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    const double q = OvLogQuick(logs[i]);
    if (q != q) {
      ++gave_up;
      gave_up_engine += i >= edges_log;
    } else if (!SameBits(q, Reference(RoundedFunction::kLog, logs[i])) && ++wrong <= 5) {
      ADD_FAILURE() << "quick log(" << logs[i] << ") gave " << q;
    }
  }
  for (size_t i = 0; i < exps.size(); ++i) {
    if (std::fabs(exps[i]) < 0x1p-60 || !(exps[i] >= -707.0 && exps[i] <= 709.0)) continue;
    const double q = OvExpQuick(exps[i]);
    if (q != q) {
      ++gave_up;
      gave_up_engine += i >= edges_exp;
    } else if (!SameBits(q, Reference(RoundedFunction::kExp, exps[i])) && ++wrong <= 5) {
      ADD_FAILURE() << "quick exp(" << exps[i] << ") gave " << q;
    }
  }
  EXPECT_EQ(wrong, 0);
  // By the bounds, one call in about 2^12 gives up; 200 calls in the 200,000 of the engine's.
  EXPECT_LT(gave_up_engine, 200) << gave_up << " gave up in all";
  std::printf("the quick tries gave up at %d of %zu arguments, %d of them of the engine's 200000\n", gave_up,
              logs.size() + exps.size(), gave_up_engine);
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
