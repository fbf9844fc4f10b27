// The MEX entry point tarnel: one call at a time, the fitness choice, the run, its outputs and its undoing.
#include "gateway/gateway.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/driver.h"
#include "engine/engine.h"
#include "engine/evaluation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "engine/run_memory.h"
#include "include/ovelo/ovelo.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "representation/genes.h"
#include "reservoir/reservoir.h"

const char* const gateway_reentry_message =
    "tarnel cannot be called while a tarnel run is in progress (from inside its fitness function).";
const char* const gateway_reentry_output_message =
    "tarnel cannot be called while a tarnel run is in progress (from inside its output function).";

// The engine's own text slots, put back when a call ends.
static OvTextFn engine_fatal_error = nullptr;
static OvTextFn engine_warning = nullptr;

// The fitness chosen for this call; evaluate wraps it to notice Ctrl-C.
static OvEvaluateFn call_fitness = nullptr;

OvBatchEvaluateFn gateway_host_batch = nullptr;
bool gateway_fatal_banner = true;

mxArray* GatewayPoolGenes(int n, bool rows) {
  const OvPool* pool = ov_engine->pool.current_pool;
  const int members = pool != nullptr && pool->members != nullptr ? pool->size : 0;
  const mwSize m_count = static_cast<mwSize>(members), n_count = static_cast<mwSize>(n > 0 ? n : 0);
  mxArray* array = rows ? mxCreateDoubleMatrix(m_count, n_count, mxREAL) : mxCreateDoubleMatrix(n_count, m_count, mxREAL);
  double* genes = mxGetPr(array);
  for (int m = 0; m < members; ++m) {
    const OvChromosome* c = pool->members[m].chromosome;
    // A member shorter than best (a host size query may make one) leaves its remaining genes 0.
    if (c == nullptr) continue;
    if (rows) {
      GatewayCopyGenes(c, genes + m, n, m_count);
    } else {
      GatewayCopyGenes(c, genes + static_cast<size_t>(m) * n_count, n);
    }
  }
  return array;
}

mxArray* GatewayPoolScores() {
  const OvPool* pool = ov_engine->pool.current_pool;
  const int members = pool != nullptr && pool->members != nullptr ? pool->size : 0;
  mxArray* array = mxCreateDoubleMatrix(static_cast<mwSize>(members), 1, mxREAL);
  double* scores = mxGetPr(array);
  for (int m = 0; m < members; ++m) scores[m] = pool->members[m].fitness;
  return array;
}

// The final pool's genes, one column of n per member (scale factors applied), and their raw fitness.
static void GatewayWritePopulation(int nlhs, mxArray* plhs[], int n) {
  plhs[3] = GatewayPoolGenes(n, false);
  if (nlhs > 4) plhs[4] = GatewayPoolScores();
}

int GatewayCopyGenes(const OvChromosome* c, double* out, int room, size_t stride) {
  const int n = OvGeneCount(c) < room ? OvGeneCount(c) : room;
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i) * stride] = OvActions.get_gene_real(c->bits, i);
  return n;
}

int GatewayWriteOutputs(int nlhs, mxArray* plhs[]) {
  const OvAugmentedChromosome* best = ov_engine->pool.current_pool != nullptr ? ov_engine->pool.current_pool->best : nullptr;
  int n = best != nullptr ? OvGeneCount(best->chromosome) : 0;
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  if (best != nullptr) GatewayCopyGenes(best->chromosome, mxGetPr(plhs[0]), n);
  if (nlhs > 2) plhs[2] = mxCreateDoubleScalar(best != nullptr ? best->fitness : 0.0);
  if (nlhs > 3) GatewayWritePopulation(nlhs, plhs, n);
  if (nlhs > 1) {
    // A run whose stopping test held before its first generation still has its planned rows.
    int rows = record_columns[0] != nullptr ? record_rows : RunRecordPlannedRows();
    plhs[1] = mxCreateDoubleMatrix(static_cast<mwSize>(rows), 3, mxREAL);
    double* cells = mxGetPr(plhs[1]);
    // Only the filled rows are copied; the rest of the zero-filled matrix stands for generations
    // that did not run.
    for (int c = 0; c < 3 && record_count > 0; ++c) {
      std::memcpy(cells + static_cast<size_t>(c) * rows, record_columns[c], sizeof(double) * record_count);
    }
  }
  RunRecordRelease();
  return 0;
}

