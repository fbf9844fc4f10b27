// The command-line tarnel: arguments to host arrays, one call of the gateway, results as text.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// A matrix read from the command line, in column-major order as MATLAB keeps it.
struct CliMatrix {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<double> values;
};

// One matrix row a line; values separated by commas and/or blanks; blank lines are skipped.
// On failure error says what and where ("line 3: ...").
bool CliParseMatrix(const std::string& text, CliMatrix* out, std::string* error);
bool CliReadMatrixFile(const std::string& path, CliMatrix* out, std::string* error);

// The whole text is one number (leading and trailing blanks allowed).
bool CliParseNumber(const char* text, double* value);

// name=value with a name of letters, digits and underscores, as a parameter name is written.
bool CliIsSetting(const char* text);

// Runs the command line; returns the process exit status (0, 1 run error, 2 usage error, 128 plus
// the signal's number when SIGINT or SIGTERM arrived). Progress lines are written to err as they come.
int TarnelCliMain(int argc, char** argv, std::ostream& out, std::ostream& err);

extern const char* const CLI_USAGE;
