// The fitness bridge to a MATLAB function, and the run record with its progress line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "gateway/gateway.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/genes.h"

mxArray* fitness_input = nullptr;

// [handle,] fitness_input, P1 ... Pn: filled once per run so an evaluation allocates nothing.
static mxArray* call_arguments[GATEWAY_MAX_EXTRA + 2];
static int call_argument_count = 0;
static const char* call_name = nullptr;
static int input_position = 0;  // of fitness_input in call_arguments
static bool input_rows = false;  // the genes as a row, as fitness_rows asked at the run's start
static double evaluations = 0;

double MatlabFitnessEvaluations() { return evaluations; }

int MatlabStartRun() {
  const mwSize length = static_cast<mwSize>(OvParams.length > 0 ? OvParams.length : 0);
  input_rows = fitness_rows != 0;
  evaluations = 0;
  fitness_input = input_rows ? mxCreateDoubleMatrix(1, length, mxREAL) : mxCreateDoubleMatrix(length, 1, mxREAL);
  int k = 0;
  if (fitness_function_handle != nullptr) {
    call_arguments[k++] = const_cast<mxArray*>(fitness_function_handle);
    call_name = "feval";
  } else {
    call_name = fitness_function_name;
  }
  input_position = k;
  call_arguments[k++] = fitness_input;
  for (int i = 0; i < extra_count; ++i) call_arguments[k++] = const_cast<mxArray*>(extra_inputs[i]);
  call_argument_count = k;
  ov_engine->evaluation.hooks.evaluate_batch = vectorized ? MatlabFitnessBatch : nullptr;
  return 0;
}

// The fitness function's name for a message; a handle's through func2str. Static, since the
// error exit may leave the caller's frame without unwinding it.
static const char* FitnessName() {
  static char name[256];
  std::snprintf(name, sizeof name, "%s", call_name != nullptr ? call_name : "");
  if (fitness_function_handle != nullptr) {
    mxArray* handle = const_cast<mxArray*>(fitness_function_handle);
    mxArray* text = nullptr;
    if (mexCallMATLAB(1, &text, 1, &handle, "func2str") != 0 || text == nullptr ||
        mxGetString(text, name, sizeof name) != 0) {
      std::snprintf(name, sizeof name, "(function handle)");
    }
  }
  return name;
}

// Ends the call with a message naming the function.
[[noreturn]] static void BadResult(const char* what) {
  static char message[512];
  std::snprintf(message, sizeof message, "Fitness function %s %s.", FitnessName(), what);
  mexErrMsgIdAndTxt("tarnel:fitness", "%s", message);
  std::abort();  // not reached: the error exit ends the call
}

// What every fitness call's result must be: made without an error, and a real number (or numbers).
static void CheckResult(int failed, const mxArray* result) {
  if (failed != 0) BadResult("raised an error");
  if (result == nullptr || mxIsEmpty(result)) BadResult("returned an empty result; it must return a real number");
  if (!mxIsNumeric(result)) BadResult("returned a non-numeric result; it must return a real number");
  if (mxIsComplex(result)) BadResult("returned a complex result; it must return a real number");
}

static bool warned_several_values = false;

void MatlabFitnessResetWarnings() { warned_several_values = false; }

int MatlabFitness(OvChromosome* chromosome, double* fitness) {
  // Evaluation before the run's start (another start_run hook in force) still has its input.
  if (fitness_input == nullptr) MatlabStartRun();
  // A chromosome longer than `length` cannot overrun the input (a column, or a row: the same layout).
  GatewayCopyGenes(chromosome, mxGetPr(fitness_input), static_cast<int>(mxGetNumberOfElements(fitness_input)));
  evaluations += 1;
  *fitness = 0.0;
  mxArray* result = nullptr;
  // A host that traps errors reports them here instead of ending the call.
  const int failed = mexCallMATLAB(1, &result, call_argument_count, call_arguments, call_name);
  CheckResult(failed, result);
  mxArray* converted = nullptr;
  const mxArray* doubles = GatewayFullDoubles(result, &converted);
  if (doubles == nullptr) {
    mxDestroyArray(result);
    BadResult("must return a real number");
  }
  *fitness = mxGetPr(doubles)[0];
  const size_t values = mxGetNumberOfElements(doubles);
  if (converted != nullptr) mxDestroyArray(converted);
  mxDestroyArray(result);
  if (values > 1 && !warned_several_values) {
    warned_several_values = true;
    OvWarningFormat("Fitness function %s returned %zu values; only the first is used as the fitness", FitnessName(),
                    values);
  }
  return 0;
}

