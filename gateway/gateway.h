// The host gateway: MEX entry, argument reading, fitness bridge, run record and host operators.
#pragma once

#include <exception>
#include <string>

#include "gateway/mex_api.h"
#include "engine/evaluation.h"
#include "engine/records.h"
#include "params/registry.h"

enum { GATEWAY_MAX_EXTRA = 10 };
// best, record, fval, population, scores
enum { GATEWAY_MAX_OUTPUTS = 5 };

// Error codes of GatewayReadArguments; 0 is success. 1 to 8 are the classic table, then a first
// argument that is neither empty, text nor a function handle, a configuration cell element that is
// neither text nor a real finite scalar, a name given as several rows of characters, and a vector
// for a list parameter (the bounds) with an element that is not a real finite number. Each ends
// the call with the identifier tarnel:arguments.
enum {
  GATEWAY_TOO_FEW_INPUTS = 1,
  GATEWAY_TOO_MANY_OUTPUTS = 2,
  GATEWAY_BAD_FITNESS_NAME = 3,
  GATEWAY_BAD_FILE_NAME = 4,
  GATEWAY_BAD_CELL_TEXT = 5,
  GATEWAY_BAD_CONFIG_TYPE = 6,
  GATEWAY_CELL_NOT_PAIRS = 7,
  GATEWAY_TOO_MANY_EXTRAS = 8,
  GATEWAY_BAD_FITNESS_TYPE = 9,
  GATEWAY_BAD_CELL_ELEMENT = 10,
  GATEWAY_FITNESS_NOT_ONE_ROW = 11,
  GATEWAY_FILE_NOT_ONE_ROW = 12,
  GATEWAY_BAD_LIST_ELEMENT = 13,
  GATEWAY_MESSAGE_COUNT = 14
};
extern const char* const gateway_messages[GATEWAY_MESSAGE_COUNT];
// The message of an error code, completed with what the last failed GatewayReadArguments found.
const char* GatewayArgumentMessage(int code);
// A call while a run is in progress, from inside its fitness function or its output function.
extern const char* const gateway_reentry_message;
extern const char* const gateway_reentry_output_message;

// Per-call state, set by GatewayReadArguments.
extern char* fitness_function_name;             // null unless the first argument is text
extern const mxArray* fitness_function_handle;  // null unless the first argument is a handle
extern const mxArray* extra_inputs[GATEWAY_MAX_EXTRA];  // P1 ... P10 in order
extern int extra_count;

int GatewayReadArguments(int nlhs, int nrhs, const mxArray* prhs[], char** fitness_name, char** file_name,
                         int* argc, char*** argv);
// What is wrong with row row (from 1) of a call's settings, as name and value: empty when nothing.
// defaults may only come first (its value '' or 'this_call'), load first or right after defaults;
// any other name must be a parameter, and a choice's or a switch's value one it takes. The host's
// table must be registered.
std::string GatewaySettingFault(int row, const char* name, const char* value, bool after_defaults);
int GatewayWriteOutputs(int nlhs, mxArray* plhs[]);
void GatewayCleanUp();
// The host's own batch evaluation (the command line's MPI ranks), in force from the start of every
// call unless the fitness brings its own; null for none.
extern OvBatchEvaluateFn gateway_host_batch;
// Forgets per-call memory that the host released when an earlier call ended (normally or not).
void GatewayResetCallState();
// The fatal_error slot inside a host call: the text to standard error, then the host's error exit.
int GatewayFatalError(const char* text);
// False on a process whose errors another one reports (an MPI worker): the error exit is taken
// without the text on standard error.
extern bool gateway_fatal_banner;
// The warning slot inside a host call: the host's warning, identifier "tarnel:warning".
int GatewayWarning(const char* text);
// Writes the genes of c as reals (scale factors applied) to out, stride apart (1: one after the
// other; a member's row of a column-major matrix: its row count), at most room of them; returns how
// many. Whatever out holds beyond them is left as it is.
int GatewayCopyGenes(const OvChromosome* c, double* out, int room, size_t stride = 1);

