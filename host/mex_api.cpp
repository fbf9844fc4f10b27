// Our MEX API layer: arrays, call-scoped memory, function registry, console and the error exit.
#include "host/mex_api.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/host_error.h"

// Plays the MEX host in plain C++: arrays, memory and calls by name work without MATLAB. Each new
// array enters live_arrays and, during a call, the innermost Frame; accessors look a pointer up
// there before reading it, so null or a destroyed array gives a neutral answer. HostRunKeeping
// pushes a Frame, runs the body, turns a thrown HostError into a failed result and frees what the
// frame still owns, except the kept outputs. Storing an array in a cell or struct takes it out of
// the frames, as the container then destroys it. The state is shared by the whole process.
struct mxArray {
  enum Kind { Double, Char, Cell, Handle, Logical, Struct } kind;  // a logical keeps its values in real
  size_t rows;
  size_t columns;
  bool complex;
  // Column-major, rows * columns values; used by doubles and logicals and left empty for the other
  // kinds.
  std::vector<double> real;
  // Filled only when complex is set, and then as long as real.
  std::vector<double> imaginary;
  std::string chars;  // column-major
  std::vector<mxArray*> cells;  // a struct's values: element by element, each its fields in order
  std::vector<std::string> field_names;
  std::string handle_name;
};