int MatlabFitnessBatch(OvChromosome** chromosomes, double** fitness, int count) {
  if (fitness_input == nullptr) MatlabStartRun();
  const size_t genes = mxGetNumberOfElements(fitness_input);
  const mwSize members = static_cast<mwSize>(count);
  mxArray* batch = input_rows ? mxCreateDoubleMatrix(members, genes, mxREAL) : mxCreateDoubleMatrix(genes, members, mxREAL);
  double* x = mxGetPr(batch);
  for (int k = 0; k < count; ++k) {
    // Chromosome k is row k (its genes count apart) or column k.
    double* at = input_rows ? x + k : x + static_cast<size_t>(k) * genes;
    GatewayCopyGenes(chromosomes[k], at, static_cast<int>(genes), input_rows ? static_cast<size_t>(count) : 1);
  }
  evaluations += count;
  call_arguments[input_position] = batch;
  mxArray* result = nullptr;
  const int failed = mexCallMATLAB(1, &result, call_argument_count, call_arguments, call_name);
  call_arguments[input_position] = fitness_input;
  mxDestroyArray(batch);
  CheckResult(failed, result);
  if (mxGetNumberOfElements(result) != static_cast<size_t>(count)) {
    static char what[160];
    const char* const members_are = input_rows ? "row" : "column";
    std::snprintf(what, sizeof what,
                  "must return one value per %s of its input (vectorized); it returned %zu for %d %ss", members_are,
                  mxGetNumberOfElements(result), count, members_are);
    BadResult(what);
  }
  mxArray* converted = nullptr;
  const mxArray* doubles = GatewayFullDoubles(result, &converted);
  if (doubles == nullptr || mxGetNumberOfElements(doubles) != static_cast<size_t>(count)) {
    if (converted != nullptr) mxDestroyArray(converted);
    mxDestroyArray(result);
    BadResult(input_rows ? "must return real numbers, one per row of its input (vectorized)"
                         : "must return real numbers, one per column of its input (vectorized)");
  }
  const double* values = mxGetPr(doubles);
  for (int k = 0; k < count; ++k) *fitness[k] = values[k];
  if (converted != nullptr) mxDestroyArray(converted);
  mxDestroyArray(result);
  GatewayPollInterrupt();
  return 0;
}

int MatlabEndRun() {
  ov_engine->evaluation.hooks.evaluate_batch = nullptr;
  mxDestroyArray(fitness_input);
  fitness_input = nullptr;
  call_argument_count = 0;
  return 0;
}

double* record_columns[3] = {nullptr, nullptr, nullptr};
int record_rows = 0;
int record_count = 0;
bool record_kept = true;
static int record_capacity = 0;
// Planned rows up to this many are returned even when the run stops early (as zeros); beyond
// it the record holds the generations that ran.
static const long kPlannedRowsLimit = 1L << 20;
static const int kInitialRows = 4096;

void RunRecordForget() {
  for (double*& column : record_columns) column = nullptr;
  record_rows = 0;
  record_count = 0;
  record_capacity = 0;
}

void RunRecordRelease() {
  for (double* column : record_columns) mxFree(column);
  RunRecordForget();
}

// Room for rows generations, keeping what is filled; zero-filled beyond.
static void RunRecordReserve(int rows) {
  for (double*& column : record_columns) {
    double* grown = static_cast<double*>(mxCalloc(static_cast<size_t>(rows), sizeof(double)));
    if (column != nullptr) {
      std::memcpy(grown, column, sizeof(double) * record_count);
      mxFree(column);
    }
    column = grown;
  }
  record_capacity = rows;
}

int RunRecordRowsFor(long planned, int otherwise) {
  return planned > 0 && planned <= kPlannedRowsLimit ? static_cast<int>(planned) : otherwise;
}

int RunRecordFirstRows() {
  const int rows = RunRecordRowsFor(static_cast<long>(ov_engine->driver.last_generation) - OvParams.first_generation, 1);
  return rows < kInitialRows ? rows : kInitialRows;
}

int RunRecordPlannedRows() {
  return RunRecordRowsFor(static_cast<long>(ov_engine->driver.last_generation) - OvParams.first_generation, 0);
}

void RunRecordAdd(int g, double best, double worst) {
  // An endless run with one output must not grow.
  if (!record_kept) return;
  if (record_columns[0] == nullptr) {
    // One row per generation this call plans to run, whatever number it starts from; rows of a
    // run that stops early stay 0.
    // Room is reserved for a bounded number of rows and grows as generations come, so a huge
    // generations count under another stopping test does not take gigabytes up front.
    long planned = static_cast<long>(ov_engine->driver.last_generation) - (static_cast<long>(g) - 1);
    record_rows = RunRecordRowsFor(planned, 1);
    RunRecordReserve(record_rows < kInitialRows ? record_rows : kInitialRows);
  } else if (record_count >= record_capacity) {
    // Past the planned generations: grow geometrically so a long run copies little.
    RunRecordReserve(record_capacity < (1 << 28) ? 2 * record_capacity : record_capacity + 1);
  }
  record_columns[0][record_count] = g;
  record_columns[1][record_count] = best;
  record_columns[2][record_count] = worst;
  ++record_count;
  if (record_count > record_rows) record_rows = record_count;
}

void GatewayProgressLine(int g, double best, double worst) {
  if (progress_interval > 0 && g % progress_interval == 0) mexPrintf(" %5d,  %lf,  %lf \n", g, best, worst);
}
