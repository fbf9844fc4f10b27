// The engine's correctly rounded log, exp and pow against the C library's, on the arguments the
// engine gives them: the polar method's s, annealing exponents, decay powers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/rounded_math.h"

namespace {

const size_t kCount = 4096;  // a power of two, for the index mask

// s = x^2 + y^2 below 1, x and y from 15-bit draws, as the gaussian draw makes it.
std::vector<double> GaussianS() {
  std::mt19937_64 source(1);
  std::uniform_int_distribution<int> draw(0, 32767);
  std::vector<double> s;
  while (s.size() < kCount) {
    const double x = 2.0 * (draw(source) * 0.000030517578125) - 1.0;
    const double y = 2.0 * (draw(source) * 0.000030517578125) - 1.0;
    const double v = x * x + y * y;
    if (v < 1.0 && v != 0.0) s.push_back(v);
  }
  return s;
}

// -delta / temperature of the annealed replacement: 2^-20 to 2^9.6 in size, negative.
std::vector<double> AnnealingExponents() {
  std::mt19937_64 source(2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> a(kCount);
  for (double& v : a) v = -std::exp2(-20.0 + 29.6 * unit(source));
  return a;
}

// A decay rate to the power of a generation.
void DecayPowers(std::vector<double>* x, std::vector<double>* y) {
  std::mt19937_64 source(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (size_t i = 0; i < kCount; ++i) {
    x->push_back(0.9 + 0.0999 * unit(source));
    y->push_back(std::floor(30000.0 * unit(source)));
  }
}

template <double (*F)(double)>
void Unary(benchmark::State& state, const std::vector<double>& args) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(args[i]));
    i = (i + 1) & (kCount - 1);
  }
}

double LibraryLog(double x) { return std::log(x); }
double LibraryExp(double x) { return std::exp(x); }

void BM_OvLog(benchmark::State& state) { Unary<OvLog>(state, GaussianS()); }
void BM_StdLog(benchmark::State& state) { Unary<LibraryLog>(state, GaussianS()); }
void BM_OvExp(benchmark::State& state) { Unary<OvExp>(state, AnnealingExponents()); }
void BM_StdExp(benchmark::State& state) { Unary<LibraryExp>(state, AnnealingExponents()); }
BENCHMARK(BM_OvLog);
BENCHMARK(BM_StdLog);
BENCHMARK(BM_OvExp);
BENCHMARK(BM_StdExp);

template <double (*F)(double, double)>
void Binary(benchmark::State& state) {
  std::vector<double> x, y;
  DecayPowers(&x, &y);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(x[i], y[i]));
    i = (i + 1) & (kCount - 1);
  }
}

double LibraryPow(double x, double y) { return std::pow(x, y); }

BENCHMARK(Binary<OvPow>)->Name("BM_OvPow");
BENCHMARK(Binary<LibraryPow>)->Name("BM_StdPow");

}  // namespace

BENCHMARK_MAIN();
