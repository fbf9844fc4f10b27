// The command-line tarnel: reads numbers and CSV matrices, calls mexFunction through our host layer.
#include "cli/cli.h"
#include "cli/mpi.h"
#include "cli/process.h"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "gateway/gateway.h"
#include "host/mex_api.h"
#include "report/file_replacement.h"
#include "report/output.h"

const char* const CLI_USAGE =
    "Usage: tarnel [--record FILE] [--quiet] FITNESS CONFIG [P1 ... P10]\n"
    "\n"
    "Runs the Ovelo genetic algorithm once, as tarnel(FITNESS, CONFIG, P1, ..., P10) does in\n"
    "MATLAB or Octave, and prints the best chromosome, one value a line.\n"
    "\n"
    "  FITNESS   singres  the built-in single-reservoir model (it needs P1 ... P9)\n"
    "            []       every fitness is 0\n"
    "            A MATLAB fitness function needs MATLAB or Octave.\n"
    "  CONFIG    a configuration file name, or one or more name=value settings, the name made of\n"
    "            letters, digits and underscores; load=FILE as the first setting reads FILE,\n"
    "            later settings override it. Any other argument holding '=' is a mistake unless\n"
    "            it names an existing file (write ./a=b.cfg for a file named like a setting),\n"
    "            and so is a setting whose name is no parameter or whose value means nothing.\n"
    "            The word defaults first starts from the settings of a freshly loaded module;\n"
    "            only settings may follow it (a file as load=FILE)\n"
    "  P1..P10   a number, [] for an empty matrix, or a CSV file holding a matrix:\n"
    "            one row a line, values separated by commas or blanks, # starts a comment\n"
    "\n"
    "Options:\n"
    "  --record FILE  also write the run record as CSV: generation,best fitness,worst fitness\n"
    "  --quiet        leave out the progress lines (written to standard error as the run goes)\n"
    "  --help         show this text\n"
    "\n"
    "The record and the output file (output_file) are written under a temporary name beside\n"
    "them and replace older files together, once the run has ended well and the best chromosome\n"
    "is written. A failed or stopped run leaves older files as they were; what it wrote to its\n"
    "output file is kept as output_file.partial. The output file may be neither the configuration\n"
    "file (load=FILE may be, to resume in place) nor the record.\n"
    "\n"
    "Exit status: 0 on success; 1 when the run ends with an error, whose message is the one\n"
    "MATLAB would show, or when the best chromosome or the record cannot be written; 2 for a\n"
    "mistake on the command line; 128 + the signal's number when a signal stopped the run: 130\n"
    "SIGINT (Ctrl-C), 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT, 138 SIGUSR1, 142 SIGALRM, 141 SIGPIPE,\n"
    "with no results written; a second one of the kind ends tarnel at once. A signal that comes\n"
    "while the results are being put in place waits until they are.\n";

namespace {

// The newline is left out because CliParseMatrix has already cut the text there. The carriage
// return counts as blank, so lines ending in CR LF read like those ending in LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Text made only of blanks leaves b equal to e and gives an empty string, which is how
// CliParseMatrix recognises a line to skip.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Splits one line into its fields: at commas when it has any, otherwise at blanks.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  // One comma anywhere selects this branch, which keeps empty fields: "1,,2" gives "1", "" and
  // "2", and CliParseNumber then refuses the empty one. Runs of blanks in the other branch never
  // make an empty field.
  if (line.find(',') != std::string::npos) {
    size_t start = 0;
    for (;;) {
      size_t comma = line.find(',', start);
      fields.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    // The words a stream would read: runs of characters other than blanks (a line holds no newline).
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
  }
  return fields;
}

// Seventeen significant digits are enough to read back the same double. The longest finite result,
// such as -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string Format(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Arrays made here live outside any host call; they are destroyed when the run is over.
struct ArrayList {
  std::vector<mxArray*> arrays;
  // Takes ownership and returns the same pointer, so that a creation call can be wrapped where its
  // result is used. An array must be kept only once, or the destructor would destroy it twice.
  mxArray* Keep(mxArray* a) {
    arrays.push_back(a);
    return a;
  }
  ~ArrayList() {
    for (mxArray* a : arrays) mxDestroyArray(a);
  }
};

// A plain copy in index order is enough, since CliMatrix already holds its values column by
// column. The caller owns the result.
mxArray* MatrixArray(const CliMatrix& m) {
  mxArray* a = mxCreateDoubleMatrix(m.rows, m.columns, mxREAL);
  double* d = mxGetPr(a);
  for (size_t i = 0; i < m.values.size(); ++i) d[i] = m.values[i];
  return a;
}

}  // namespace

