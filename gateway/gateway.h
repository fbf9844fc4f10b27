// The host gateway: MEX entry, argument reading, fitness bridge, run record and host operators.
#pragma once

#include "gateway/mex_api.h"
#include "engine/records.h"
#include "params/registry.h"

enum { GATEWAY_MAX_EXTRA = 10 };

// Error codes of GatewayReadArguments; 0 is success. 1 to 8 are the classic table,
// 9 a first argument that is neither empty, text nor a function handle.
enum { GATEWAY_BAD_FITNESS_TYPE = 9, GATEWAY_MESSAGE_COUNT = 10 };
extern const char* const gateway_messages[GATEWAY_MESSAGE_COUNT];

// Per-call state, set by GatewayReadArguments.
extern char* fitness_function_name;             // null unless the first argument is text
extern const mxArray* fitness_function_handle;  // null unless the first argument is a handle
extern const mxArray* extra_inputs[GATEWAY_MAX_EXTRA];  // P1 ... P10 in order
extern int extra_count;

int GatewayReadArguments(int nlhs, int nrhs, const mxArray* prhs[], char** fitness_name, char** file_name,
                         int* argc, char*** argv);
int GatewayWriteOutputs(int nlhs, mxArray* plhs[]);
void GatewayCleanUp();
// Forgets per-call memory that the host released when an earlier call ended (normally or not).
void GatewayResetCallState();
// The fatal_error slot inside a host call: the text to standard error, then the host's error exit.
int GatewayFatalError(const char* text);

// Fitness bridge to a MATLAB function (or handle).
extern mxArray* fitness_input;
int MatlabStartRun();
int MatlabFitness(OvChromosome* chromosome, double* fitness);
int MatlabEndRun();

// Run record: one row per generation of the current call.
extern double* record_columns[3];
extern int record_rows;   // rows of the second output: planned generations, or more if the run went on
extern int record_count;  // rows filled
int RunRecordHook();
void RunRecordRelease();
// Forgets the record without freeing it (the host already did).
void RunRecordForget();

// Host operators and their table, merged into the registry on every call.
extern OvParameter host_parameters[];
extern double crossover_rate_arithmetic;
extern double mutation_rate_constrained;
int ArithmeticCrossover(OvChromosome* a, OvChromosome* b);
int ConstrainedMutation(OvChromosome* chromosome, int gene);
