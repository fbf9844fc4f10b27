// tarnel's arguments: their checks and messages, and the configuration cell as an argument list.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gateway/gateway.h"
#include "params/parameters.h"

// The trailing white space belongs to each of the first eight texts. The last four are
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
    "Configuration cell element (%d, %d) must be text or a vector of real numbers; it is %s.",
};

char* fitness_function_name = nullptr;
const mxArray* fitness_function_handle = nullptr;
const mxArray* extra_inputs[GATEWAY_MAX_EXTRA] = {};
int extra_count = 0;

// What the last argument error found, for the messages that name it; static, since the error
// exit may leave without unwinding.
static char argument_found[96];
static int argument_row = 0;
static int argument_column = 0;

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
  if (code == GATEWAY_BAD_CELL_ELEMENT || code == GATEWAY_BAD_LIST_ELEMENT) {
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
static int FormatNumber(double value, char* text, size_t size) {
  if (std::isinf(value)) return std::snprintf(text, size, "%s", value > 0 ? "Inf" : "-Inf");
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::snprintf(text, size, "%.0f", value);
  return std::snprintf(text, size, "%.17g", value);
}

static char* NumberText(double value) {
  char* text = static_cast<char*>(mxCalloc(32, 1));
  FormatNumber(value, text, 32);
  return text;
}

// Parameters whose value is a list of numbers, which the cell may give as a numeric vector.
static bool TakesNumberList(const char* name) {
  const OvParameter* entry = name != nullptr ? OvFindParameter(name) : nullptr;
  return entry != nullptr && OvIsListParameter(entry->storage);
}

// The first element of a complex array whose imaginary part is not 0 (counted from 1), or 0.
static size_t FirstComplexElement(const mxArray* element) {
  mxArray* input = const_cast<mxArray*>(element);
  mxArray* parts = nullptr;
  if (mexCallMATLAB(1, &parts, 1, &input, "imag") != 0 || parts == nullptr) return 0;
  mxArray* converted = nullptr;
  const mxArray* values = GatewayFullDoubles(parts, &converted);
  size_t found = 0;
  const size_t n = values != nullptr ? mxGetNumberOfElements(values) : 0;
  const double* v = values != nullptr ? mxGetPr(values) : nullptr;
  for (size_t i = 0; i < n && found == 0; ++i) {
    if (v[i] != 0.0) found = i + 1;
  }
  if (converted != nullptr) mxDestroyArray(converted);
  mxDestroyArray(parts);
  return found;
}

// A real vector of numbers as their texts separated by single blanks; null when it is not one,
// with argument_found naming the element that is no number when there is one. A list of bounds may
// hold infinities (no bound on that side); NaN is never a number here.
static char* NumberListText(const mxArray* element) {
  if (element == nullptr || !(mxIsNumeric(element) || mxIsLogical(element)) || mxIsEmpty(element) ||
      (mxGetM(element) != 1 && mxGetN(element) != 1)) {
    return nullptr;
  }
  const size_t rows = mxGetM(element), columns = mxGetN(element);
  if (mxIsComplex(element)) {
    const size_t k = FirstComplexElement(element);
    if (k == 0) return nullptr;
    std::snprintf(argument_found, sizeof argument_found, "a %zux%zu %s vector whose element %zu is complex", rows,
                  columns, mxGetClassName(element), k);
    return nullptr;
  }
  mxArray* converted = nullptr;
  const mxArray* values = GatewayFullDoubles(element, &converted);
  if (values == nullptr) return nullptr;
  const size_t n = mxGetNumberOfElements(values);
  const double* v = mxGetPr(values);
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(v[i])) {
      std::snprintf(argument_found, sizeof argument_found, "a %zux%zu %s vector whose element %zu is NaN", rows,
                    columns, mxGetClassName(element), i + 1);
      if (converted != nullptr) mxDestroyArray(converted);
      return nullptr;
    }
  }
  char* text = static_cast<char*>(mxCalloc(n * 32 + 1, 1));
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text[used++] = ' ';
    used += static_cast<size_t>(FormatNumber(v[i], text + used, n * 32 + 1 - used));
  }
  if (converted != nullptr) mxDestroyArray(converted);
  return text;
}

