// The MEX entry point tarnel: argument checks, fitness choice, the run and its outputs.
#include "gateway/gateway.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "reservoir/reservoir.h"

// The trailing white space belongs to each of the first eight texts. The last three are
// completed by GatewayArgumentMessage with what was found.
const char* const gateway_messages[GATEWAY_MESSAGE_COUNT] = {
    "",
    "Impropare number of input arguments. Must be at least 2.\t\t\t\t\t   ",
    "Impropare number of output arguments. Must be 1 or 2.\t\t\t\t\t\t   ",
    "Error in Matlab function string. First input parametar.\t\t\t\t\t   ",
    "Error in file name string. Second input parameter.\t\t\t\t\t\t\t   ",
    "Error in cell configuration string. Second input parameter.\t\t\t\t   ",
    "Second input parameter has to be file name ('inp.cfg') or configuration cell. ",
    "Configuration cell must contain pairs of values (see example).\t\t\t\t   ",
    "Number of additional input matrix can not be more than 10 (P1,...,P10).       ",
    "First input parameter has to be a function name, a function handle or [].",
    "Configuration cell element (%d, %d) must be text or a real finite scalar; it is %s.",
    "First input parameter has to be one row of text (a function name); it is %s.",
    "Second input parameter has to be one row of text (a file name) or a configuration cell; it is %s.",
};

const char* const gateway_reentry_message =
    "tarnel cannot be called while a tarnel run is in progress (from inside its fitness function).";

char* fitness_function_name = nullptr;
const mxArray* fitness_function_handle = nullptr;
const mxArray* extra_inputs[GATEWAY_MAX_EXTRA] = {};
int extra_count = 0;

// What the last argument error found, for the messages that name it; static, since the error
// exit may leave without unwinding.
static char argument_found[96];
static int argument_row = 0;
static int argument_column = 0;

// The engine's own text slots, put back when a call ends.
static OvTextFn engine_fatal_error = nullptr;
static OvTextFn engine_warning = nullptr;

// The fitness chosen for this call; evaluate wraps it to notice Ctrl-C.
static OvEvaluateFn call_fitness = nullptr;

// What the array is, in a few words, for a message.
static void DescribeArray(const mxArray* array) {
  const size_t n = sizeof argument_found;
  if (array == nullptr) {
    std::snprintf(argument_found, n, "unset");
    return;
  }
  const size_t rows = mxGetM(array), columns = mxGetN(array);
  const char* kind = mxGetClassName(array);
  if ((mxIsNumeric(array) || mxIsLogical(array)) && rows * columns == 1) {
    const double v = mxGetScalar(array);
    if (mxIsComplex(array)) {
      std::snprintf(argument_found, n, "a complex number");
    } else {
      std::snprintf(argument_found, n, "%s", std::isnan(v) ? "NaN" : v > 0 ? "Inf" : "-Inf");
    }
  } else if (rows * columns == 0) {
    std::snprintf(argument_found, n, "an empty %s array", kind);
  } else if (mxIsNumeric(array) || mxIsLogical(array) || mxIsChar(array) || mxIsCell(array)) {
    std::snprintf(argument_found, n, "a %zux%zu %s array", rows, columns, kind);
  } else {
    std::snprintf(argument_found, n, "a %s", kind);
  }
}

const char* GatewayArgumentMessage(int code) {
  static char message[320];
  if (code < 0 || code >= GATEWAY_MESSAGE_COUNT) return "";
  if (code == GATEWAY_BAD_CELL_ELEMENT) {
    std::snprintf(message, sizeof message, gateway_messages[code], argument_row, argument_column,
                  argument_found);
    return message;
  }
  if (code == GATEWAY_FITNESS_NOT_ONE_ROW || code == GATEWAY_FILE_NOT_ONE_ROW) {
    std::snprintf(message, sizeof message, gateway_messages[code], argument_found);
    return message;
  }
  return gateway_messages[code];
}

// A zero-terminated copy of a character array, in call memory; null when it cannot be read.
static char* CopyText(const mxArray* array, size_t characters) {
  char* text = static_cast<char*>(mxCalloc(characters + 1, 1));
  if (mxGetString(array, text, characters + 1) != 0) return nullptr;
  return text;
}