// Strict form of strtod: "12abc" is refused because text is left after the number, while forms
// strtod knows, such as 1e3, inf and nan, pass. *value is written only on success.
bool CliParseNumber(const char* text, double* value) {
  if (text == nullptr) return false;
  while (IsBlank(*text)) ++text;
  if (*text == '\0') return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // strtod leaves end at the start when it could convert nothing.
  if (end == text) return false;
  while (IsBlank(*end)) ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

// Only the first '=' counts, so load=a=b.cfg is a setting whose value is a=b.cfg. An empty value
// is accepted ("seed="), an empty name is not, and ./a=b.cfg fails on its first character.
bool CliIsSetting(const char* text) {
  if (text == nullptr) return false;
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr || eq == text) return false;
  for (const char* p = text; p < eq; ++p) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) return false;
  }
  return true;
}

// Collects the rows first and fills *out only after the last line has passed, so a failure leaves
// *out as it was. Text without any values succeeds and gives a 0 by 0 matrix.
bool CliParseMatrix(const std::string& text, CliMatrix* out, std::string* error) {
  std::vector<std::vector<double>> rows;
  std::string line;
  int number = 0;
  // Lines as getline gives them: a last line without its newline counts, nothing after a final one.
  for (size_t next = 0; next < text.size();) {
    size_t newline = text.find('\n', next);
    // Standing in for the missing newline, the text's size makes next one past the end, which also
    // ends the loop.
    if (newline == std::string::npos) newline = text.size();
    line.assign(text, next, newline - next);
    next = newline + 1;
    // Counted before blank and comment lines are skipped, so that messages give the line number an
    // editor shows.
    ++number;
    // A UTF-8 byte order mark would otherwise stick to the first number and make it unreadable.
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
    // The first kept row sets the width for the rest.
    if (!rows.empty() && row.size() != rows[0].size()) {
      *error = "line " + std::to_string(number) + ": " + std::to_string(row.size()) + " values, but the first row has " +
               std::to_string(rows[0].size());
      return false;
    }
    rows.push_back(std::move(row));
  }
  out->rows = rows.size();
  out->columns = rows.empty() ? 0 : rows[0].size();
  out->values.assign(out->rows * out->columns, 0.0);
  for (size_t r = 0; r < out->rows; ++r) {
    // Turns rows into column-major order: the lines "1,2,3" and "4,5,6" are stored as 1 4 2 5 3 6,
    // the 6 (r = 1, c = 2) at 2 * 2 + 1 = 5.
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

namespace {

// Exit statuses.
enum { kRunError = 1, kUsageError = 2 };

// The shell's convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
int SignalStatus(int signal) { return 128 + signal; }

// A stopped run: nothing of its results replaced anything.
int Stopped(int signal, std::ostream& err) {
  err << "tarnel: " << CliSignalName(signal) << " received; the results were not written\n";
  return SignalStatus(signal);
}

bool Exists(const char* path) {
  // With an error code the query does not throw on a file system error; a path that cannot be
  // examined counts as not existing.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// An argument holding '=' that is neither a setting nor an existing file.
int NotASetting(const char* argument, std::ostream& err) {
  err << "tarnel: \"" << argument << "\" is neither a setting nor an existing file: a setting is name=value, "
      << "the name made of letters, digits and underscores, as in population=30\n";
  return kUsageError;
}

// The record file, removed unless the run's record is written and moved into place.
struct RecordFile {
  OvReplacement file;
  ~RecordFile() { OvReplacementAbandon(&file, false); }
};

// The engine leaves the output file of a run that ended well under its temporary name, to be moved
// into place with the record; dropped (kept as .partial) unless that happened.
struct HeldOutputFile {
  explicit HeldOutputFile(const std::string& record_file) {
    ov_engine->output.hold_commit = true;
    if (!record_file.empty()) ov_engine->output.guarded.emplace_back(record_file, "the --record file");
  }
  ~HeldOutputFile() {
    if (OvHeldOutputFile() != nullptr) OvAbandonOutputFile();
    ov_engine->output.hold_commit = false;
    ov_engine->output.guarded.clear();
  }
};

// Progress lines go to err while the call lasts, and nowhere once this is gone.
struct ConsoleToStream {
  ConsoleToStream(std::ostream& err, bool quiet) {
    // err is captured by reference, so the writer must not outlive the stream; the destructor sees
    // to that by taking it out. With quiet a writer is still installed, and it drops the text.
    HostSetConsoleWriter([&err, quiet](const std::string& text) {
      if (!quiet) err << text << std::flush;
    });
  }
  ~ConsoleToStream() { HostSetConsoleWriter(nullptr); }
};

}  // namespace

namespace {

// What the helpers below give when the program goes on.
const int kGoOn = -1;

// The positional pointers are those of argv, not copies, so argv must stay unchanged while they
// are in use.
struct CliOptions {
  std::vector<const char*> positional;  // FITNESS, then the configuration and P1, P2, ...
  std::string record_file;
  bool quiet = false;
};

// The options and the positional arguments; kGoOn, or the exit status (after --help too).
int ParseCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, CliOptions* options) {
  // Set by a lone "--", after which everything is positional, even words starting with dashes.
  // Negative numbers need no such help: -5 has a single dash and is not taken for an option.
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options_done && std::strncmp(a, "--", 2) == 0) {
      if (std::strcmp(a, "--") == 0) {
        options_done = true;
      } else if (std::strcmp(a, "--help") == 0) {
        out << CLI_USAGE << std::flush;
        // The flush comes first so that a failed write of the help text shows in the status.
        return out ? 0 : kRunError;
      } else if (std::strcmp(a, "--quiet") == 0) {
        options->quiet = true;
      } else if (std::strcmp(a, "--record") == 0) {
        if (i + 1 >= argc) {
          err << "tarnel: --record needs a file name\n";
          return kUsageError;
        }
        options->record_file = argv[++i];
      } else if (std::strncmp(a, "--record=", 9) == 0) {
        options->record_file = a + 9;
      } else {
        err << "tarnel: unknown option " << a << "\n" << "Try tarnel --help\n";
        return kUsageError;
      }
    } else if (!options_done && std::strcmp(a, "-h") == 0) {
      out << CLI_USAGE << std::flush;
      return out ? 0 : kRunError;
    } else {
      options->positional.push_back(a);
    }
  }
  if (options->positional.empty()) {
    err << CLI_USAGE;
    return kUsageError;
  }
  return kGoOn;
}

// The first setting whose name is no parameter or whose value the parameter does not take, as a
// message; empty when there is none. Checked here so that it is a mistake on the command line.
std::string SettingsFault(const std::vector<std::pair<std::string, std::string>>& pairs) {
  HostRegisterTable();
  const bool after_defaults = !pairs.empty() && pairs[0].first == "defaults";
  for (size_t r = 0; r < pairs.size(); ++r) {
    // The word defaults stands for itself, not for a setting written as name=value.
    const std::string fault =
        GatewaySettingFault(static_cast<int>(r) + 1, pairs[r].first.c_str(), pairs[r].second.c_str(), after_defaults);
    if (fault.empty()) continue;
    const std::string text = r == 0 && after_defaults ? "defaults" : pairs[r].first + "=" + pairs[r].second;
    return "setting " + std::to_string(r + 1) + " (" + text + "): " + fault;
  }
  return std::string();
}

// The settings cell of name=value pairs, after the word defaults when it leads them; null, with the
// message in fault, when a setting is refused.
mxArray* SettingsCell(const std::vector<const char*>& positional, size_t* next, ArrayList& made, std::string* fault) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (std::strcmp(positional[*next], "defaults") == 0) {
    pairs.emplace_back("defaults", "");
    ++*next;
  }
  while (*next < positional.size() && CliIsSetting(positional[*next])) {
    std::string s = positional[(*next)++];
    size_t eq = s.find('=');
    pairs.emplace_back(s.substr(0, eq), s.substr(eq + 1));
  }
  *fault = SettingsFault(pairs);
  if (!fault->empty()) return nullptr;
  mxArray* cell = made.Keep(mxCreateCellMatrix(pairs.size(), 2));
  for (size_t r = 0; r < pairs.size(); ++r) {
    for (mwIndex c = 0; c < 2; ++c) {
      const mwIndex sub[2] = {r, c};
      mxSetCell(cell, mxCalcSingleSubscript(cell, 2, sub),
                mxCreateString(c == 0 ? pairs[r].first.c_str() : pairs[r].second.c_str()));
    }
  }
  return cell;
}

