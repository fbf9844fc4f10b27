// The MEX entry point tarnel: argument checks, fitness choice, the run and its outputs.
#include "gateway/gateway.h"

#include <cstdio>
#include <cstring>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "report/output.h"
#include "reservoir/reservoir.h"

// The trailing white space belongs to each text.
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
};

char* fitness_function_name = nullptr;
const mxArray* fitness_function_handle = nullptr;
const mxArray* extra_inputs[GATEWAY_MAX_EXTRA] = {};
int extra_count = 0;

// The engine's own fatal exit, put back when a call ends normally.
static OvTextFn engine_fatal_error = nullptr;

// A zero-terminated copy of a character array, in call memory; null when it cannot be read.
static char* CopyText(const mxArray* array, size_t characters) {
  char* text = static_cast<char*>(mxCalloc(characters + 1, 1));
  if (mxGetString(array, text, characters + 1) != 0) return nullptr;
  return text;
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
  if (nlhs > 2) return 2;

  const mxArray* fitness = prhs[0];
  if (fitness != nullptr && mxIsClass(fitness, "function_handle")) {
    fitness_function_handle = fitness;
  } else if (fitness != nullptr && !mxIsEmpty(fitness)) {
    if (!mxIsChar(fitness)) return GATEWAY_BAD_FITNESS_TYPE;
    *fitness_name = CopyText(fitness, mxGetM(fitness) * mxGetN(fitness));
    if (*fitness_name == nullptr) return 3;
  }
  fitness_function_name = *fitness_name;

  const mxArray* config = prhs[1];
  if (config != nullptr && mxIsChar(config)) {
    *file_name = CopyText(config, mxGetM(config) * mxGetN(config));
    if (*file_name == nullptr) return 4;
  } else {
    if (config == nullptr || !mxIsCell(config)) return 6;
    if (mxGetN(config) != 2) return 7;
    size_t rows = mxGetM(config);
    *argc = static_cast<int>(2 * rows + 1);
    *argv = static_cast<char**>(mxCalloc(2 * rows + 1, sizeof(char*)));
    int next = 1;
    for (size_t i = 0; i < rows; ++i) {
      for (size_t column = 0; column < 2; ++column) {
        mwIndex subscripts[2] = {static_cast<mwIndex>(i), static_cast<mwIndex>(column)};
        const mxArray* element = mxGetCell(config, mxCalcSingleSubscript(config, 2, subscripts));
        if (element == nullptr || !mxIsChar(element)) continue;
        char* text = CopyText(element, mxGetN(element));
        if (text == nullptr) return 5;
        (*argv)[next++] = text;
      }
    }
  }

  for (int i = 2; i < nrhs; ++i) extra_inputs[extra_count++] = prhs[i];
  return 0;
}

int GatewayWriteOutputs(int nlhs, mxArray* plhs[]) {
  const OvAugmentedChromosome* best = current_pool != nullptr ? current_pool->best : nullptr;
  int n = best != nullptr ? OvGeneCount(best->chromosome) : 0;
  plhs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  double* out = mxGetPr(plhs[0]);
  for (int i = 0; i < n; ++i) out[i] = OvActions.get_gene_real(best->chromosome->bits, i);
  if (nlhs > 1) {
    int rows = record_rows;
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

void GatewayResetCallState() {
  // Memory of an earlier call went back to the host when that call ended.
  RunRecordForget();
  fitness_input = nullptr;
  fitness_function_name = nullptr;
  fitness_function_handle = nullptr;
  extra_count = 0;
}

int GatewayFatalError(const char* text) {
  std::fputs("\n\nOVELO Fatal Error\n", stderr);
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  mexErrMsgTxt(text);
  return 1;  // not reached: the error exit ends the call
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  GatewayResetCallState();
  // An earlier call that ended through an error left its pool and output file behind.
  GatewayCleanUp();
  if (OvActions.fatal_error != GatewayFatalError) engine_fatal_error = OvActions.fatal_error;
  OvActions.fatal_error = GatewayFatalError;

  char* fitness_name;
  char* file_name;
  int argc;
  char** argv;
  int code = GatewayReadArguments(nlhs, nrhs, prhs, &fitness_name, &file_name, &argc, &argv);
  if (code != 0) mexErrMsgTxt(gateway_messages[code]);

  OvRegisterParameters(host_parameters);

  if (fitness_name == nullptr && fitness_function_handle == nullptr) {
    OvActions.evaluate = OvDefaultActions.evaluate;
    // A hook left by an earlier call would check inputs this call does not have.
    OvActions.start_run = OvDefaultActions.start_run;
    OvActions.end_run = OvDefaultActions.end_run;
  } else if (fitness_name != nullptr && std::strcmp(fitness_name, "singres") == 0) {
    OvActions.evaluate = ReservoirFitness;
    OvActions.start_run = ReservoirStartRun;
    OvActions.end_run = ReservoirEndRun;
  } else {
    OvActions.evaluate = MatlabFitness;
    OvActions.start_run = MatlabStartRun;
    OvActions.end_run = MatlabEndRun;
  }
  OvActions.end_generation = RunRecordHook;

  OvRun(file_name, argc, argv);
  GatewayWriteOutputs(nlhs, plhs);
  GatewayCleanUp();
  if (engine_fatal_error != nullptr) OvActions.fatal_error = engine_fatal_error;
}