// A real, finite number as the text that reads back as the same value: an integer without
// decimals, anything else with all the digits a double needs.
static char* NumberText(double value) {
  char* text = static_cast<char*>(mxCalloc(32, 1));
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, 32, "%.0f", value);
  } else {
    std::snprintf(text, 32, "%.17g", value);
  }
  return text;
}

// A cell element as the text of a setting, or null (with argument_found filled) when it is neither
// one row of text nor a real finite scalar.
static char* CellElementText(const mxArray* element, int* code) {
  *code = 0;
  if (element != nullptr && mxIsChar(element) && mxGetM(element) <= 1) {
    char* text = CopyText(element, mxGetN(element));
    if (text == nullptr) *code = 5;
    return text;
  }
  if (element != nullptr && (mxIsNumeric(element) || mxIsLogical(element)) && !mxIsComplex(element) &&
      mxGetNumberOfElements(element) == 1 && std::isfinite(mxGetScalar(element))) {
    return NumberText(mxGetScalar(element));
  }
  DescribeArray(element);
  *code = GATEWAY_BAD_CELL_ELEMENT;
  return nullptr;
}

int GatewayReadArguments(int nlhs, int nrhs, const mxArray* prhs[], char** fitness_name, char** file_name,
                         int* argc, char*** argv) {
  *fitness_name = nullptr;
  *file_name = nullptr;
  *argc = 0;
  *argv = nullptr;
  fitness_function_name = nullptr;
  fitness_function_handle = nullptr;
  extra_count = 0;
  if (nrhs < 2) return 1;
  if (nrhs > 12) return 8;
  if (nlhs > GATEWAY_MAX_OUTPUTS) return 2;

  const mxArray* fitness = prhs[0];
  if (fitness != nullptr && mxIsClass(fitness, "function_handle")) {
    fitness_function_handle = fitness;
  } else if (fitness != nullptr && !mxIsEmpty(fitness)) {
    if (!mxIsChar(fitness)) return GATEWAY_BAD_FITNESS_TYPE;
    // Several rows would be read column by column into one name.
    if (mxGetM(fitness) > 1) {
      DescribeArray(fitness);
      return GATEWAY_FITNESS_NOT_ONE_ROW;
    }
    *fitness_name = CopyText(fitness, mxGetN(fitness));
    if (*fitness_name == nullptr) return 3;
  }
  fitness_function_name = *fitness_name;

  const mxArray* config = prhs[1];
  if (config != nullptr && mxIsChar(config)) {
    if (mxGetM(config) > 1) {
      DescribeArray(config);
      return GATEWAY_FILE_NOT_ONE_ROW;
    }
    *file_name = CopyText(config, mxGetN(config));
    if (*file_name == nullptr) return 4;
  } else {
    if (config == nullptr || !mxIsCell(config)) return 6;
    if (mxGetN(config) != 2) return 7;
    size_t rows = mxGetM(config);
    *argc = static_cast<int>(2 * rows + 1);
    *argv = static_cast<char**>(mxCalloc(2 * rows + 1, sizeof(char*)));
    for (size_t i = 0; i < rows; ++i) {
      for (size_t column = 0; column < 2; ++column) {
        mwIndex subscripts[2] = {static_cast<mwIndex>(i), static_cast<mwIndex>(column)};
        const mxArray* element = mxGetCell(config, mxCalcSingleSubscript(config, 2, subscripts));
        int code;
        char* text = CellElementText(element, &code);
        if (code != 0) {
          argument_row = static_cast<int>(i) + 1;
          argument_column = static_cast<int>(column) + 1;
          return code;
        }
        (*argv)[1 + 2 * i + column] = text;
      }
    }
  }

  for (int i = 2; i < nrhs; ++i) extra_inputs[extra_count++] = prhs[i];
  return 0;
}

