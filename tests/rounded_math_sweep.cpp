// The engine's log, exp and pow at COUNT of the arguments the engine calls them with, each against
// MPFR's correctly rounded value and against glibc's; every mutation skip log besides.
//
//   rounded_math_sweep COUNT
//
// Exits 1 when ours differs from MPFR's anywhere. Arguments where glibc differs are no fault of
// ours (the Linux results there are the correctly rounded ones, not glibc's): they are counted,
// the first few printed, and each must be one where glibc is off.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/rounded_math.h"
#include "rounded_math_reference.h"

namespace {

using ovtest::Reference;
using ovtest::RoundedFunction;
using ovtest::SameBits;

struct Family {
  const char* name;
  RoundedFunction f;
  double share;  // of COUNT
  long arguments = 0, wrong = 0, glibc_differs = 0, glibc_right = 0;
};

void Check(Family& family, double x, double y) {
  double ours, glibc;
  switch (family.f) {
    case RoundedFunction::kLog:
      ours = OvLog(x);
      glibc = std::log(x);
      break;
    case RoundedFunction::kExp:
      ours = OvExp(x);
      glibc = std::exp(x);
      break;
    default:
      ours = OvPow(x, y);
      glibc = std::pow(x, y);
      break;
  }
  const double reference = Reference(family.f, x, y);
  ++family.arguments;
  if (!SameBits(ours, reference)) {
    if (++family.wrong <= 5) std::printf("  WRONG %s(%a, %a): ours %a, correctly rounded %a\n", family.name, x, y, ours, reference);
  }
  if (!SameBits(ours, glibc)) {
    ++family.glibc_differs;
    if (SameBits(glibc, reference)) ++family.glibc_right;
    if (family.glibc_differs <= 3)
      std::printf("  glibc differs: %s(%a, %a) glibc %a, ours and MPFR %a\n", family.name, x, y, glibc, ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const auto start = std::chrono::steady_clock::now();
  Family families[] = {
      {"log gaussian s", RoundedFunction::kLog, 0.45},      {"log 1 - p", RoundedFunction::kLog, 0.10},
      {"exp annealing", RoundedFunction::kExp, 0.20},       {"pow decay", RoundedFunction::kPow, 0.13},
      {"pow geometric ratio", RoundedFunction::kPow, 0.06}, {"pow geometric r^n", RoundedFunction::kPow, 0.06},
      {"log skip k/32768", RoundedFunction::kLog, 0.0},
  };
  ovtest::EngineArguments draw(20270104);
  for (Family& family : families) {
    const long n = static_cast<long>(family.share * static_cast<double>(count));
    const std::string name = family.name;
    for (long i = 0; i < n; ++i) {
      double x = 0.0, y = 0.0;
      if (name == "log gaussian s")
        x = draw.GaussianS();
      else if (name == "log 1 - p")
        x = draw.KeepProbability();
      else if (name == "exp annealing")
        x = draw.AnnealingExponent();
      else if (name == "pow decay")
        draw.Decay(&x, &y);
      else if (name == "pow geometric ratio")
        draw.GeometricRatio(&x, &y);
      else
        draw.GeometricPower(&x, &y);
      Check(family, x, y);
    }
  }
  Family& skip = families[6];
  for (int k = 1; k < 32768; ++k) Check(skip, k * 0.000030517578125, 0.0);

  long total = 0, wrong = 0, glibc_wrong = 0;
  for (const Family& family : families) {
    std::printf("%-20s %9ld arguments: %ld not correctly rounded; glibc differs at %ld (%.4f%%), glibc right at %ld of them\n",
                family.name, family.arguments, family.wrong, family.glibc_differs,
                100.0 * static_cast<double>(family.glibc_differs) / static_cast<double>(family.arguments),
                family.glibc_right);
    total += family.arguments;
    wrong += family.wrong;
    glibc_wrong += family.glibc_right;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("rounded_math_sweep: %ld arguments in %.1f s, %ld not correctly rounded, %ld where glibc is right and ours not\n",
              total, seconds, wrong, glibc_wrong);
  return wrong == 0 && glibc_wrong == 0 ? 0 : 1;
}
