// Reading input files: the search path, configuration lines, section headers, statistics and scale factors.
#include "params/config_input.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "params/parameters.h"
#include "params/pool_file.h"
#include "params/registry.h"
#include "report/channel.h"
#include "representation/datatypes.h"


// Opens path for reading, or gives null and adds why not to the reasons. A directory opens on
// some systems but has no lines to read; it is refused like a missing file.
static FILE* OvOpenReadable(const std::string& path, std::string* reasons) {
  FILE* stream = std::fopen(path.c_str(), "r");
  // Taken at once, because the status and close calls further down may change errno.
  int error = errno;
#if defined(_WIN32)
  // Here a directory does not open at all, and says only "Permission denied".
  if (stream != nullptr) return stream;
  struct _stat64 status;
  if (error == EACCES && _stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR) error = EISDIR;
#else
  if (stream != nullptr) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || !S_ISDIR(status.st_mode)) return stream;
    std::fclose(stream);
    stream = nullptr;
    error = EISDIR;
  }
#endif
  if (reasons != nullptr) {
    // The first reason stands without its path, since OvLoadInput names the file in its own
    // message. A failed search can read "No such file or directory; tried also /data/run.cfg: No
    // such file or directory".
    if (!reasons->empty()) *reasons += "; tried also " + path + ": ";
    *reasons += std::strerror(error);
  }
  return nullptr;
}

static FILE* OvOpenIn(const char* directory_variable, const char* name, std::string* reasons) {
  const char* directory = std::getenv(directory_variable);
  // An unset or empty variable is skipped with no reason added. Without the test for an empty one
  // the path would become "/" plus the name, a file in the root directory.
  if (directory == nullptr || directory[0] == '\0') return nullptr;
  std::string path = directory;
  path += "/";
  path += name;
  return OvOpenReadable(path, reasons);
}

// The caller owns the stream and must close it. After a success the reasons may still hold the
// failures of the places tried before.
FILE* OvOpenInputFile(const char* file_name, std::string* reasons) {
  if (reasons != nullptr) reasons->clear();
  if (file_name == nullptr) return nullptr;
  FILE* stream = OvOpenReadable(file_name, reasons);
  if (stream != nullptr) return stream;
  stream = OvOpenIn("OVELO_USERDIR", file_name, reasons);
  if (stream != nullptr) return stream;
  return OvOpenIn("OVELO_SYSDIR", file_name, reasons);
}

// A carriage return is not in the set; OvReadInputLine has already dropped one that stands before
// a line feed.
static bool OvIsConfigSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Gives 0 for a blank line, otherwise 1, with an empty value when the line has a name alone. The
// line "seed 5 x" gives seed and 5; what follows the value is ignored.
int OvSplitConfigLine(const char* line, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  const char* p = line;
  while (*p != '\0' && OvIsConfigSpace(*p)) ++p;
  if (*p == '\0') return 0;
  const char* start = p;
  while (*p != '\0' && !OvIsConfigSpace(*p)) ++p;
  name.assign(start, static_cast<size_t>(p - start));
  while (*p != '\0' && OvIsConfigSpace(*p)) ++p;
  // Quotes let a value hold blanks, as the list lines written by OvParameterSettingLine need:
  // lower_bounds "0 1 2" gives 0 1 2. A quote left open ends at the line feed.
  if (*p == '"') {
    start = ++p;
    while (*p != '\0' && *p != '"' && *p != '\n') ++p;
  } else {
    start = p;
    while (*p != '\0' && !OvIsConfigSpace(*p)) ++p;
  }
  value.assign(start, static_cast<size_t>(p - start));
  return 1;
}

void OvReadConfigurationLines(FILE* stream, std::string& buffer, OvConfigAction action) {
  std::string name;
  std::string value;
  while (OvReadInputLine(stream, buffer, OV_CONFIG_LINE_CHARS)) {
    // A true result from OvReadInputLine means at least one character. A # line that is no section
    // header is passed over as a comment.
    if (buffer[0] == '#') {
      if (OvIsSectionHeader(buffer)) return;
      continue;
    }
    // Both strings are reused for the next line, so the action must copy what it wants to keep.
    if (OvSplitConfigLine(buffer.c_str(), name, value)) action(name.c_str(), value.c_str());
  }
}

namespace {
// The file and line a setting comes from, for the warnings that reject it, while the line is
// applied (a fatal error included).
struct OvSettingPlaceScope {
  explicit OvSettingPlaceScope(const std::string& place) { ov_engine->registry.setting_place = place; }
  ~OvSettingPlaceScope() { ov_engine->registry.setting_place.clear(); }
  // A copy would clear the place when it died, while the line was still being applied.
  OvSettingPlaceScope(const OvSettingPlaceScope&) = delete;
  OvSettingPlaceScope& operator=(const OvSettingPlaceScope&) = delete;
};
}  // namespace

