// The Ovelo engine as a C++ library: run the genetic algorithm with your own fitness function.
//
// A run in four steps:
//
//   #include <ovelo/ovelo.h>
//
//   static int Fitness(OvChromosome* c, double* fitness) {   // larger is better by default
//     *fitness = 0;
//     for (int i = 0; i < OvGeneCount(c); ++i) *fitness += OvGeneValue(c, i);
//     return 0;
//   }
//
//   OvSetEvaluate(Fitness);
//   OvRunWith(nullptr, {{"population", "50"}, {"length", "32"}, {"generations", "200"}});
//   std::vector<double> genes = OvBestGenes();
//   OvRunFinish();
//
// Settings are the engine's named parameters (the same names as in a configuration file) and are
// applied in order after the configuration file, if one is given. Settings made in one run stay in
// force in the next, and so does the generation counter. A run that starts while a pool is still
// held (no OvRunFinish in between) continues with that pool.
//
// These calls act on the engine in force on the calling thread: the library's default engine, or
// one made with OvEngineCreate and put in force with OvEngineUse (see the end of this header). An
// engine is used by one thread at a time; engines of their own run on several threads at once.
//
// Fitness on several threads. With the parameter threads above 1 (0: every core the process may
// use), a fitness marked thread-safe (OvSetThreadSafeEvaluate, or OvSetEvaluate with a parallel
// function) evaluates the pool and each generation's children on that many threads, the calling
// thread one of them; results, output file and warnings are the same at any thread count. Such a
// fitness reads only its chromosome and what stays fixed during the run, writes only *fitness (and
// scratch of its own, kept per worker index), draws no random numbers and calls nothing that reports.
// While the threads run, these may be called from any of them:
//   OvGeneCount, OvGeneValue, OvGeneInteger, OvBitGet and the bit-field readers of
//   representation/bits.h (OvBitsToUnsigned, OvBitsToSigned, OvBitsToReal, OvBitsToSymbol).
// Not these: OvFatal, OvSetting, or any call that reads or changes the run's settings or pool.
// Code compiled with the engine's own sources (the gateway, the built-in model) may also call the
// slots get_gene_real, get_gene_integer, datatype_get_real and datatype_get_integer and
// OvDatatypeFamily, and read OvParams, the gene size and the scale factors; not the set_gene_*
// slots or any writer of genes, the registry calls, the warning, fatal_error and write_text slots,
// the random numbers, or anything of the pool.
//
// Only the records a fitness function reads and the bit primitives come with this header; the
// engine's own globals and stages stay out of a user's code. The installed libraries export only
// what this header and ovelo_mpi.h declare, so a program may give its own globals and functions
// any other name, those of the engine's internals included.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "api.h"
#include "engine/records.h"
#include "representation/bits.h"

// The fitness function: writes the fitness of the chromosome to *fitness; the result is ignored.
typedef int (*OvFitnessFunction)(OvChromosome* c, double* fitness);

typedef std::vector<std::pair<std::string, std::string>> OvSettings;

// Use f as the fitness function of the following runs; null restores the default (every fitness 0).
// It runs on the calling thread only.
OV_API void OvSetEvaluate(OvFitnessFunction f);

// Use f as the fitness function, marked safe to call from several threads at once (see above).
OV_API void OvSetThreadSafeEvaluate(OvFitnessFunction f);

// A fitness for the worker threads: given the worker's index (0 .. OvEvaluationWorkers() - 1, fixed
// for the run) for scratch of its own; non-zero hands the chromosome back to the calling thread.
typedef int (*OvParallelEvaluateFn)(OvChromosome* chromosome, double* fitness, int worker);

// Use f as the fitness function on the calling thread and parallel on the worker threads; parallel
// returns non-zero to have f evaluate that chromosome on the calling thread instead, in order, where
// f may report an error (OvFatal) exactly as in a run on one thread.
OV_API void OvSetEvaluate(OvFitnessFunction f, OvParallelEvaluateFn parallel);

// The number of workers of the run in progress (1 unless threads is above 1).
OV_API int OvEvaluationWorkers();

// One run. config_file (or null) is read first, then the name/value pairs are applied in order. A
// first pair {"load", file} reads a second file before the other pairs.
OV_API void OvRunWith(const char* config_file, const OvSettings& settings);

// The current value of a parameter as text, or null when there is no such parameter. The text
// stays valid until the next call.
OV_API const char* OvSetting(const char* name);

// The best member of the pool held after a run, or null when no pool is held.
OV_API const OvAugmentedChromosome* OvBestMember();

// Gene i of a chromosome as a real (scale factors applied) and as an integer, and the number of
// genes of the datatype in force.
OV_API double OvGeneValue(const OvChromosome* c, int gene);
OV_API int OvGeneInteger(const OvChromosome* c, int gene);
OV_API int OvGeneCount(const OvChromosome* c);

// The best member's genes as reals (scale factors applied); empty when no pool is held.
OV_API std::vector<double> OvBestGenes();

// The best member's raw fitness; 0 when no pool is held.
OV_API double OvBestFitness();

// Ends a run: frees the pool and closes the output file. The settings stay in force.
OV_API void OvRunFinish();

// Reports an error of the fitness function, from the calling thread only: prints text as the
// engine's fatal error and ends the process with status 1, leaving an older output file as it was
// (a worker rank's error is raised on rank 0: see ovelo_mpi.h). Never returns.
[[noreturn]] OV_API void OvFatal(const char* text);

// ---- Engines of their own ----
//
// An engine holds everything of a run: settings, generator, pool, threads and output file. Two
// engines never see each other's settings, and engines on different threads run at the same time,
// each giving the bits of the same run alone. The calls above act on the engine in force on the
// calling thread; the OvEngine... calls below act on the engine named, from any thread that is not
// using it at the same time.
//
//   OvEngine* engine = OvEngineCreate();
//   OvEngineSetEvaluate(engine, Fitness);
//   OvEngineRun(engine, nullptr, {{"population", "50"}, {"length", "32"}, {"seed", "7"}});
//   std::vector<double> genes = OvEngineBestGenes(engine);
//   OvEngineDestroy(engine);
struct OvEngine;

// A new engine with every setting at its default, as the library's own engine starts; null when
// there is not enough memory.
OV_API OvEngine* OvEngineCreate();
// Stops the engine's threads and frees its pool, then the engine itself. An output file still open
// is left as a failed run leaves it (call OvEngineRunFinish first to keep a run's file). The
// default engine (OvEngineUse(nullptr)'s) is not destroyed.
OV_API void OvEngineDestroy(OvEngine* engine);
// Puts engine in force on the calling thread (null: the default engine) and returns the engine in
// force before, so that it can be put back.
OV_API OvEngine* OvEngineUse(OvEngine* engine);

// As OvSetEvaluate, OvRunWith, OvSetting, OvBestGenes, OvBestFitness and OvRunFinish, on engine.
OV_API void OvEngineSetEvaluate(OvEngine* engine, OvFitnessFunction f, OvParallelEvaluateFn parallel = nullptr);
OV_API void OvEngineRun(OvEngine* engine, const char* config_file, const OvSettings& settings);
OV_API const char* OvEngineSetting(OvEngine* engine, const char* name);
// Sets a parameter from text as a configuration file would; false when there is no such parameter.
OV_API bool OvEngineSet(OvEngine* engine, const char* name, const char* value);
OV_API std::vector<double> OvEngineBestGenes(OvEngine* engine);
OV_API double OvEngineBestFitness(OvEngine* engine);
OV_API void OvEngineRunFinish(OvEngine* engine);