// A cell element as the text of a setting, or null (with argument_found filled) when it is neither
// one row of text nor a real finite scalar (nor, for a parameter that takes a list, a real vector).
static char* CellElementText(const mxArray* element, const char* name, int* code) {
  *code = 0;
  if (element != nullptr && mxIsChar(element) && mxGetM(element) <= 1) {
    char* text = CopyText(element, mxGetN(element));
    if (text == nullptr) *code = GATEWAY_BAD_CELL_TEXT;
    return text;
  }
  if (element != nullptr && (mxIsNumeric(element) || mxIsLogical(element)) && !mxIsComplex(element) &&
      mxGetNumberOfElements(element) == 1 && std::isfinite(mxGetScalar(element))) {
    return NumberText(mxGetScalar(element));
  }
  *code = GATEWAY_BAD_CELL_ELEMENT;
  if (TakesNumberList(name)) {
    argument_found[0] = '\0';
    if (char* list = NumberListText(element)) {
      *code = 0;
      return list;
    }
    // The one element that spoils a vector is named.
    if (argument_found[0] != '\0') {
      *code = GATEWAY_BAD_LIST_ELEMENT;
      return nullptr;
    }
  }
  DescribeArray(element);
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
  if (nrhs < 2) return GATEWAY_TOO_FEW_INPUTS;
  if (nrhs > 2 + GATEWAY_MAX_EXTRA) return GATEWAY_TOO_MANY_EXTRAS;
  if (nlhs > GATEWAY_MAX_OUTPUTS) return GATEWAY_TOO_MANY_OUTPUTS;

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
    if (*fitness_name == nullptr) return GATEWAY_BAD_FITNESS_NAME;
  }
  fitness_function_name = *fitness_name;

  const mxArray* config = prhs[1];
  if (config != nullptr && mxIsChar(config)) {
    if (mxGetM(config) > 1) {
      DescribeArray(config);
      return GATEWAY_FILE_NOT_ONE_ROW;
    }
    *file_name = CopyText(config, mxGetN(config));
    if (*file_name == nullptr) return GATEWAY_BAD_FILE_NAME;
  } else {
    if (config == nullptr || !mxIsCell(config)) return GATEWAY_BAD_CONFIG_TYPE;
    if (mxGetN(config) != 2) return GATEWAY_CELL_NOT_PAIRS;
    size_t rows = mxGetM(config);
    *argc = static_cast<int>(2 * rows + 1);
    *argv = static_cast<char**>(mxCalloc(2 * rows + 1, sizeof(char*)));
    for (size_t i = 0; i < rows; ++i) {
      for (size_t column = 0; column < 2; ++column) {
        mwIndex subscripts[2] = {static_cast<mwIndex>(i), static_cast<mwIndex>(column)};
        const mxArray* element = mxGetCell(config, mxCalcSingleSubscript(config, 2, subscripts));
        int code;
        // The name is read first, so its value knows whether a vector may stand for it.
        char* text = CellElementText(element, column == 1 ? (*argv)[1 + 2 * i] : nullptr, &code);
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


std::string GatewaySettingFault(int row, const char* name, const char* value, bool after_defaults) {
  if (name == nullptr) name = "";
  if (value == nullptr) value = "";
  if (std::strcmp(name, "defaults") == 0) {
    if (row != 1) return "defaults must come first: it starts the call from the defaults, so the settings before it would be lost";
    if (value[0] != '\0' && std::strcmp(value, "this_call") != 0) {
      return std::string("defaults takes '' (the defaults from now on) or 'this_call' (the defaults for this call only, "
                         "leaving every setting as it was), not \"") + value + "\"";
    }
    return std::string();
  }
  if (std::strcmp(name, "load") == 0) {
    if (row != 1 && !(row == 2 && after_defaults)) return "load must come first, or right after defaults";
    return std::string();
  }
  return OvSettingFault(name, value);
}
