// Our own MEX API layer: the array, memory, call-back and console functions tarnel uses, outside MATLAB.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

typedef size_t mwSize;
typedef size_t mwIndex;

enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 };

// Opaque, as in the real API; host/mex_api.cpp defines it.
struct mxArray;

// --- Array queries ---
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
bool mxIsEmpty(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsCell(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);  // always false: this layer has no sparse arrays
// Class names known here: "double", "char", "cell", "logical", "function_handle".
bool mxIsClass(const mxArray* array, const char* name);
const char* mxGetClassName(const mxArray* array);

// --- Doubles ---
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
// Column-major real (and imaginary) parts; null for a non-double array.
double* mxGetPr(const mxArray* array);
double* mxGetPi(const mxArray* array);
// First element as a double (0 for an empty or non-numeric array).
double mxGetScalar(const mxArray* array);

mxArray* mxCreateLogicalScalar(bool value);

// --- Characters ---
mxArray* mxCreateString(const char* text);
// Rows padded with blanks to the longest.
mxArray* mxCreateCharMatrixFromStrings(mwSize rows, const char** texts);
// Copies the characters (column-major) and a terminating zero into buffer.
// 0 on success; 1 if array is not text or buffer is too small (then truncated, still terminated).
int mxGetString(const mxArray* array, char* buffer, mwSize length);

// --- Cells ---
mxArray* mxCreateCellMatrix(mwSize rows, mwSize columns);
// Linear (column-major) index of the subscripts.
mwIndex mxCalcSingleSubscript(const mxArray* array, mwSize count, const mwIndex* subscripts);
// The element, or null when unset or out of range.
mxArray* mxGetCell(const mxArray* cell, mwIndex index);
// The cell takes the element (and destroys any element it replaces).
void mxSetCell(mxArray* cell, mwIndex index, mxArray* value);

// --- Structs ---
mxArray* mxCreateStructMatrix(mwSize rows, mwSize columns, int count, const char** names);
bool mxIsStruct(const mxArray* array);
int mxGetNumberOfFields(const mxArray* array);
// The name, or null when out of range.
const char* mxGetFieldNameByNumber(const mxArray* array, int number);
// The value, or null when unset or there is no such field.
mxArray* mxGetField(const mxArray* array, mwIndex index, const char* name);
// The struct takes the value (and destroys any value it replaces); a field it lacks is ignored.
void mxSetField(mxArray* array, mwIndex index, const char* name, mxArray* value);

// --- Memory and lifetime ---
// Zero-filled; released automatically when the current host call ends.
void* mxCalloc(size_t count, size_t size);
void mxFree(void* pointer);
void mxDestroyArray(mxArray* array);

// --- MEX calls ---
#if defined(__MINGW_PRINTF_FORMAT)
// MinGW's own printf (C99, %zu included) stands in for the system's when its stdio.h says so.
#define HOST_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_argument)))
#elif defined(__GNUC__)
#define HOST_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define HOST_PRINTF_FORMAT(format_index, first_argument)
#endif
// Calls the function registered under name (exact match); "feval" with a function handle
// first calls the handle's function with the remaining arguments, and "func2str" gives a
// handle's function name, "nargin" and "nargout" with a function's name give -1 (any number),
// "exist" gives 2 for a registered function and 0 otherwise, and "imag" gives the imaginary parts
// of a double array (zeros for a real one). An unknown name, or an error raised by the function,
// ends the current host call.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
// The same, but an error is given back instead of ending the call: null on success, else an
// array holding the error's text (the caller destroys it), with the outputs left null.
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
int mexPrintf(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);
// Shows the text as an error and ends the current host call; never returns.
[[noreturn]] void mexErrMsgTxt(const char* text);
// The same with an identifier (as MATLAB's error(id, ...)); the format is printf's.
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    HOST_PRINTF_FORMAT(2, 3);
// "Warning: " and the text on the standard error stream (or into the warning sink), and the call goes on.
void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) HOST_PRINTF_FORMAT(2, 3);

// The gateway's entry point, defined by the gateway.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// --- Host side: what MATLAB itself would do ---
typedef std::function<void(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])> HostFunction;

// Registers (or replaces) a function that mexCallMATLAB can call by name.
void HostRegisterFunction(const char* name, HostFunction function);
void HostUnregisterFunction(const char* name);
void HostClearFunctions();

// A function handle to a registered function name, usable with "feval".
mxArray* HostCreateFunctionHandle(const char* name);
// The handle's function name, or null.
const char* HostFunctionHandleName(const mxArray* array);

struct HostResult {
  bool ok;                  // false when the call ended through an error
  std::string error;        // the error text, exactly as raised
  std::string identifier;   // the error's identifier, empty when it was raised without one
};

// Calls mexFunction as MATLAB would. Outputs that were produced belong to the caller (mxDestroyArray);
// everything else made during the call, and all mxCalloc memory, is released when it ends.
// Outputs are null after an error.
// plhs needs room for at least one output, as MATLAB gives. Defined in the gateway's library
// (tarnel_gateway), beside the mexFunction it calls.
HostResult HostCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// The same around any callable, for tests of single gateway routines.
HostResult HostRun(const std::function<void()>& body);
// Runs body as one host call; keep[0..keep_count) are outputs that survive a successful call.
HostResult HostRunKeeping(const std::function<void()>& body, mxArray** keep, int keep_count);

// Console text from mexPrintf goes to standard output, or is appended to sink when one is set.
void HostSetConsoleSink(std::string* sink);
// Or, when no sink is set, is handed to writer as it is printed (a long run keeps none of it).
// An empty writer puts standard output back.
typedef std::function<void(const std::string& text)> HostConsoleWriter;
void HostSetConsoleWriter(HostConsoleWriter writer);

// Warnings raised with mexWarnMsgIdAndTxt go to standard error, or are appended to sink when one is set.
struct HostWarning {
  std::string identifier;
  std::string text;
};
void HostSetWarningSink(std::vector<HostWarning>* sink);

// Ctrl-C as the host sees it. HostRequestInterrupt may be called from a signal handler; the gateway
// asks HostTakeInterrupt during a run, which answers true once for each request.
void HostRequestInterrupt();
bool HostTakeInterrupt();

// Live mxCalloc blocks and live arrays; lets tests check that a call released what it made.
size_t HostLiveAllocations();
size_t HostLiveArrays();
