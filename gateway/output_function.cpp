// The output function: a MATLAB function called after every generation, which may end the run.
#include <cstdlib>
#include <cstring>

#include "engine/actions.h"
#include "engine/pool.h"
#include "gateway/gateway.h"
#include "representation/genes.h"

static bool output_function_started = false;  // in this call
static bool output_function_set = false;
static int output_function_results = 1;  // 0 for a function that returns nothing
static bool stop_asked = false;
static bool initial_pending = false;  // output_function_initial: the initial pool is still to be shown
static bool output_function_running = false;  // between the call of the function and its return
static OvStageFn call_stop_check = nullptr;

// What the query (nargin or nargout) gives for the function: false when it cannot be asked, as
// for a built-in or a MEX function, whose error is dropped here so that the message below says it.
static bool AskCount(const char* query, mxArray* name, int* count) {
  mxArray* answer = nullptr;
  mxArray* failure = mexCallMATLABWithTrap(1, &answer, 1, &name, query);
  const bool known = failure == nullptr && answer != nullptr && !mxIsEmpty(answer) && mxIsNumeric(answer);
  if (known) *count = static_cast<int>(mxGetScalar(answer));
  if (failure != nullptr) mxDestroyArray(failure);
  if (answer != nullptr) mxDestroyArray(answer);
  return known;
}

// Ends the call: the function cannot be called as tarnel calls an output function.
[[noreturn]] static void Unusable(const char* what) {
  mexErrMsgIdAndTxt("tarnel:output_function",
                    "Output function %s %s; tarnel calls it as stop = %s(generation, [generation best worst], "
                    "best_genes%s) after every generation, so output_function names a function written that way, "
                    "or is empty for none", output_function_name, what, output_function_name,
                    output_function_state ? ", state" : "");
  std::abort();  // not reached: the error exit ends the call
}

void OutputFunctionStart() {
  output_function_started = true;
  stop_asked = false;
  initial_pending = output_function_initial != 0;
  output_function_set = output_function_name != nullptr && output_function_name[0] != '\0';
  if (!output_function_set) return;
  mxArray* name = mxCreateString(output_function_name);
  // Asked first, so that a misspelt name is told as such, not by the queries below.
  mxArray* found = nullptr;
  const double kind = mexCallMATLAB(1, &found, 1, &name, "exist") == 0 && found != nullptr ? mxGetScalar(found) : 0;
  if (found != nullptr) mxDestroyArray(found);
  if (kind == 0) {
    mxDestroyArray(name);
    mexErrMsgIdAndTxt("tarnel:output_function", "Output function %s was not found; output_function names a function "
                      "on the path, or is empty for none", output_function_name);
  }
  int inputs = -1;
  int outputs = -1;
  const bool asked = AskCount("nargin", name, &inputs) && AskCount("nargout", name, &outputs);
  mxDestroyArray(name);
  // exist gives 5 for a built-in function (disp, say).
  if (!asked && kind == 5) Unusable("is a built-in function, which cannot say what it takes and returns");
  if (!asked) Unusable("cannot be asked how many inputs and outputs it takes");
  // A negative count stands for varargin; output_function_state adds a fourth input.
  const int needed = output_function_state ? 4 : 3;
  if (inputs >= 0 && inputs < needed) {
    static const char* const too_few[] = {"takes no inputs", "takes only 1 input", "takes only 2 inputs",
                                          "takes only 3 inputs"};
    Unusable(too_few[inputs]);
  }
  // A function declared without outputs cannot be asked for one.
  output_function_results = outputs == 0 ? 0 : 1;
  if (OvActions.stop_check != GatewayStopCheck) call_stop_check = OvActions.stop_check;
  OvActions.stop_check = GatewayStopCheck;
}

int GatewayStopCheck() {
  // The first check comes after the initial pool is evaluated and before any generation.
  if (initial_pending) {
    initial_pending = false;
    const OvPool* pool = ov_engine->pool.current_pool;
    const double best = pool != nullptr && pool->best != nullptr ? pool->best->fitness : 0.0;
    const double worst = pool != nullptr && pool->worst != nullptr ? pool->worst->fitness : 0.0;
    OutputFunctionCall(OvParams.first_generation, best, worst);
  }
  if (stop_asked) return 1;
  return call_stop_check != nullptr ? call_stop_check() : 1;
}

// The fourth input: what a ga-style display or plot needs of the generation.
static mxArray* GenerationState(int n) {
  static const char* const fields[] = {"evaluations", "mean", "population", "scores"};
  mxArray* state = mxCreateStructMatrix(1, 1, 4, const_cast<const char**>(fields));
  mxArray* scores = GatewayPoolScores();
  const double* s = mxGetPr(scores);
  const size_t members = mxGetNumberOfElements(scores);
  double sum = 0.0;
  for (size_t m = 0; m < members; ++m) sum += s[m];
  mxSetField(state, 0, "evaluations", mxCreateDoubleScalar(MatlabFitnessEvaluations()));
  mxSetField(state, 0, "mean", mxCreateDoubleScalar(members > 0 ? sum / static_cast<double>(members) : 0.0));
  mxSetField(state, 0, "population", GatewayPoolGenes(n, fitness_rows != 0));
  mxSetField(state, 0, "scores", scores);
  return state;
}

// Called by the run-record hook with the generation's row.
void OutputFunctionCall(int generation, double best, double worst) {
  // Its name is known once the call's configuration is read, so it is readied at the first generation.
  if (!output_function_started) OutputFunctionStart();
  if (!output_function_set) return;
  const OvAugmentedChromosome* member = ov_engine->pool.current_pool != nullptr ? ov_engine->pool.current_pool->best : nullptr;
  const int n = member != nullptr ? OvGeneCount(member->chromosome) : 0;
  mxArray* in[4] = {nullptr, nullptr, nullptr, nullptr};
  in[0] = mxCreateDoubleScalar(generation);
  in[1] = mxCreateDoubleMatrix(1, 3, mxREAL);
  double* row = mxGetPr(in[1]);
  row[0] = generation;
  row[1] = best;
  row[2] = worst;
  in[2] = mxCreateDoubleMatrix(static_cast<mwSize>(n), 1, mxREAL);
  if (member != nullptr) GatewayCopyGenes(member->chromosome, mxGetPr(in[2]), n);
  const int inputs = output_function_state ? 4 : 3;
  if (output_function_state) in[3] = GenerationState(n);
  mxArray* result = nullptr;
  // A call of tarnel from inside it is refused with a message that says where it came from.
  output_function_running = true;
  mexCallMATLAB(output_function_results, &result, inputs, in, output_function_name);
  output_function_running = false;
  for (int i = 0; i < inputs; ++i) mxDestroyArray(in[i]);
  if (result == nullptr) return;
  // True: a non-empty result whose first element is not 0.
  if (!mxIsEmpty(result) && (mxIsNumeric(result) || mxIsLogical(result)) && mxGetScalar(result) != 0) {
    stop_asked = true;
  }
  mxDestroyArray(result);
}

bool OutputFunctionRunning() { return output_function_running; }

void OutputFunctionEnd() {
  output_function_running = false;
  if (OvActions.stop_check == GatewayStopCheck) OvActions.stop_check = call_stop_check;
  output_function_set = false;
  output_function_started = false;
  stop_asked = false;
  initial_pending = false;
}
