// Reading a saved pool back from the Pool section of an input file.
#include "params/pool_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/actions.h"
#include "engine/allocation.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/run_memory.h"
#include "params/input_lines.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "report/channel.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"

static const char kPoolMemoryFailure[] = "malloc failure in OvReadPool";

// Reads one line of the section; a section header met here ends the section early and is kept in
// buffer so that load_input handles it.
static bool OvReadPoolLine(FILE* stream, std::string& line, std::string& buffer, size_t max_chars) {
  bool read = false;
  OvGrowOrFatal(kPoolMemoryFailure, [&] { read = OvReadInputLine(stream, line, max_chars); });
  if (!read) {
    buffer.clear();
    return false;
  }
  if (OvIsSectionHeader(line)) {
    buffer = line;
    return false;
  }
  return true;
}

// The most that size member lines read from the rest of stream can take, held one string
// each: every line takes at least one character of the file.
static double OvPoolLineBytes(FILE* stream, int size) {
#if defined(_WIN32)
  // long is 32 bits here; the 64-bit forms see past 2 GB.
  struct _stat64 status;
  const long long at = _ftelli64(stream);
  if (at < 0 || _fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return 0.0;
#else
  struct stat status;
  long at = std::ftell(stream);
  if (at < 0 || fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return 0.0;
#endif
  double rest = static_cast<double>(status.st_size) - static_cast<double>(at);
  if (rest < 0.0) rest = 0.0;
  const double lines = rest < size ? rest : size;
  // A string's own record, and its text in a block of its own past the small-string room.
  return lines * (sizeof(std::string) + 32.0) + rest;
}

// No member line starts with "#" and lacks the bracketed fitness; the separator does.
static bool OvIsSeparatorLine(const std::string& line) {
  return !line.empty() && line[0] == '#' && line.find('[') == std::string::npos;
}

static const char* OvSkipChars(const char* p, int count) {
  while (count-- > 0 && *p != '\0') ++p;
  return p;
}

// The chromosome's text: after the first "[", the two numbers and the two characters ("]" and a
// tab) that follow them; at the end of a line without "[".
static const char* OvMemberText(const char* line, double* fitness, double* normalised) {
  const char* p = std::strchr(line, '[');
  if (p == nullptr) {
    *fitness = *normalised = 0.0;
    return line + std::strlen(line);
  }
  char* end = nullptr;
  *fitness = std::strtod(p + 1, &end);
  p = OvSkipChars(end, 1);
  *normalised = std::strtod(p, &end);
  return OvSkipChars(end, 2);
}

// A member line is taken only as the whole text form of a chromosome of the pool's Length: the
// readers would fill a short one from the pool just made, cut a long one and take any character
// for a bit.
static bool OvCheckMemberLine(const std::string& line, int member, int size, int length, int bits) {
  double fitness = 0.0;
  double normalised = 0.0;
  const char* text = OvMemberText(line.c_str(), &fitness, &normalised);
  size_t chars = static_cast<size_t>(line.c_str() + line.size() - text);
  if (chars > 0 && text[chars - 1] == '\n') --chars;
  std::string fault;
  if (OvIsChromosomeText(text, chars, length, bits, fault)) return true;
  OvWarningFormat("Pool section line %d (member %d of %d) is not a chromosome of Length %d: %s; pool not loaded",
                  ov_engine->input.config_line_number, member + 1, size, length, fault.c_str());
  return false;
}

static void OvParseMemberLine(OvAugmentedChromosome* member, std::string& line) {
  // Padding past the terminator keeps a text reader that counts characters or genes, rather than
  // stopping at the end of the text, inside the buffer.
  line.append(static_cast<size_t>(member->chromosome->length) + 2, '\0');
  OvReadChromosome(member->chromosome, OvMemberText(line.c_str(), &member->fitness, &member->normalised_fitness));
}

int OvReadPool(FILE* stream, std::string& buffer) {
  // From here on the buffer is empty, or holds a header that cut the section short, for load_input.
  buffer.clear();
  std::string line;
  if (!OvReadPoolLine(stream, line, buffer, OV_CONFIG_LINE_CHARS)) {
    OvActions.warning("Pool section ends before its head line; pool not loaded");
    return 0;
  }
  if (!OvReadPoolLine(stream, line, buffer, OV_CONFIG_LINE_CHARS)) {
    OvActions.warning("Pool section ends before its head line; pool not loaded");
    return 0;
  }
  int size = 0;
  int length = 0;
  std::vector<char> word(line.size() + 1, '\0');
  if (std::sscanf(line.c_str(), "# Size %d\tLength %d\tType %s", &size, &length, word.data()) != 3) {
    OvActions.warning("Pool section head line cannot be read; pool not loaded");
    return 0;
  }
  if (size <= 0) {
    OvWarningFormat("Pool section gives Size %d; pool not loaded", size);
    return 0;
  }
  bool bit_datatype = std::strcmp(OvNameChoiceCurrent(&OvParams.datatype), "bit") == 0;
  bool bitwise_pool = std::strcmp(word.data(), "bitwise") == 0;
  if (bit_datatype && !bitwise_pool) {
    OvActions.warning("Couldn't load non-bitwise pool with bit datatype set");
    return 0;
  }
  if (!bit_datatype && bitwise_pool) {
    OvActions.warning("Couldn't load bitwise pool without bit datatype set");
    return 0;
  }
  if (static_cast<long long>(OvActions.chromosome_size()) != static_cast<long long>(ov_engine->representation.gene_size) * length) {
    OvActions.warning("Chromosomes in file are the wrong length for current Ovelo settings");
    return 0;
  }
  if (!OvReadPoolLine(stream, line, buffer, OV_CONFIG_LINE_CHARS)) {
    OvWarningFormat("Pool section ended after %d of %d members; pool not loaded", 0, size);
    return 0;
  }
  OvParams.population = size;
  if (OvActions.pool_size() != size) {
    OvActions.warning("Number of chromosomes read from file not compatible with internally calculated pool size");
    return 0;
  }
  // Every member line is read before the pool in use is given up, so a section cut short leaves
  // it as it was. The lines have no fixed capacity: whatever the writer produced is accepted.
  // The lines are held until the pool is made (whose own need pool_init checks). They can be no
  // more than the rest of the file, but that may be more than this process can hold.
  const double line_bytes = OvPoolLineBytes(stream, size);
  const OvMemoryRoom room = OvProcessMemoryRoom();
  if (line_bytes > room.bytes) {
    OvFatalFormat("Not enough memory to read the pool section: its %d member lines need up to %.0f bytes, but "
                  "only %.0f bytes can be had (%s)",
                  size, line_bytes, room.bytes, room.source);
  }
  const int bits = OvActions.chromosome_size();
  std::vector<std::string> lines;
  for (int i = 0; i < size; ++i) {
    // The closing separator met early: the head line promised more members than there are.
    if (!OvReadPoolLine(stream, line, buffer, 0) || OvIsSeparatorLine(line)) {
      OvWarningFormat("Pool section ended after %d of %d members; pool not loaded", i, size);
      return 0;
    }
    if (!OvCheckMemberLine(line, i, size, length, bits)) return 0;
    OvGrowOrFatal(kPoolMemoryFailure, [&] { lines.push_back(line); });
  }
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvActions.pool_init();
  OvPool* pool = ov_engine->pool.current_pool;
  // A host's own pool_init may build something else; never index past what it built.
  if (pool == nullptr || pool->size <= 0) {
    buffer.clear();
    return 0;
  }
  if (pool->size < size) size = pool->size;
  for (int i = 0; i < size; ++i) OvParseMemberLine(&pool->members[i], lines[static_cast<size_t>(i)]);
  pool->best = &pool->members[0];
  pool->worst = &pool->members[0];
  for (int i = 1; i < size; ++i) {
    if (OvBetter(&pool->members[i], pool->best)) pool->best = &pool->members[i];
    if (OvBetter(pool->worst, &pool->members[i])) pool->worst = &pool->members[i];
  }
  for (int i = 0; i < size; ++i) pool->members[i].fresh = 1;
  OvActions.sort_pool();
  buffer.clear();
  return 1;
}