void GatewayCleanUp() { OvRunFinish(); }

void GatewayResetCallState() {
  // Memory of an earlier call went back to the host when that call ended.
  RunRecordForget();
  fitness_input = nullptr;
  fitness_function_name = nullptr;
  fitness_function_handle = nullptr;
  extra_count = 0;
  MatlabFitnessResetWarnings();
  OutputFunctionEnd();
  // The thread fitness is set again only for a fitness that may run on the worker threads (the
  // reservoir model); a MATLAB function always runs on the host's thread.
  ov_engine->evaluation.hooks = OvEvaluationHooks{gateway_host_batch, nullptr, nullptr};
}

int GatewayFatalError(const char* text) {
  if (gateway_fatal_banner) {
    std::fputs("\n\nOVELO Fatal Error\n", stderr);
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
  }
  mexErrMsgIdAndTxt("tarnel:error", "%s", text);
  return 1;  // not reached: the error exit ends the call
}

int GatewayWarning(const char* text) {
  // The host may turn the warning into an error, which leaves the call without unwinding it.
  if (ov_engine->parallel.quiesce_threads != nullptr) ov_engine->parallel.quiesce_threads();
  mexWarnMsgIdAndTxt("tarnel:warning", "%s", text);
  return 0;
}

int GatewayEvaluate(OvChromosome* chromosome, double* fitness) {
  int result = call_fitness(chromosome, fitness);
  GatewayPollInterrupt();
  return result;
}

int GatewayEndGeneration() {
  const int g = OvParams.first_generation;
  const OvPool* pool = ov_engine->pool.current_pool;
  const double best = pool != nullptr && pool->best != nullptr ? pool->best->fitness : 0.0;
  const double worst = pool != nullptr && pool->worst != nullptr ? pool->worst->fitness : 0.0;
  GatewayProgressLine(g, best, worst);
  GatewayPollInterrupt();
  OutputFunctionCall(g, best, worst);
  RunRecordAdd(g, best, worst);
  return 0;
}

// The start_run hook chosen for the call's fitness.
static OvStageFn call_start_run = nullptr;

int GatewayStartRun() {
  const int result = call_start_run != nullptr ? call_start_run() : 0;
  // The configuration is read by now; the output function must be ready before the initial pool's
  // first stop check.
  if (output_function_initial) OutputFunctionStart();
  return result;
}

// Outputs asked for by the running call.
static int call_outputs = 0;

// What the host holds for a run beside the engine, counted twice where the host keeps a copy of
// its own (a returned array, the arguments of a fitness call).
static double GatewayHostRunBytes(int members, int bits) {
  const double genes = ov_engine->representation.gene_size > 0 ? static_cast<double>(bits / ov_engine->representation.gene_size) : 0.0;
  double bytes = 2.0 * 8.0 * genes;  // best
  if (call_outputs > 3) bytes += 2.0 * 8.0 * genes * members;  // population
  if (call_outputs > 4) bytes += 2.0 * 8.0 * members;          // scores
  if (record_kept) bytes += 2.0 * 3.0 * 8.0 * RunRecordFirstRows();
  const double length = OvParams.length > 0 ? OvParams.length : 0;
  if (call_fitness == MatlabFitness) bytes += 3.0 * 8.0 * length;
  // A batch holds every member's genes at once.
  if (call_fitness == MatlabFitness && vectorized) bytes += 3.0 * 8.0 * length * members;
  return bytes;
}

