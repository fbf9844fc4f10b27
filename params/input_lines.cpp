// Reading input files line by line, and recognising section headers.
#include "params/input_lines.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "engine/engine.h"

// Cuts input streams into counted lines and decides which lines open a section. Callers loop on
// OvReadInputLine until it gives false and test what they got with OvIsSectionHeader, which rests
// on OvParseSectionHeader. An engine must be in force, because the line count lives in its input
// part and runs on until a caller such as OvLoadInput sets it back to 0.
bool OvReadInputLine(FILE* stream, std::string& line, size_t max_chars) {
  line.clear();
  if (stream == nullptr) return false;
  int c = 0;
  // The length is tested before getc, so a full piece leaves the next character in the stream.
  while ((max_chars == 0 || line.size() < max_chars) && (c = std::getc(stream)) != EOF) {
    if (c == '\r') {
      int next = std::getc(stream);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, stream);
      }
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A blank line still holds its line feed, so empty text means the end of the file or a read
  // error.
  if (line.empty()) return false;
  ++ov_engine->input.config_line_number;
  return true;
}

static int OvClassifySection(const std::string& word) {
  if (word == "configuration") return OV_SECTION_CONFIGURATION;
  if (word == "statistics") return OV_SECTION_STATISTICS;
  if (word == "pool") return OV_SECTION_POOL;
  if (word == "layout" || word == "screen") return OV_SECTION_LAYOUT;
  if (word == "configuration_layout") return OV_SECTION_CONFIGURATION_LAYOUT;
  if (word == "output" || word == "output.") return OV_SECTION_OUTPUT;
  if (word == "scalefactors") return OV_SECTION_SCALEFACTORS;
  return OV_SECTION_UNKNOWN;
}

int OvParseSectionHeader(const char* line, int* major, int* minor, std::string* type_word) {
  static const char prefix[] = "# Ovelo v";
  int version_major = 0;
  int version_minor = 0;
  std::string word;
  int kind = OV_SECTION_NONE;
  if (line != nullptr && std::strncmp(line, prefix, sizeof prefix - 1) == 0) {
    const char* rest = line + (sizeof prefix - 1);
    // The word can be no longer than the line, so this buffer always has room.
    std::vector<char> scanned(std::strlen(rest) + 1, '\0');
    // "# Ovelo v1.2 Pool" gives 1, 2 and Pool; the word is lowered before the lookup, so its case
    // does not matter.
    int fields = std::sscanf(rest, "%d.%d %s", &version_major, &version_minor, scanned.data());
    if (fields == 3) {
      for (char* c = scanned.data(); *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      word = scanned.data();
      kind = OvClassifySection(word);
    } else {
      // A header whose version or type word cannot be read is an unrecognised section.
      kind = OV_SECTION_UNKNOWN;
    }
  }
  if (major != nullptr) *major = version_major;
  if (minor != nullptr) *minor = version_minor;
  if (type_word != nullptr) *type_word = word;
  return kind;
}

bool OvIsSectionHeader(const std::string& line) {
  return OvParseSectionHeader(line.c_str(), nullptr, nullptr, nullptr) != OV_SECTION_NONE;
}
