// The built-in single-reservoir fitness model "singres": inputs, working arrays and slot functions.
#pragma once

#include "engine/records.h"
#include "gateway/mex_api.h"
#include "representation/datatypes.h"

// How a chromosome carries its release targets; fixed for a run when it starts.
enum ReservoirFamily { RESERVOIR_BITWISE = 0, RESERVOIR_REAL = 1, RESERVOIR_INTEGER = 2 };

// One evaluating thread's arrays: nothing in them outlives an evaluation.
struct ReservoirWork {
  double* target;   // decision_count: the decoded targets, then read only
  double* firm;     // decision_count: the smallest release made under each target
  double* release;  // month_count: each month's release, lowered by later borrowing
  int* giver;       // month_count: for each month that can still give water, the one before it that can
};

// Everything one run of the model reads and writes. The two series point into the caller's arrays.
struct ReservoirModel {
  const double* inflow;         // month_count values, column-major order of P1
  const double* evaporation;    // month_count values, column-major order of P2
  int month_count;              // T
  double capacity;              // K
  double initial_storage;       // S0
  double final_storage_target;  // X
  double release_min;           // A
  double release_max;           // B
  int decision_mode;            // 1, 2 or 3
  double penalty_weight;        // P; 0 selects borrowing mode
  int decision_count;           // R, targets per chromosome
  int family;                   // a ReservoirFamily
  OvRawRealCode real_code;      // the real family's gene code, looked up when the run starts
  // The full month-by-month record of ReservoirSimulate, month_count each.
  double* release;
  double* target;
  double* storage;
  double* spill;
  double* borrowable;
  // The evaluations' own arrays, one set per worker.
  ReservoirWork* work;
  int work_count;
  // The host's memory and error exit: the MEX API's, unless the host that starts the run gives its
  // own (a Python engine, whose runs share no host state with others).
  void* (*host_allocate)(size_t count, size_t size);
  void (*host_free)(void* block);
  void (*fail)(const char* message);  // must not return
};

// Raises message through the model's fail, which ends the host call or the run.
[[noreturn]] void ReservoirFail(const char* message);

// The model of the engine in force: each engine has its own, so that runs on several engines at
// once share nothing.
ReservoirModel& ReservoirModelInForce();

// P1 ... P9 as the model reads them: the two series (month_count values each, column-major, rows
// their row count) and the seven scalars' first values; series_real and scalars_real say whether
// each was a real, finite double array.
struct ReservoirInputs {
  const double* inflow;
  const double* evaporation;
  size_t inflow_count;
  size_t evaporation_count;
  size_t rows;
  double scalars[7];
  bool real_values;
};
// Starts a run of the model on inputs, with arrays for workers threads; raises the model's
// messages through the model's fail.
void ReservoirStart(const ReservoirInputs& inputs, int workers);

// The five messages the model raises; each ends the host call.
extern const char* const RESERVOIR_MSG_INPUT_COUNT;
extern const char* const RESERVOIR_MSG_REAL_VALUES;
extern const char* const RESERVOIR_MSG_SAME_SIZE;
extern const char* const RESERVOIR_MSG_BIT_COUNT;
extern const char* const RESERVOIR_MSG_GENE_COUNT;

// Slot functions. The start_run slot is a hook of the gateway's that passes the call's extra
// inputs P1 ... Pn and the number of threads that will evaluate.
int ReservoirStartRun(const mxArray* const* inputs, int input_count, int workers);
int ReservoirFitness(OvChromosome* c, double* fitness);
int ReservoirEndRun();
// The fitness on worker's own arrays, safe beside other workers: no host call, no shared write.
// Returns non-zero, and leaves *fitness alone, when the chromosome's size does not fit the model
// or its genes can only be read on the host thread; ReservoirFitness then says why.
int ReservoirFitnessParallel(OvChromosome* c, double* fitness, int worker);

// Whether c has the size the model takes: R fields of bits, or R genes.
bool ReservoirFits(const OvChromosome* c);
// The fitness of c on one set of arrays, sizes already checked.
double ReservoirEvaluate(OvChromosome* c, ReservoirWork* work);

// The model in its straightforward form, on the full record in reservoir_model; these need no
// host. ReservoirEvaluate gives the same fitness, keeping only what the score reads.
double ReservoirDecode(OvChromosome* c, int i);
void ReservoirSimulate();
double ReservoirBorrow(int k, double x);
// Turns target[0 .. R-1] into firm releases after ReservoirSimulate and returns the fitness.
double ReservoirScore();

// Applies the clamping rules to raw scalar inputs and sets decision_count from the mode;
// rows is the row count of the inflow matrix.
void ReservoirSetScalars(double capacity, double initial_storage, double final_storage_target,
                         double release_min, double release_max, double decision_mode,
                         double penalty_weight, int rows);

// Maps a datatype family word to a ReservoirFamily; null or unknown words count as integer.
int ReservoirFamilyOf(const char* family_word);