// The reservoir model takes the call's extra inputs, and as many workers' arrays as will evaluate.
// P1 ... P10 as the model reads them, made full doubles by the one array reader; what it cannot
// read (text, complex values) goes to the model as given, which says what is wrong. The arrays it
// makes are the call's, freed by the host when the call ends.
static int GatewayReservoirStartRun() {
  static const mxArray* inputs[GATEWAY_MAX_EXTRA];
  for (int i = 0; i < extra_count && i < GATEWAY_MAX_EXTRA; ++i) {
    mxArray* converted = nullptr;
    const mxArray* doubles = GatewayFullDoubles(extra_inputs[i], &converted);
    inputs[i] = doubles != nullptr ? doubles : extra_inputs[i];
  }
  return ReservoirStartRun(inputs, extra_count, OvEvaluationWorkers());
}

// The settings when the call began, put back if it fails.
static OvSavedSettings call_settings;

// A call whose first row is {'defaults', 'this_call'} runs on an engine of its own, made with the
// defaults and given back when the call ends however it ends, so the module's engine keeps every
// setting, the generation counter and all it holds between calls; the host's own values, which
// both engines share, are put back from the call's snapshot.
static OvEngine* call_engine = nullptr;

static void GatewayUseCallEngine() {
  call_engine = OvEngineCreate();
  if (call_engine == nullptr) throw std::bad_alloc();
  ov_engine = call_engine;
  ov_engine->evaluation.hooks = OvEvaluationHooks{gateway_host_batch, nullptr, nullptr};
}

static void GatewayLeaveCallEngine() {
  if (call_engine == nullptr) return;
  // Texts the call stored belong to its engine's registry.
  HostOperatorsRestoreDefaults();
  ov_engine = OvDefaultEngine();
  OvEngineDestroy(call_engine);
  call_engine = nullptr;
  OvRestoreSettings(call_settings);
}

// Refuses a row whose name is no parameter or whose value the parameter does not take, before
// anything is set: a run on other settings than those written would be another problem.
static void GatewayCheckSettings(int argc, char** argv) {
  static std::string message;
  const bool after_defaults = argc >= 3 && argv[1] != nullptr && std::strcmp(argv[1], "defaults") == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int row = (i + 1) / 2;
    const std::string fault = GatewaySettingFault(row, argv[i], argv[i + 1], after_defaults);
    if (fault.empty()) continue;
    message = "Configuration cell row " + std::to_string(row) + " ('" + argv[i] + "', '" +
              (argv[i + 1] != nullptr ? argv[i + 1] : "") + "'): " + fault;
    mexErrMsgIdAndTxt("tarnel:arguments", "%s", message.c_str());
  }
}