// The gateway's inputs from the positional arguments, kept in made; kGoOn, or the exit status.
int BuildInputs(const std::vector<const char*>& positional, ArrayList& made, std::vector<const mxArray*>* inputs,
                std::ostream& err) {
  const char* fitness = positional[0];
  if (std::strcmp(fitness, "singres") == 0) {
    inputs->push_back(made.Keep(mxCreateString(fitness)));
  } else if (std::strcmp(fitness, "[]") == 0) {
    inputs->push_back(made.Keep(mxCreateDoubleMatrix(0, 0, mxREAL)));
  } else {
    err << "tarnel: \"" << fitness
        << "\" would be a MATLAB fitness function, and running one needs MATLAB or Octave;\n"
        << "on the command line FITNESS is singres (the reservoir model) or [] (every fitness 0)\n";
    return kUsageError;
  }

  size_t next = 1;
  if (next < positional.size()) {
    const char* config = positional[next];
    // The word defaults starts from the settings of a freshly loaded module; settings may follow it
    // (a file as load=FILE), so that it cannot be mistaken for P1.
    if (std::strcmp(config, "defaults") == 0 || CliIsSetting(config)) {
      std::string fault;
      mxArray* cell = SettingsCell(positional, &next, made, &fault);
      if (cell == nullptr) {
        err << "tarnel: " << fault << "\n";
        return kUsageError;
      }
      inputs->push_back(cell);
    } else if (std::strchr(config, '=') != nullptr && !Exists(config)) {
      return NotASetting(config, err);
    } else {
      inputs->push_back(made.Keep(mxCreateString(positional[next++])));
    }
  }

  for (; next < positional.size(); ++next) {
    const char* p = positional[next];
    const size_t index = inputs->size() - 1;  // P1 is the third input
    double v;
    if (std::strcmp(p, "[]") == 0) {
      inputs->push_back(made.Keep(mxCreateDoubleMatrix(0, 0, mxREAL)));
    } else if (CliParseNumber(p, &v)) {
      inputs->push_back(made.Keep(mxCreateDoubleScalar(v)));
    } else if (std::strchr(p, '=') != nullptr && !Exists(p)) {
      if (!CliIsSetting(p)) return NotASetting(p, err);
      err << "tarnel: the setting \"" << p << "\" stands where P" << index
          << " belongs; settings go right after FITNESS, before P1 (with a configuration file, as load=FILE and "
          << "the settings after it)\n";
      return kUsageError;
    } else {
      CliMatrix m;
      std::string why;
      if (!CliReadMatrixFile(p, &m, &why)) {
        err << "tarnel: P" << index << " (" << p << "): " << why << "\n";
        return kUsageError;
      }
      inputs->push_back(made.Keep(MatrixArray(m)));
    }
  }
  return kGoOn;
}