namespace {

// What one running call must free at its end. An entry leaves when it is freed early, gets an
// owning container or is returned as an output.
struct Frame {
  std::unordered_set<mxArray*> arrays;  // made during the call and owned by nobody
  std::unordered_set<void*> blocks;     // mxCalloc memory of the call
};

// Every array that exists, whether a frame owns it, a container does, or it was made outside any
// call.
std::unordered_set<mxArray*> live_arrays;
std::unordered_set<void*> live_blocks;
// Calls can nest, so this is a stack: the last frame belongs to the innermost call.
std::vector<Frame> frames;
std::map<std::string, HostFunction> functions;
std::string* console_sink = nullptr;
HostConsoleWriter console_writer;
// Borrowed, like console_sink: the caller keeps the vector alive while it is set. Null sends
// warnings to standard error.
std::vector<HostWarning>* warning_sink = nullptr;
// Lock-free, so that a signal handler may set it.
std::atomic<int> interrupt_requests{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt flag must be safe in a signal handler");

// Formats in two passes: the first only measures, the second writes. For "ab%d" with 7 the first
// gives n = 3, the buffer takes 4 characters for the terminator, and the resize cuts it back to 3.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // A va_list cannot be walked twice, so the measuring pass uses a copy.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// Sets kind and size only; the caller must fill the storage that goes with the kind. Outside any
// call no frame owns the array, and it lives until mxDestroyArray.
mxArray* NewArray(mxArray::Kind kind, size_t rows, size_t columns) {
  mxArray* a = new mxArray();
  a->kind = kind;
  a->rows = rows;
  a->columns = columns;
  a->complex = false;
  live_arrays.insert(a);
  if (!frames.empty()) frames.back().arrays.insert(a);
  return a;
}

// All frames are searched, since the array may have been made in an outer call.
void Disown(mxArray* a) {
  for (Frame& f : frames) f.arrays.erase(a);
}

// Looks only at the address and does not follow it, so a pointer to a destroyed array can be asked
// about.
bool Live(const mxArray* a) { return a != nullptr && live_arrays.count(const_cast<mxArray*>(a)) != 0; }

}  // namespace

size_t mxGetM(const mxArray* a) { return Live(a) ? a->rows : 0; }
size_t mxGetN(const mxArray* a) { return Live(a) ? a->columns : 0; }
size_t mxGetNumberOfElements(const mxArray* a) { return mxGetM(a) * mxGetN(a); }
bool mxIsEmpty(const mxArray* a) { return mxGetNumberOfElements(a) == 0; }
bool mxIsChar(const mxArray* a) { return Live(a) && a->kind == mxArray::Char; }
bool mxIsCell(const mxArray* a) { return Live(a) && a->kind == mxArray::Cell; }
bool mxIsDouble(const mxArray* a) { return Live(a) && a->kind == mxArray::Double; }
// Double is the only numeric class of this layer; a logical is not numeric, as in MATLAB.
bool mxIsNumeric(const mxArray* a) { return mxIsDouble(a); }
bool mxIsLogical(const mxArray* a) { return Live(a) && a->kind == mxArray::Logical; }
bool mxIsComplex(const mxArray* a) { return mxIsDouble(a) && a->complex; }
bool mxIsSparse(const mxArray*) { return false; }

const char* mxGetClassName(const mxArray* a) {
  if (!Live(a)) return "unknown";
  switch (a->kind) {
    case mxArray::Double: return "double";
    case mxArray::Char: return "char";
    case mxArray::Cell: return "cell";
    case mxArray::Handle: return "function_handle";
    case mxArray::Logical: return "logical";
    case mxArray::Struct: return "struct";
  }
  return "unknown";
}

bool mxIsClass(const mxArray* a, const char* name) {
  return name != nullptr && Live(a) && std::strcmp(mxGetClassName(a), name) == 0;
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity) {
  mxArray* a = NewArray(mxArray::Double, rows, columns);
  a->real.assign(rows * columns, 0.0);
  if (complexity == mxCOMPLEX) {
    a->complex = true;
    a->imaginary.assign(rows * columns, 0.0);
  }
  return a;
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
  a->real[0] = value;
  return a;
}

// Points into the array's own storage, so it ends with the array. An empty array gives null, and
// so does a logical, whose value is read with mxGetScalar.
double* mxGetPr(const mxArray* a) {
  if (!mxIsDouble(a) || a->real.empty()) return nullptr;
  return const_cast<double*>(a->real.data());
}

double* mxGetPi(const mxArray* a) {
  if (!mxIsComplex(a) || a->imaginary.empty()) return nullptr;
  return const_cast<double*>(a->imaginary.data());
}

mxArray* mxCreateLogicalScalar(bool value) {
  mxArray* a = NewArray(mxArray::Logical, 1, 1);
  a->real.assign(1, value ? 1.0 : 0.0);
  return a;
}

double mxGetScalar(const mxArray* a) {
  if ((mxIsDouble(a) || mxIsLogical(a)) && !a->real.empty()) return a->real[0];
  // Goes through unsigned char so that a byte above 127 does not come out negative.
  if (mxIsChar(a) && !a->chars.empty()) return static_cast<unsigned char>(a->chars[0]);
  return 0.0;
}

// Null and empty text both give a 0-by-0 array; "abc" gives 1-by-3.
mxArray* mxCreateString(const char* text) {
  size_t n = text == nullptr ? 0 : std::strlen(text);
  mxArray* a = NewArray(mxArray::Char, n == 0 ? 0 : 1, n);
  if (n != 0) a->chars.assign(text, n);
  return a;
}

// One row per text, padded with blanks to the longest. For "ab" and "c" the matrix is 2-by-2 and
// chars holds a, c, b, blank: the b of row 0, column 1 lands at 0 + 1 * 2 = 2.
mxArray* mxCreateCharMatrixFromStrings(mwSize rows, const char** texts) {
  size_t columns = 0;
  for (size_t r = 0; r < rows; ++r) {
    size_t n = texts[r] == nullptr ? 0 : std::strlen(texts[r]);
    if (n > columns) columns = n;
  }
  mxArray* a = NewArray(mxArray::Char, rows, columns);
  a->chars.assign(rows * columns, ' ');
  for (size_t r = 0; r < rows; ++r) {
    size_t n = texts[r] == nullptr ? 0 : std::strlen(texts[r]);
    for (size_t c = 0; c < n; ++c) a->chars[r + c * rows] = texts[r][c];
  }
  return a;
}

// Returns 0 only when the whole text fitted. The length includes the terminator: with 4, "abc"
// fits, while "abcd" is cut to "abc" and gives 1. Characters are copied in storage order, so
// several rows come out column by column.
int mxGetString(const mxArray* a, char* buffer, mwSize length) {
  if (buffer == nullptr || length == 0) return 1;
  if (!mxIsChar(a)) {
    buffer[0] = '\0';
    return 1;
  }
  size_t n = a->chars.size();
  size_t copied = n < length - 1 ? n : length - 1;
  std::memcpy(buffer, a->chars.data(), copied);
  buffer[copied] = '\0';
  return copied < n ? 1 : 0;
}

mxArray* mxCreateCellMatrix(mwSize rows, mwSize columns) {
  mxArray* a = NewArray(mxArray::Cell, rows, columns);
  a->cells.assign(rows * columns, nullptr);
  return a;
}

// Column-major, counted from 0: in a 3-by-4 array the subscripts {1, 2} give 1 + 2 * 3 = 7.
// Dimensions after the second count as 1.
mwIndex mxCalcSingleSubscript(const mxArray* a, mwSize count, const mwIndex* subscripts) {
  if (subscripts == nullptr) return 0;
  size_t dims[2] = {mxGetM(a), mxGetN(a)};
  mwIndex index = 0;
  mwIndex stride = 1;
  for (mwSize k = 0; k < count; ++k) {
    index += subscripts[k] * stride;
    stride *= k < 2 ? dims[k] : 1;
  }
  return index;
}

// The cell keeps ownership of what is returned. Null means a wrong index, an array that is no
// cell, or a place not filled yet.
mxArray* mxGetCell(const mxArray* cell, mwIndex index) {
  if (!mxIsCell(cell) || index >= cell->cells.size()) return nullptr;
  return cell->cells[index];
}

// The cell takes ownership of value and destroys what the place held. When the place does not
// exist, value stays with its present owner.
void mxSetCell(mxArray* cell, mwIndex index, mxArray* value) {
  if (!mxIsCell(cell) || index >= cell->cells.size()) return;
  mxArray*& place = cell->cells[index];
  // Storing the same array again must stop here, or it would be destroyed just before being
  // stored.
  if (place == value) return;
  if (place != nullptr) mxDestroyArray(place);
  place = value;
  // Without this the frame would destroy the element at the end of the call, even when its
  // container is returned.
  if (value != nullptr) Disown(value);
}

mxArray* mxCreateStructMatrix(mwSize rows, mwSize columns, int count, const char** names) {
  mxArray* a = NewArray(mxArray::Struct, rows, columns);
  for (int f = 0; f < count; ++f) a->field_names.emplace_back(names[f] != nullptr ? names[f] : "");
  // Every field starts as null, so a field not set yet reads as null from mxGetField.
  a->cells.assign(rows * columns * a->field_names.size(), nullptr);
  return a;
}

bool mxIsStruct(const mxArray* a) { return Live(a) && a->kind == mxArray::Struct; }

int mxGetNumberOfFields(const mxArray* a) {
  return mxIsStruct(a) ? static_cast<int>(a->field_names.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* a, int number) {
  if (!mxIsStruct(a) || number < 0 || static_cast<size_t>(number) >= a->field_names.size()) return nullptr;
  return a->field_names[static_cast<size_t>(number)].c_str();
}

namespace {

// The place of element index's field name, or null.
mxArray** FieldPlace(const mxArray* a, mwIndex index, const char* name) {
  if (!mxIsStruct(a) || name == nullptr || index >= a->rows * a->columns) return nullptr;
  for (size_t f = 0; f < a->field_names.size(); ++f) {
    if (a->field_names[f] == name) {
      // With 4 fields, field 2 of element 1 is at 1 * 4 + 2 = 6.
      return const_cast<mxArray**>(&a->cells[index * a->field_names.size() + f]);
    }
  }
  return nullptr;
}

}  // namespace

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name) {
  mxArray** place = FieldPlace(a, index, name);
  return place != nullptr ? *place : nullptr;
}

// Ownership passes as in mxSetCell. An unknown field name does not add a field: nothing is stored
// and value keeps its owner.
void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value) {
  mxArray** place = FieldPlace(a, index, name);
  if (place == nullptr || *place == value) return;
  if (*place != nullptr) mxDestroyArray(*place);
  *place = value;
  if (value != nullptr) Disown(value);
}