// One call once its arguments may be read; ends through the host's error exit on any failure.
static void GatewayCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  GatewayResetCallState();
  // An earlier call that ended without unwinding left its pool and output file behind: its file
  // stays beside the old one.
  OvAbandonRun();

  char* fitness_name;
  char* file_name;
  int argc;
  char** argv;
  int code = GatewayReadArguments(nlhs, nrhs, prhs, &fitness_name, &file_name, &argc, &argv);
  if (code != 0) mexErrMsgIdAndTxt("tarnel:arguments", "%s", GatewayArgumentMessage(code));

  HostRegisterTable();
  GatewayCheckSettings(argc, argv);
  // After the host's table, so that its values are put back too.
  OvSaveSettings(&call_settings);
  // A first row {'defaults', ...} starts the call from the settings of a freshly loaded module.
  if (argc >= 3 && argv[1] != nullptr && std::strcmp(argv[1], "defaults") == 0) {
    if (argv[2] != nullptr && std::strcmp(argv[2], "this_call") == 0) {
      GatewayUseCallEngine();
    } else {
      OvRestoreDefaults();
    }
    HostRegisterTable();
    HostOperatorsRestoreDefaults();
    // The defaults hold the engine's own text slots, whose fatal exit would end the host.
    OvActions.fatal_error = GatewayFatalError;
    OvActions.warning = GatewayWarning;
    argv[2] = nullptr;
    argv += 2;
    argc -= 2;
  }

  if (fitness_name == nullptr && fitness_function_handle == nullptr) {
    call_fitness = OvDefaultActions.evaluate;
    // A hook left by an earlier call would check inputs this call does not have.
    OvActions.start_run = OvDefaultActions.start_run;
    OvActions.end_run = OvDefaultActions.end_run;
  } else if (fitness_name != nullptr && std::strcmp(fitness_name, "singres") == 0) {
    call_fitness = ReservoirFitness;
    ov_engine->evaluation.hooks.parallel_evaluate = ReservoirFitnessParallel;
    OvActions.start_run = GatewayReservoirStartRun;
    OvActions.end_run = ReservoirEndRun;
  } else {
    call_fitness = MatlabFitness;
    OvActions.start_run = MatlabStartRun;
    OvActions.end_run = MatlabEndRun;
  }
  call_start_run = OvActions.start_run;
  OvActions.start_run = GatewayStartRun;
  OvActions.evaluate = GatewayEvaluate;
  OvActions.end_generation = GatewayEndGeneration;
  record_kept = nlhs > 1;
  call_outputs = nlhs;
  ov_engine->evaluation.hooks.host_run_bytes = GatewayHostRunBytes;

  OvRun(file_name, argc, argv);
  OutputFunctionEnd();
  // Before the outputs, so that a file that cannot be written fails the call.
  OvCloseOutputFile();
  GatewayWriteOutputs(nlhs, plhs);
  GatewayCleanUp();
  GatewayLeaveCallEngine();
}

// Only one run at a time: a fitness function that calls tarnel would free the pool being scored.
static bool call_running = false;

// Undoes what a failed call left: its settings, pool, output file, run memory and text slots.
static void GatewayFailedCall() {
  call_running = false;
  OutputFunctionEnd();
  GatewayLeaveCallEngine();
  ov_engine->evaluation.hooks = OvEvaluationHooks();
  OvRestoreSettings(call_settings);
  call_settings = OvSavedSettings();
  if (fitness_input != nullptr) mxDestroyArray(fitness_input);
  fitness_input = nullptr;
  RunRecordRelease();
  OvAbandonRun();
  OutputFunctionEnd();
  OvActions.fatal_error = engine_fatal_error;
  OvActions.warning = engine_warning;
}

// Memory that runs out outside the run itself (reading the arguments, writing the outputs) ends the
// call with the engine's fatal message, as it does inside the run.
static void GatewayCallGuarded(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  bool out_of_memory = false;
  try {
    GatewayCall(nlhs, plhs, nrhs, prhs);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) OvFatalAllocation();
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // Nothing of the running call may be touched before this.
  if (call_running) {
    mexErrMsgIdAndTxt("tarnel:reentry", "%s",
                      OutputFunctionRunning() ? gateway_reentry_output_message : gateway_reentry_message);
  }
  call_running = true;
  // A call that left without unwinding may have left its own engine in force.
  GatewayLeaveCallEngine();
  call_settings = OvSavedSettings();
  if (OvActions.fatal_error != GatewayFatalError) engine_fatal_error = OvActions.fatal_error;
  if (OvActions.warning != GatewayWarning) engine_warning = OvActions.warning;
  OvActions.fatal_error = GatewayFatalError;
  OvActions.warning = GatewayWarning;
  try {
    GatewayCallGuarded(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    GatewayFailedCall();
    if (GatewayIsInterrupt(e)) GatewayRaiseInterrupted();
    throw;
  } catch (...) {
    GatewayFailedCall();
    throw;
  }
  call_running = false;
  ov_engine->evaluation.hooks.host_run_bytes = nullptr;
  OvActions.fatal_error = engine_fatal_error;
  OvActions.warning = engine_warning;
}
