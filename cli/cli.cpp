// The command-line tarnel: reads numbers and CSV matrices, calls mexFunction through our host layer.
#include "cli/cli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "host/mex_api.h"

const char* const CLI_USAGE =
    "Usage: tarnel [--record FILE] [--quiet] FITNESS CONFIG [P1 ... P10]\n"
    "\n"
    "Runs the Ovelo genetic algorithm once, as tarnel(FITNESS, CONFIG, P1, ..., P10) does in\n"
    "MATLAB or Octave, and prints the best chromosome, one value a line.\n"
    "\n"
    "  FITNESS   singres  the built-in single-reservoir model (it needs P1 ... P9)\n"
    "            []       every fitness is 0\n"
    "            A MATLAB fitness function needs MATLAB or Octave.\n"
    "  CONFIG    a configuration file name, or one or more name=value settings;\n"
    "            load=FILE as the first setting reads FILE, later settings override it\n"
    "  P1..P10   a number, [] for an empty matrix, or a CSV file holding a matrix:\n"
    "            one row a line, values separated by commas or blanks, # starts a comment\n"
    "\n"
    "Options:\n"
    "  --record FILE  also write the run record as CSV: generation,best fitness,worst fitness\n"
    "  --quiet        leave out the progress lines (written to standard error after the run)\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 on success; 1 when the run ends with an error, whose message is the one\n"
    "MATLAB would show; 2 for a mistake on the command line.\n";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Splits one line into its fields: at commas when it has any, otherwise at blanks.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  if (line.find(',') != std::string::npos) {
    size_t start = 0;
    for (;;) {
      size_t comma = line.find(',', start);
      fields.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    std::istringstream words(line);
    std::string w;
    while (words >> w) fields.push_back(w);
  }
  return fields;
}

std::string Format(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Arrays made here live outside any host call; they are destroyed when the run is over.
struct ArrayList {
  std::vector<mxArray*> arrays;
  mxArray* Keep(mxArray* a) {
    arrays.push_back(a);
    return a;
  }
  ~ArrayList() {
    for (mxArray* a : arrays) mxDestroyArray(a);
  }
};

mxArray* MatrixArray(const CliMatrix& m) {
  mxArray* a = mxCreateDoubleMatrix(m.rows, m.columns, mxREAL);
  double* d = mxGetPr(a);
  for (size_t i = 0; i < m.values.size(); ++i) d[i] = m.values[i];
  return a;
}

}  // namespace

bool CliParseNumber(const char* text, double* value) {
  if (text == nullptr) return false;
  while (IsBlank(*text)) ++text;
  if (*text == '\0') return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return false;
  while (IsBlank(*end)) ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

bool CliIsSetting(const char* text) {
  if (text == nullptr) return false;
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr || eq == text) return false;
  for (const char* p = text; p < eq; ++p) {
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) return false;
  }
  return true;
}

bool CliParseMatrix(const std::string& text, CliMatrix* out, std::string* error) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (Trim(line).empty()) continue;
    std::vector<double> row;
    for (const std::string& f : Fields(line)) {
      double v;
      if (!CliParseNumber(f.c_str(), &v)) {
        *error = "line " + std::to_string(number) + ": \"" + f + "\" is not a number";
        return false;
      }
      row.push_back(v);
    }
    if (!rows.empty() && row.size() != rows[0].size()) {
      *error = "line " + std::to_string(number) + ": " + std::to_string(row.size()) + " values, but the first row has " +
               std::to_string(rows[0].size());
      return false;
    }
    rows.push_back(row);
  }
  out->rows = rows.size();
  out->columns = rows.empty() ? 0 : rows[0].size();
  out->values.assign(out->rows * out->columns, 0.0);
  for (size_t r = 0; r < out->rows; ++r) {
    for (size_t c = 0; c < out->columns; ++c) out->values[c * out->rows + r] = rows[r][c];
  }
  return true;
}

bool CliReadMatrixFile(const std::string& path, CliMatrix* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open the file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = "cannot read the file";
    return false;
  }
  return CliParseMatrix(text.str(), out, error);
}

int TarnelCliMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<const char*> positional;
  std::string record_file;
  bool quiet = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options_done && std::strncmp(a, "--", 2) == 0) {
      if (std::strcmp(a, "--") == 0) {
        options_done = true;
      } else if (std::strcmp(a, "--help") == 0) {
        out << CLI_USAGE;
        return 0;
      } else if (std::strcmp(a, "--quiet") == 0) {
        quiet = true;
      } else if (std::strcmp(a, "--record") == 0) {
        if (i + 1 >= argc) {
          err << "tarnel: --record needs a file name\n";
          return 2;
        }
        record_file = argv[++i];
      } else if (std::strncmp(a, "--record=", 9) == 0) {
        record_file = a + 9;
      } else {
        err << "tarnel: unknown option " << a << "\n" << "Try tarnel --help\n";
        return 2;
      }
    } else if (!options_done && std::strcmp(a, "-h") == 0) {
      out << CLI_USAGE;
      return 0;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) {
    err << CLI_USAGE;
    return 2;
  }

  ArrayList made;
  std::vector<const mxArray*> inputs;
  const char* fitness = positional[0];
  if (std::strcmp(fitness, "singres") == 0) {
    inputs.push_back(made.Keep(mxCreateString(fitness)));
  } else if (std::strcmp(fitness, "[]") == 0) {
    inputs.push_back(made.Keep(mxCreateDoubleMatrix(0, 0, mxREAL)));
  } else {
    err << "tarnel: \"" << fitness
        << "\" would be a MATLAB fitness function, and running one needs MATLAB or Octave;\n"
        << "on the command line FITNESS is singres (the reservoir model) or [] (every fitness 0)\n";
    return 2;
  }

  size_t next = 1;
  if (next < positional.size()) {
    if (CliIsSetting(positional[next])) {
      std::vector<std::pair<std::string, std::string>> pairs;
      while (next < positional.size() && CliIsSetting(positional[next])) {
        std::string s = positional[next++];
        size_t eq = s.find('=');
        pairs.emplace_back(s.substr(0, eq), s.substr(eq + 1));
      }
      mxArray* cell = made.Keep(mxCreateCellMatrix(pairs.size(), 2));
      for (size_t r = 0; r < pairs.size(); ++r) {
        for (mwIndex c = 0; c < 2; ++c) {
          const mwIndex sub[2] = {r, c};
          mxSetCell(cell, mxCalcSingleSubscript(cell, 2, sub),
                    mxCreateString(c == 0 ? pairs[r].first.c_str() : pairs[r].second.c_str()));
        }
      }
      inputs.push_back(cell);
    } else {
      inputs.push_back(made.Keep(mxCreateString(positional[next++])));
    }
  }

  for (; next < positional.size(); ++next) {
    const char* p = positional[next];
    const size_t index = inputs.size() - 1;  // P1 is the third input
    double v;
    if (std::strcmp(p, "[]") == 0) {
      inputs.push_back(made.Keep(mxCreateDoubleMatrix(0, 0, mxREAL)));
    } else if (CliParseNumber(p, &v)) {
      inputs.push_back(made.Keep(mxCreateDoubleScalar(v)));
    } else {
      CliMatrix m;
      std::string why;
      if (!CliReadMatrixFile(p, &m, &why)) {
        err << "tarnel: P" << index << " (" << p << "): " << why << "\n";
        return 2;
      }
      inputs.push_back(made.Keep(MatrixArray(m)));
    }
  }

  // Opened before the run, so that a long run does not end in a file that cannot be written.
  std::ofstream record_stream;
  if (!record_file.empty()) {
    record_stream.open(record_file);
    if (!record_stream) {
      err << "tarnel: cannot write the record to " << record_file << "\n";
      return 2;
    }
  }

  const int nlhs = record_file.empty() ? 1 : 2;
  mxArray* outputs[2] = {nullptr, nullptr};
  std::string console;
  HostSetConsoleSink(&console);
  HostResult result = HostCall(nlhs, outputs, static_cast<int>(inputs.size()), inputs.data());
  HostSetConsoleSink(nullptr);
  for (mxArray* o : outputs) {
    if (o != nullptr) made.Keep(o);
  }
  if (!quiet) err << console;
  if (!result.ok) {
    err << "error: " << result.error << "\n";
    return 1;
  }

  const mxArray* best = outputs[0];
  const double* b = mxGetPr(best);
  const size_t count = mxGetM(best) * mxGetN(best);
  for (size_t i = 0; i < count; ++i) out << Format(b[i]) << "\n";
  out.flush();

  if (!record_file.empty()) {
    const mxArray* record = outputs[1];
    const size_t rows = mxGetM(record), columns = mxGetN(record);
    const double* d = mxGetPr(record);
    std::ofstream& file = record_stream;
    for (size_t r = 0; r < rows && file; ++r) {
      for (size_t c = 0; c < columns; ++c) file << (c ? "," : "") << Format(d[c * rows + r]);
      file << "\n";
    }
    file.close();
    if (!file) {
      err << "tarnel: cannot write the record to " << record_file << "\n";
      return 1;
    }
  }
  return 0;
}