void* mxCalloc(size_t count, size_t size) {
  // A zero count or size is raised to 1, because calloc may return null for zero bytes and that
  // would be taken for a lack of memory.
  void* p = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (p == nullptr) mexErrMsgTxt("Out of memory.");
  live_blocks.insert(p);
  if (!frames.empty()) frames.back().blocks.insert(p);
  return p;
}

void mxFree(void* p) {
  // Only blocks from mxCalloc that are still live are freed; null, a foreign pointer or a second
  // free does nothing.
  if (p == nullptr || live_blocks.erase(p) == 0) return;
  for (Frame& f : frames) f.blocks.erase(p);
  std::free(p);
}

void mxDestroyArray(mxArray* a) {
  if (!Live(a)) return;
  // The array leaves live_arrays before its elements are visited, so a reference back to it from
  // inside is ignored. Unfilled places are null and are skipped by the same check.
  live_arrays.erase(a);
  Disown(a);
  for (mxArray* element : a->cells) mxDestroyArray(element);
  delete a;
}

// Unwraps feval first, then tries the queries answered here, then the registered functions. A
// registered function named like one of those queries is reached only when the arguments do not
// fit the query. An error does not come back as a return code: it leaves through RaiseError.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  std::string target = name == nullptr ? "" : name;
  if (target == "feval" && nrhs > 0 && prhs != nullptr) {
    if (mxIsClass(prhs[0], "function_handle")) {
      target = prhs[0]->handle_name;
    } else if (mxIsChar(prhs[0])) {
      target = prhs[0]->chars;
    } else {
      mexErrMsgTxt("feval: the first argument must be a function name or handle.");
    }
    // Drops the function argument, so the target sees just its own inputs and feval of a query
    // works like the direct call.
    ++prhs;
    --nrhs;
  }
  // A registered function counts as an m-file on the path.
  if (target == "exist" && nrhs == 1 && nlhs <= 1 && mxIsChar(prhs[0])) {
    if (plhs != nullptr) plhs[0] = mxCreateDoubleScalar(functions.count(prhs[0]->chars) != 0 ? 2 : 0);
    return 0;
  }
  // Registered functions take any number of inputs and outputs, as one declared with varargin and
  // varargout does.
  if ((target == "nargin" || target == "nargout") && nrhs == 1 && nlhs <= 1 && mxIsChar(prhs[0])) {
    if (functions.count(prhs[0]->chars) == 0) mexErrMsgTxt(("Undefined function '" + prhs[0]->chars + "'.").c_str());
    // -1 is how MATLAB reports a variable argument count.
    if (plhs != nullptr) plhs[0] = mxCreateDoubleScalar(-1);
    return 0;
  }
  if (target == "imag" && nrhs == 1 && nlhs <= 1 && mxIsDouble(prhs[0])) {
    if (plhs != nullptr) {
      plhs[0] = mxCreateDoubleMatrix(prhs[0]->rows, prhs[0]->columns, mxREAL);
      // For a real input the matrix keeps the zeros it was created with.
      if (prhs[0]->complex) plhs[0]->real = prhs[0]->imaginary;
    }
    return 0;
  }
  if (target == "func2str" && nrhs == 1 && nlhs <= 1 && mxIsClass(prhs[0], "function_handle")) {
    if (plhs != nullptr) plhs[0] = mxCreateString(prhs[0]->handle_name.c_str());
    return 0;
  }
  auto found = functions.find(target);
  if (found == functions.end()) {
    std::string message = "Undefined function '" + target + "'.";
    mexErrMsgTxt(message.c_str());
  }
  // Cleared first, so that an output the function did not set can be told apart afterwards.
  for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
  HostFunction function = found->second;  // a copy: the function may re-register itself
  function(nlhs, plhs, nrhs, prhs);
  for (int i = 0; i < nlhs; ++i) {
    if (plhs[i] == nullptr) {
      std::string message = "Function '" + target + "' did not return a value.";
      mexErrMsgTxt(message.c_str());
    }
  }
  return 0;
}