// A real numeric or logical array (full or sparse, of any class) as a full array of doubles: the
// array itself, or a converted copy left in *converted for the caller to destroy; null when it is
// none of these (complex, text, a cell, ...). Every numeric array tarnel reads goes through it.
const mxArray* GatewayFullDoubles(const mxArray* array, mxArray** converted);
// The evaluate slot inside a host call: the call's fitness, then a look for Ctrl-C.
int GatewayEvaluate(OvChromosome* chromosome, double* fitness);

// Ctrl-C. The poll asks the host at most every 50 ms and ends the call if an interrupt is pending.
extern const char* const gateway_interrupted_message;
void GatewayPollInterrupt();
// True for the exception by which the host stops a call on Ctrl-C.
bool GatewayIsInterrupt(const std::exception& e);
[[noreturn]] void GatewayRaiseInterrupted();

// Fitness bridge to a MATLAB function (or handle).
extern mxArray* fitness_input;
int MatlabStartRun();
int MatlabFitness(OvChromosome* chromosome, double* fitness);
int MatlabEndRun();
// The engine's batch evaluation through one call of a vectorised MATLAB function.
int MatlabFitnessBatch(OvChromosome** chromosomes, double** fitness, int count);
// Forgets the once-per-call warnings of the bridge.
void MatlabFitnessResetWarnings();
// Chromosomes scored by the MATLAB fitness function in this call so far.
double MatlabFitnessEvaluations();

// Run record: one row per generation of the current call.
extern double* record_columns[3];
extern int record_rows;   // rows of the second output: planned generations, or more if the run went on
extern int record_count;  // rows filled
extern bool record_kept;  // false when nobody asked for the record: only the progress lines are made
// Adds generation g's row (its best and worst raw fitness) to the run record, when one is kept.
void RunRecordAdd(int g, double best, double worst);
// The progress line of generation g, every progress_interval generations.
void GatewayProgressLine(int g, double best, double worst);
// The end_generation slot of a call: the progress line, Ctrl-C, the output function and the run
// record, in that order.
int GatewayEndGeneration();
// The stop_check slot while an output function is set: the run ends when it asked to.
int GatewayStopCheck();
// The start_run hook of a call: the call's own hook, then the output function readied where it sees
// the initial pool.
int GatewayStartRun();
// Readies the output function of this call (none when output_function is empty).
void OutputFunctionStart();
void OutputFunctionCall(int generation, double best, double worst);
// Whether the output function is being called (and has not returned yet).
bool OutputFunctionRunning();
// Puts back the stop_check slot the call found.
void OutputFunctionEnd();
// Rows of the record when no generation ran: those the run planned, or 0 when there are too many.
int RunRecordPlannedRows();
// The rows a record keeps for planned generations: that many, when it is a count a record can
// hold, else otherwise.
int RunRecordRowsFor(long planned, int otherwise);
// Rows the record takes room for at its first generation.
int RunRecordFirstRows();
void RunRecordRelease();
// Forgets the record without freeing it (the host already did).
void RunRecordForget();

// The pool's genes (scale factors applied), one column of n per member, or one row with rows set;
// and its raw fitness values, one row per member.
mxArray* GatewayPoolGenes(int n, bool rows);
mxArray* GatewayPoolScores();

// Host operators and their table, merged into the registry on every call.
extern OvParameter host_parameters[];
extern double crossover_rate_arithmetic;
extern double mutation_rate_constrained;
// Progress lines every this many generations (0: none), and the function called after every
// generation; neither is part of a run's configuration.
extern int progress_interval;
extern char* output_function_name;
// The output function is also given the generation's state: a struct of the evaluations so far, the
// pool's mean raw fitness, its genes and its raw fitness values.
extern int output_function_state;
// The output function is also called once for the initial pool, before the first generation; a true
// result ends the run there.
extern int output_function_initial;
// A MATLAB fitness function called once per evaluation step with one column per chromosome.
extern int vectorized;
// The genes go to a MATLAB fitness function as a row (vectorised: one row per chromosome), as ga
// hands them, so that such a function needs no wrapper.
extern int fitness_rows;
// Merges the host's table into the registry unless it is there already (so nothing warns).
void HostRegisterTable();
// Puts the host's own parameters back to their values at load.
void HostOperatorsRestoreDefaults();
int ArithmeticCrossover(OvChromosome* a, OvChromosome* b);
int ConstrainedMutation(OvChromosome* chromosome, int gene);