// The record into its temporary file and the best chromosome to out; then the output file and the
// record into place together, unless a signal came first: the exit status.
int WriteOutputs(const mxArray* const outputs[2], const std::string& record_file, RecordFile& record,
                 std::ostream& out, std::ostream& err) {
  if (!record_file.empty()) {
    const mxArray* rows_array = outputs[1];
    const size_t rows = mxGetM(rows_array), columns = mxGetN(rows_array);
    const double* d = mxGetPr(rows_array);
    for (size_t r = 0; r < rows; ++r) {
      std::string line;
      for (size_t c = 0; c < columns; ++c) line += (c ? "," : "") + Format(d[c * rows + r]);
      line += "\n";
      if (std::fputs(line.c_str(), record.file.stream) == EOF && record.file.write_error == 0) {
        record.file.write_error = errno;
      }
    }
  }
  const char* const unchanged = "; the output file and the record were left as they were";
  std::string why;
  if (!record_file.empty() && !OvReplacementFinish(&record.file, &why)) {
    err << "tarnel: cannot write the record to " << record_file << " (" << why << ")" << unchanged << "\n";
    return kRunError;
  }
  OvReplacement* files[2];
  size_t count_files = 0;
  if (OvReplacement* output_file = OvHeldOutputFile()) files[count_files++] = output_file;
  if (!record_file.empty()) files[count_files++] = &record.file;

  // From here the best chromosome, the output file and the record are written as one.
  if (const int signal = CliBeginCommit()) {
    CliEndCommit();
    return Stopped(signal, err);
  }
  const mxArray* best = outputs[0];
  const double* b = mxGetPr(best);
  const size_t count = mxGetM(best) * mxGetN(best);
  errno = 0;
  for (size_t i = 0; i < count && out; ++i) out << Format(b[i]) << "\n";
  out.flush();
  if (!out) {
    const int error = errno;
    // A closed pipe shows as SIGPIPE as well as a failed write.
    const int signal = CliSignalReceived();
    CliEndCommit();
    if (signal != 0) return Stopped(signal, err);
    err << "tarnel: cannot write the best chromosome to standard output";
    if (error != 0) err << " (" << std::strerror(error) << ")";
    err << unchanged << "\n";
    return kRunError;
  }
  const bool committed = OvReplacementCommitAll(files, count_files, &why);
  const int late = CliSignalReceived();
  CliEndCommit();
  if (!committed) {
    err << "tarnel: cannot put the results in place (" << why << ")" << unchanged << "\n";
    return kRunError;
  }
  if (late != 0) {
    err << "tarnel: " << CliSignalName(late) << " arrived while the results were written; they were written in full\n";
  }
  return 0;
}

}  // namespace

int TarnelCliMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CliOptions options;
  int status = ParseCommandLine(argc, argv, out, err, &options);
  if (status != kGoOn) return status;

  ArrayList made;
  std::vector<const mxArray*> inputs;
  status = BuildInputs(options.positional, made, &inputs, err);
  if (status != kGoOn) return status;

  // Nothing is run once asked to stop; a closed standard output could not take the result.
  if (const int signal = CliSignalReceived()) {
    err << "tarnel: " << CliSignalName(signal) << " received before the run started; nothing was run\n";
    return SignalStatus(signal);
  }
  if (!out) {
    err << "tarnel: standard output is closed, so the best chromosome could not be written; nothing was run\n";
    return kRunError;
  }

  // Opened before the run, so that a long run does not end in a file that cannot be written.
  RecordFile record;
  HeldOutputFile held(options.record_file);
  const std::string& record_file = options.record_file;
  if (!record_file.empty() && !OvReplacementOpen(record_file.c_str(), &record.file)) {
    err << "tarnel: cannot write the record to " << record_file << " (" << std::strerror(errno) << ")\n";
    return kUsageError;
  }

  const int nlhs = record_file.empty() ? 1 : 2;
  mxArray* outputs[2] = {nullptr, nullptr};
  HostResult result;
  {
    // Progress lines as they come: an endless run must not pile them up.
    ConsoleToStream progress(err, options.quiet);
    CliMpiBeginRun(nlhs, inputs);
    result = HostCall(nlhs, outputs, static_cast<int>(inputs.size()), inputs.data());
  }
  for (mxArray* o : outputs) {
    if (o != nullptr) made.Keep(o);
  }
  if (!result.ok) err << "error: " << result.error << "\n";
  if (const int signal = CliSignalReceived()) {
    if (result.ok) return Stopped(signal, err);
    return SignalStatus(signal);
  }
  if (!result.ok) return kRunError;
  return WriteOutputs(outputs, record_file, record, out, err);
}