// The final pool's genes, one column of n per member (scale factors applied), and their raw fitness.
static void GatewayWritePopulation(int nlhs, mxArray* plhs[], int n) {
  const OvPool* pool = current_pool;
  const int members = pool != nullptr && pool->members != nullptr ? pool->size : 0;
  plhs[3] = mxCreateDoubleMatrix(static_cast<mwSize>(n), static_cast<mwSize>(members), mxREAL);
  double* genes = mxGetPr(plhs[3]);
  for (int m = 0; m < members; ++m) {
    const OvChromosome* c = pool->members[m].chromosome;
    // A member shorter than best (a host size query may make one) leaves its remaining rows 0.
    const int count = c != nullptr && OvGeneCount(c) < n ? OvGeneCount(c) : n;
    for (int i = 0; i < count; ++i) {
      genes[static_cast<size_t>(m) * n + i] = OvActions.get_gene_real(c->bits, i);
    }
  }
  if (nlhs > 4) {
    plhs[4] = mxCreateDoubleMatrix(static_cast<mwSize>(members), 1, mxREAL);
    double* scores = mxGetPr(plhs[4]);
    for (int m = 0; m < members; ++m) scores[m] = pool->members[m].fitness;
  }
}

int GatewayWriteOutputs(int nlhs, mxArray* plhs[]) {
  const OvAugmentedChromosome* best = current_pool != nullptr ? current_pool->best : nullptr;
  int n = best != nullptr ? OvGeneCount(best->chromosome) : 0;
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  double* out = mxGetPr(plhs[0]);
  for (int i = 0; i < n; ++i) out[i] = OvActions.get_gene_real(best->chromosome->bits, i);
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

void GatewayCleanUp() {
  OvPoolFree(current_pool);
  current_pool = nullptr;
  OvCloseOutputFile();
}

// What a call that failed, or ended without unwinding, left: its file stays beside the old one.
static void GatewayAbandonRun() {
  OvPoolFree(current_pool);
  current_pool = nullptr;
  OvAbandonOutputFile();
}

void GatewayResetCallState() {
  // Memory of an earlier call went back to the host when that call ended.
  RunRecordForget();
  fitness_input = nullptr;
  fitness_function_name = nullptr;
  fitness_function_handle = nullptr;
  extra_count = 0;
  MatlabFitnessResetWarnings();
  OutputFunctionEnd();
  ov_evaluate_batch = nullptr;
}

int GatewayFatalError(const char* text) {
  std::fputs("\n\nOVELO Fatal Error\n", stderr);
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  mexErrMsgIdAndTxt("tarnel:error", "%s", text);
  return 1;  // not reached: the error exit ends the call
}

int GatewayWarning(const char* text) {
  mexWarnMsgIdAndTxt("tarnel:warning", "%s", text);
  return 0;
}

int GatewayEvaluate(OvChromosome* chromosome, double* fitness) {
  int result = call_fitness(chromosome, fitness);
  GatewayPollInterrupt();
  return result;
}

// True when the host's operators are already in the registry, so that merging them again would
// change nothing and only warn.
static bool HostTableRegistered() {
  const OvParameter* rate = OvFindParameter("crossover_rate_arithmetic");
  const OvParameter* other = OvFindParameter("mutation_rate_constrained");
  const OvParameter* progress = OvFindParameter("progress_interval");
  const OvParameter* output = OvFindParameter("output_function");
  const OvParameter* batch = OvFindParameter("vectorized");
  if (rate == nullptr || rate->storage != &crossover_rate_arithmetic) return false;
  if (other == nullptr || other->storage != &mutation_rate_constrained) return false;
  if (progress == nullptr || progress->storage != &progress_interval) return false;
  if (output == nullptr || output->storage != &output_function_name) return false;
  if (batch == nullptr || batch->storage != &vectorized) return false;
  static const char* const choices[2][2] = {{"crossover", "arithmetic"}, {"mutation", "constrained"}};
  for (const auto& choice : choices) {
    const OvParameter* entry = OvFindParameter(choice[0]);
    if (entry == nullptr || entry->type != OV_TYPE_CHOICE) return false;
    const char* wanted = choice[1];
    bool found = false;
    for (const OvOption* o = static_cast<const OvChoice*>(entry->storage)->options; o->name != nullptr; ++o) {
      if (std::strcmp(o->name, wanted) == 0) found = true;
    }
    if (!found) return false;
  }
  return true;
}

// Outputs asked for by the running call.
static int call_outputs = 0;

// The settings when the call began, put back if it fails.
static OvSavedSettings call_settings;

// What the host holds for a run beside the engine, counted twice where the host keeps a copy of
// its own (a returned array, the arguments of a fitness call).
static double GatewayHostRunBytes(int members, int bits) {
  const double genes = ov_gene_size > 0 ? static_cast<double>(bits / ov_gene_size) : 0.0;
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

// One call once its arguments may be read; ends through the host's error exit on any failure.
static void GatewayCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  GatewayResetCallState();
  // An earlier call that ended without unwinding left its pool and output file behind.
  GatewayAbandonRun();

  char* fitness_name;
  char* file_name;
  int argc;
  char** argv;
  int code = GatewayReadArguments(nlhs, nrhs, prhs, &fitness_name, &file_name, &argc, &argv);
  if (code != 0) mexErrMsgTxt(GatewayArgumentMessage(code));

  if (!HostTableRegistered()) {
    OvRegisterParameters(host_parameters);
    OvLeaveOutOfConfiguration(&progress_interval);
    OvLeaveOutOfConfiguration(&output_function_name);
    OvLeaveOutOfConfiguration(&vectorized);
  }
  // After the host's table, so that its values are put back too.
  OvSaveSettings(&call_settings);
  // A first row {'defaults', ...} starts the call from the settings of a freshly loaded module.
  if (argc >= 3 && argv[1] != nullptr && std::strcmp(argv[1], "defaults") == 0) {
    OvRestoreDefaults();
    HostOperatorsRestoreDefaults();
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
    OvActions.start_run = ReservoirStartRun;
    OvActions.end_run = ReservoirEndRun;
  } else {
    call_fitness = MatlabFitness;
    OvActions.start_run = MatlabStartRun;
    OvActions.end_run = MatlabEndRun;
  }
  OvActions.evaluate = GatewayEvaluate;
  OvActions.end_generation = RunRecordHook;
  record_kept = nlhs > 1;
  call_outputs = nlhs;
  ov_host_run_bytes = GatewayHostRunBytes;

  OvRun(file_name, argc, argv);
  ov_evaluate_batch = nullptr;
  OutputFunctionEnd();
  // Before the outputs, so that a file that cannot be written fails the call.
  OvCloseOutputFile();
  GatewayWriteOutputs(nlhs, plhs);
  GatewayCleanUp();
}

// Only one run at a time: a fitness function that calls tarnel would free the pool being scored.
static bool call_running = false;

// Undoes what a failed call left: its settings, pool, output file, run memory and text slots.
static void GatewayFailedCall() {
  call_running = false;
  ov_host_run_bytes = nullptr;
  OvRestoreSettings(call_settings);
  call_settings = OvSavedSettings();
  if (fitness_input != nullptr) mxDestroyArray(fitness_input);
  fitness_input = nullptr;
  RunRecordRelease();
  GatewayAbandonRun();
  ov_evaluate_batch = nullptr;
  OutputFunctionEnd();
  OvActions.fatal_error = engine_fatal_error;
  OvActions.warning = engine_warning;
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // Nothing of the running call may be touched before this.
  if (call_running) mexErrMsgIdAndTxt("tarnel:reentry", "%s", gateway_reentry_message);
  call_running = true;
  call_settings = OvSavedSettings();
  if (OvActions.fatal_error != GatewayFatalError) engine_fatal_error = OvActions.fatal_error;
  if (OvActions.warning != GatewayWarning) engine_warning = OvActions.warning;
  OvActions.fatal_error = GatewayFatalError;
  OvActions.warning = GatewayWarning;
  try {
    GatewayCall(nlhs, plhs, nrhs, prhs);
  } catch (const std::exception& e) {
    GatewayFailedCall();
    if (GatewayIsInterrupt(e)) GatewayRaiseInterrupted();
    throw;
  } catch (...) {
    GatewayFailedCall();
    throw;
  }
  call_running = false;
  ov_host_run_bytes = nullptr;
  OvActions.fatal_error = engine_fatal_error;
  OvActions.warning = engine_warning;
}