// Null means success; otherwise the error's text comes back as a char array. Only a HostError is
// trapped, and that is thrown only inside a host call: with no frame, RaiseError ends the process
// instead.
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  try {
    mexCallMATLAB(nlhs, plhs, nrhs, prhs, name);
  } catch (const HostError& e) {
    // Outputs made before the failure are not handed over; those that the frame owns are freed
    // when the call ends.
    for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
    return mxCreateString(e.what());
  }
  return nullptr;
}

int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  const int n = static_cast<int>(text.size());
  // The sink wins over the writer, and standard output is used only when neither is set.
  if (console_sink != nullptr) {
    *console_sink += text;
  } else if (console_writer) {
    console_writer(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return n;
}

namespace {

[[noreturn]] void RaiseError(const std::string& message, const std::string& identifier) {
  if (frames.empty()) {
    // No call to end: behave like the engine's own fatal exit.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
  }
  // Thrown rather than jumped, so destructors between here and the call boundary run.
  throw HostError(message, identifier);
}

}  // namespace

// The text is taken as it is, not as a format, so a percent sign in it is harmless.
void mexErrMsgTxt(const char* text) { RaiseError(text == nullptr ? "" : text, std::string()); }

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  RaiseError(text, identifier == nullptr ? "" : identifier);
}

