// Micro-benchmarks of the engine's hot paths: bit copy, gene access, mutation, selection, crossover, a generation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <ovelo/ovelo.h>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "operators/mutation.h"

#include "count_bits.h"

namespace {

// Costs almost nothing and gives every chromosome the same value, so a timing made with it is the
// engine's own work.
int Constant(OvChromosome*, double* fitness) {
  *fitness = 1.0;
  return 0;
}

// Counts whole bytes only. The lengths used with it here are multiples of 8 (1000 bits are 125
// bytes), so no bit is left out.
int CountOnes(OvChromosome* c, double* fitness) {
  *fitness = CountBits(c->bits, c->length / 8);
  return 0;
}

// A run of no generations leaves an evaluated, normalised pool behind for the benchmarks to work on.
void MakePool(const char* datatype, int length, int population, OvFitnessFunction fitness = Constant) {
  OvRunFinish();
  // Set before the run starts, because the run evaluates its initial pool even with no
  // generations.
  OvSetEvaluate(fitness);
  OvRunWith(nullptr, {{"datatype", datatype},
                      {"length", std::to_string(length)},
                      {"population", std::to_string(population)},
                      {"generations", "0"},
                      {"first_generation", "0"},
                      {"seed", "1"},
                      {"file_output", "off"},
                      {"report_pool_stats", "off"},
                      {"init_minimum", "-100"},
                      {"init_maximum", "100"}});
}

void BM_BitsCopyUnaligned(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  std::vector<unsigned char> a(OvStringBytes(bits), 0x5a), b(OvStringBytes(bits), 0);
  for (auto _ : state) {
    // Neither 3 nor bits - 5 is a multiple of 8 (1000 bits give 995), so the copy can't fall back
    // on whole bytes at both ends.
    OvBitsCopy(a.data(), b.data(), 3, bits - 5);
    // Makes the result count as used; otherwise the compiler could drop the work being timed.
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bits / 8));
}
BENCHMARK(BM_BitsCopyUnaligned)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_ChromosomeCopy(benchmark::State& state) {
  MakePool("bit", static_cast<int>(state.range(0)), 4);
  OvChromosome* from = ov_engine->pool.current_pool->members[0].chromosome;
  OvChromosome* to = ov_engine->pool.current_pool->members[1].chromosome;
  for (auto _ : state) {
    OvChromosomeCopy(to, from);
    benchmark::DoNotOptimize(to->bits);
  }
  // Ends the run only after the loop, since from and to point into its pool.
  OvRunFinish();
}
BENCHMARK(BM_ChromosomeCopy)->Arg(1000)->Arg(10000);

// Reads every gene of a 100-gene chromosome through the typed slot.
void BM_GeneRead(benchmark::State& state, const char* datatype) {
  MakePool(datatype, 100, 2);
  const unsigned char* bits = ov_engine->pool.current_pool->members[0].chromosome->bits;
  for (auto _ : state) {
    double sum = 0.0;
    // The slot is chosen by the run's datatype, so MakePool must come first. It takes a non-const
    // pointer, hence the cast. Summing gives each read a use.
    for (int g = 0; g < 100; ++g) sum += OvActions.get_gene_real(const_cast<unsigned char*>(bits), g);
    benchmark::DoNotOptimize(sum);
  }
  // 100 genes per iteration, so the reported rate is genes per second.
  state.SetItemsProcessed(state.iterations() * 100);
  OvRunFinish();
}
BENCHMARK_CAPTURE(BM_GeneRead, bit, "bit");
BENCHMARK_CAPTURE(BM_GeneRead, integer, "integer");
BENCHMARK_CAPTURE(BM_GeneRead, real, "real");
BENCHMARK_CAPTURE(BM_GeneRead, native_double, "native_double");

// The default bit-flip mutation, one expected flip per chromosome: the geometric skips make its
// cost follow the flips made, not the length.
void BM_MutateSkip(benchmark::State& state) {
  MakePool("bit", static_cast<int>(state.range(0)), 4);
  // The mutate slot is called directly below, outside any generation, so its setup is run by hand
  // first.
  OvMutationSetup(0);
  OvChromosome* c = ov_engine->pool.current_pool->members[0].chromosome;
  for (auto _ : state) {
    OvActions.mutate(c);
    benchmark::DoNotOptimize(c->bits);
  }
  OvRunFinish();
}
BENCHMARK(BM_MutateSkip)->Arg(1000)->Arg(100000);

void BM_RouletteDraw(benchmark::State& state) {
  // CountOnes rather than Constant, so that the members differ in fitness and the wheel has
  // unequal shares.
  MakePool("bit", 64, static_cast<int>(state.range(0)), CountOnes);
  // The call with null comes once, before the draws and outside the timed loop, so only calls that
  // pick a parent are timed.
  OvActions.selection_op(nullptr);
  OvAugmentedChromosome* parent = nullptr;
  for (auto _ : state) {
    OvActions.selection_op(&parent);
    benchmark::DoNotOptimize(parent);
  }
  OvRunFinish();
}
BENCHMARK(BM_RouletteDraw)->Arg(100)->Arg(10000);

void BM_CrossOnePoint(benchmark::State& state) {
  MakePool("bit", static_cast<int>(state.range(0)), 4);
  OvChromosome* a = ov_engine->pool.current_pool->members[0].chromosome;
  OvChromosome* b = ov_engine->pool.current_pool->members[1].chromosome;
  for (auto _ : state) {
    // The same pair is crossed every time, so each iteration starts from what the last one left in
    // a and b.
    OvActions.cross(a, b);
    benchmark::DoNotOptimize(a->bits);
  }
  OvRunFinish();
}
BENCHMARK(BM_CrossOnePoint)->Arg(1000)->Arg(10000);

// One whole generation of the OneMax workload: breed, evaluate, replace, normalise.
void BM_Generation(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const int population = static_cast<int>(state.range(1));
  MakePool("bit", length, population, state.range(2) ? CountOnes : Constant);
  // The pool is not rebuilt between iterations: each generation breeds from the one before.
  for (auto _ : state) OvGeneration();
  state.SetItemsProcessed(state.iterations() * population);
  OvRunFinish();
}
// The first two rows differ only in the fitness, so the gap between their times is the cost of
// counting ones.
BENCHMARK(BM_Generation)
    ->ArgNames({"length", "population", "onemax"})
    ->Args({1000, 100, 0})
    ->Args({1000, 100, 1})
    ->Args({10000, 200, 1})
    ->Args({1000, 10000, 0});

}  // namespace

BENCHMARK_MAIN();