static void OvConfigurationLine(const char* name, const char* value) {
  const std::string place = "Configuration file " + ov_engine->input.file_name + " line " +
                            std::to_string(ov_engine->input.config_line_number);
  // From here until return, OvSettingPlace puts this place in front of the warnings about refused
  // options and switch words.
  OvSettingPlaceScope scope(place);
  if (!OvSetParameter(name, value)) {
    const std::string nearest = OvNearestParameterNames(name);
    OvWarningFormat("%s: unknown parameter %s; the nearest %s %s", place.c_str(), name,
                    nearest.find(',') == std::string::npos ? "name is" : "names are", nearest.c_str());
  }
}

// Takes the number at the start of the row: "12 0.5" stores 12, and 1e12 stores INT_MAX. The
// limits are tested before the cast, since casting a double outside the int range is undefined.
static void OvStoreResumeGeneration(const char* row) {
  double value = std::strtod(row, nullptr);
  // NaN fails both comparisons below and would reach the cast.
  if (std::isnan(value)) return;
  if (value >= static_cast<double>(INT_MAX)) {
    ov_engine->input.resume_generation = INT_MAX;
  } else if (value <= static_cast<double>(INT_MIN)) {
    ov_engine->input.resume_generation = INT_MIN;
  } else {
    ov_engine->input.resume_generation = static_cast<int>(value);
  }
}

// Expects one line that is set aside in first, a heading line, then rows up to a blank line or the
// next header. Generations are taken from the rows only when the heading starts with Gen.
void OvReadStatistics(std::string& buffer) {
  std::string first;
  if (!OvReadInputLine(ov_engine->input.input_stream, first, OV_CONFIG_LINE_CHARS) || OvIsSectionHeader(first)) {
    buffer = first;
    return;
  }
  std::string line;
  if (!OvReadInputLine(ov_engine->input.input_stream, line, OV_STATISTICS_LINE_CHARS) || OvIsSectionHeader(line)) {
    buffer = line;
    return;
  }
  bool has_generation = line.compare(0, 3, "Gen") == 0;
  while (OvReadInputLine(ov_engine->input.input_stream, line, OV_STATISTICS_LINE_CHARS)) {
    if (line[0] == '\0' || line[0] == '\n') break;
    // A table cut short by the next section: that header is handled, not taken for a row.
    if (OvIsSectionHeader(line)) {
      buffer = line;
      return;
    }
    // A later row overwrites an earlier one: rows starting with 10, 20 and 30 leave 30.
    if (has_generation) OvStoreResumeGeneration(line.c_str());
  }
  // The buffer still holds the Statistics header, which OvLoadInput would handle a second time;
  // first has been checked to be no header.
  buffer = first;
}

// After one line that is passed over, expects no_factors with a count, then that many lines of
// factor and offset. A count of 2 with lines "1.5 0" and "2 -1" gives factors 1.5 and 2, offsets 0
// and -1.
void OvReadScaleFactors(std::string& buffer) {
  std::string line;
  if (!OvReadInputLine(ov_engine->input.input_stream, line, OV_CONFIG_LINE_CHARS) || OvIsSectionHeader(line)) {
    buffer = line;
    OvActions.warning("ScaleFactors section missing first line; no_factors");
    return;
  }
  if (!OvReadInputLine(ov_engine->input.input_stream, line, OV_CONFIG_LINE_CHARS)) line.clear();
  std::vector<char> word(line.size() + 1, '\0');
  int count = 0;
  int fields = std::sscanf(line.c_str(), "%s %d", word.data(), &count);
  if (fields < 1 || std::strcmp(word.data(), "no_factors") != 0) {
    // A header met in place of the count goes back to OvLoadInput; otherwise the buffer is
    // emptied, as it still holds this section's own header.
    buffer = OvIsSectionHeader(line) ? line : std::string();
    OvActions.warning("ScaleFactors section missing first line; no_factors");
    return;
  }
  if (fields < 2 || count <= 0) {
    buffer.clear();
    OvActions.warning("ScaleFactors section: no_factors must be greater than zero");
    return;
  }
  // Read every line first, so that a section cut short leaves the factors in force untouched.
  std::vector<double> factors;
  std::vector<double> offsets;
  for (int i = 0; i < count; ++i) {
    if (!OvReadInputLine(ov_engine->input.input_stream, line, OV_CONFIG_LINE_CHARS)) {
      buffer.clear();
      OvWarningFormat("ScaleFactors section ends after %d of %d factor lines; scale factors unchanged", i, count);
      return;
    }
    double factor = 0.0;
    double offset = 0.0;
    if (std::sscanf(line.c_str(), "%lf %lf", &factor, &offset) != 2) {
      buffer = OvIsSectionHeader(line) ? line : std::string();
      OvWarningFormat("ScaleFactors section line %d of %d cannot be read; scale factors unchanged", i + 1, count);
      return;
    }
    factors.push_back(factor);
    offsets.push_back(offset);
  }
  // held frees the first array if the second allocation ends in an error that unwinds; it lets go
  // once both exist.
  std::unique_ptr<double[]> held(OvNewArray<double>(static_cast<size_t>(count), "Malloc failure in OvReadScaleFactors"));
  double* new_offsets = OvNewArray<double>(static_cast<size_t>(count), "Malloc failure in OvReadScaleFactors");
  double* new_factors = held.release();
  for (int i = 0; i < count; ++i) {
    new_factors[i] = factors[static_cast<size_t>(i)];
    new_offsets[i] = offsets[static_cast<size_t>(i)];
  }
  // The old arrays go only after the new ones are filled, and the count changes with them, so
  // scale_count keeps matching the length of both.
  delete[] ov_engine->representation.scale_factor;
  delete[] ov_engine->representation.scale_offset;
  ov_engine->representation.scale_factor = new_factors;
  ov_engine->representation.scale_offset = new_offsets;
  ov_engine->representation.scale_count = count;
  buffer.clear();
}