// Unlike the error functions this one returns, and the call goes on.
void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  if (warning_sink != nullptr) {
    warning_sink->push_back(HostWarning{identifier == nullptr ? "" : identifier, text});
  } else {
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
  }
}

void HostSetWarningSink(std::vector<HostWarning>* sink) { warning_sink = sink; }

void HostRequestInterrupt() { interrupt_requests.fetch_add(1); }

// Takes all requests at once: after three of them the first call returns true and resets the
// count, and the next returns false.
bool HostTakeInterrupt() {
  if (interrupt_requests.load() == 0) return false;
  interrupt_requests.store(0);
  return true;
}

// A second registration under the same name replaces the first. Registrations are not tied to a
// frame, so they outlast calls.
void HostRegisterFunction(const char* name, HostFunction function) { functions[name] = std::move(function); }
void HostUnregisterFunction(const char* name) { functions.erase(name); }
void HostClearFunctions() { functions.clear(); }

// The name is not looked up here; an unknown one fails only when the handle is called.
mxArray* HostCreateFunctionHandle(const char* name) {
  mxArray* a = NewArray(mxArray::Handle, 1, 1);
  a->handle_name = name == nullptr ? "" : name;
  return a;
}

const char* HostFunctionHandleName(const mxArray* a) {
  return mxIsClass(a, "function_handle") ? a->handle_name.c_str() : nullptr;
}

void HostSetConsoleSink(std::string* sink) { console_sink = sink; }
void HostSetConsoleWriter(HostConsoleWriter writer) { console_writer = std::move(writer); }
// This and the next count include what belongs to no call, so a before-and-after comparison shows
// what a call left behind.
size_t HostLiveAllocations() { return live_blocks.size(); }
size_t HostLiveArrays() { return live_arrays.size(); }

// A failed call returns no outputs: each kept slot becomes null and its array is freed with the
// rest. On success a kept array leaves this frame and joins the enclosing one, if any.
HostResult HostRunKeeping(const std::function<void()>& body, mxArray** keep, int keep_count) {
  frames.emplace_back();
  HostResult result{true, std::string(), std::string()};
  try {
    body();
  } catch (const HostError& e) {
    result = HostResult{false, e.what(), e.identifier()};
  } catch (const std::bad_alloc&) {
    result = HostResult{false, "Out of memory.", std::string()};
  }
  // The frame is taken off the stack before the clean-up: mxDestroyArray and mxFree erase entries
  // from the frames on the stack, and would otherwise change the very sets the loops below walk
  // through.
  Frame frame = std::move(frames.back());
  frames.pop_back();
  for (int i = 0; i < keep_count; ++i) {
    if (!result.ok) {
      keep[i] = nullptr;
    } else if (keep[i] != nullptr) {
      frame.arrays.erase(keep[i]);
      // A returned array outlives the call, in an enclosing call if there is one.
      if (!frames.empty()) frames.back().arrays.insert(keep[i]);
    }
  }
  for (mxArray* a : frame.arrays) {
    if (live_arrays.count(a) != 0) mxDestroyArray(a);
  }
  for (void* p : frame.blocks) mxFree(p);
  return result;
}

// Nothing is kept, so an array the body makes and leaves unowned is gone when this returns.
HostResult HostRun(const std::function<void()>& body) { return HostRunKeeping(body, nullptr, 0); }