namespace {
// Closes the input file however reading ends, a fatal error that unwinds the stack included.
struct OvInputFileCloser {
  ~OvInputFileCloser() {
    if (ov_engine->input.input_stream != nullptr) std::fclose(ov_engine->input.input_stream);
    ov_engine->input.input_stream = nullptr;
  }
};
}  // namespace

// Settings before the first header are applied first, then sections are handled in file order. A
// section reader leaves in buffer the next header or text that is none; in the second case the
// outer loop skips lines up to a header.
int OvLoadInput(const char* file_name) {
  if (file_name == nullptr) return 0;
  std::string reasons;
  FILE* stream = OvOpenInputFile(file_name, &reasons);
  // A run on the defaults instead of the settings asked for would not be the run the user wanted.
  if (stream == nullptr) OvFatalFormat("Failed to open input file %s: %s", file_name, reasons.c_str());
  OvInputFileCloser closer;
  ov_engine->input.input_stream = stream;
  ov_engine->input.config_line_number = 0;
  ov_engine->input.file_name = file_name;
  std::string buffer;
  OvReadConfigurationLines(ov_engine->input.input_stream, buffer, OvConfigurationLine);
  bool statistics_read = false;
  int pool_loaded = 0;
  std::string word;
  for (;;) {
    int kind;
    while ((kind = OvParseSectionHeader(buffer.c_str(), nullptr, nullptr, &word)) != OV_SECTION_NONE) {
      switch (kind) {
        case OV_SECTION_CONFIGURATION:
          OvReadConfigurationLines(ov_engine->input.input_stream, buffer, OvConfigurationLine);
          break;
        case OV_SECTION_STATISTICS:
          OvReadStatistics(buffer);
          statistics_read = true;
          break;
        case OV_SECTION_POOL:
          pool_loaded = OvReadPool(ov_engine->input.input_stream, buffer);
          break;
        case OV_SECTION_SCALEFACTORS:
          OvReadScaleFactors(buffer);
          break;
        case OV_SECTION_LAYOUT:
        case OV_SECTION_CONFIGURATION_LAYOUT:
        case OV_SECTION_OUTPUT:
          // Without this the same header would be parsed again without end. The section's lines
          // are then passed over by the outer loop.
          buffer.clear();
          break;
        default:
          OvWarningFormat("Unrecognised section type <%s> found in input file", word.c_str());
          buffer.clear();
          break;
      }
    }
    if (!OvReadInputLine(ov_engine->input.input_stream, buffer, OV_CONFIG_LINE_CHARS)) break;
  }
  // Reading stops at an error as at the end: a file cut short by one must not run as if whole.
  if (std::ferror(ov_engine->input.input_stream)) {
    const int error = errno;
    OvFatalFormat("Failed to read input file %s: %s", file_name, error != 0 ? std::strerror(error) : "read error");
  }
  // Tested after the whole file, so the two sections may come in either order. The counter is
  // taken over only together with a pool, and then replaces a first_generation set by a
  // configuration line.
  if (statistics_read && pool_loaded == 1) OvParams.first_generation = ov_engine->input.resume_generation;
  return 0;
}
