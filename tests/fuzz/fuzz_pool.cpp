// Fuzz target: a pool section read under a datatype, length and rank flag taken from the first
// bytes; a loaded pool of an exact text form must list, read back and list again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "report/listings.h"

static std::string input_path;

static const char* const kDatatypes[] = {
    "bit",        "integer",      "unsigned_integer",      "symbol",        "native_char",
    "native_unsigned_char", "native_short", "native_unsigned_short", "native_int", "native_unsigned_int",
    "real",       "native_float", "native_double",
};
constexpr int kDatatypeCount = sizeof kDatatypes / sizeof kDatatypes[0];

// Forms whose text holds every stored value exactly (an unsigned int above the int range does
// not pass through the integer form, and the real encoding truncates). integer_size keeps its
// default here, so unsigned_integer genes fit an int.
static bool ExactForm(const std::string& datatype) { return datatype != "native_unsigned_int" && datatype != "real"; }

static void Load(const std::string& text) {
  fuzz::WriteFile(input_path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  OvActions.load_input(input_path.c_str());
}

// The plain listing of the pool in use, as the output file would hold it.
static std::string Listing() {
  fuzz::Sink().clear();
  OvWritePool();
  return fuzz::Sink();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("OVELO_USERDIR");
  unsetenv("OVELO_SYSDIR");
  input_path = fuzz::ScratchFolder() + "/pool.ovl";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  fuzz::InputEngine engine;
  const std::string datatype = kDatatypes[data[0] % kDatatypeCount];
  const int genes = 1 + data[1] % 48;
  const int flags = data[2];
  try {
    OvSetParameter("datatype", datatype.c_str());
    OvSetParameter("length", std::to_string(genes).c_str());
    ov_engine->flags.pool_ranked = flags & 1;
    const int gene_size = ov_engine->representation.gene_size;
    Load("# Ovelo v1.0 Pool\n" + std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    if (ov_engine->pool.current_pool != nullptr) {
      OvWritePoolRanked();
      // A configuration section after the pool may change the datatype or its gene size; the
      // listing then describes the pool under the new settings, and need not read back the same.
      const bool settings_kept = std::string(OvNameChoiceCurrent(&OvParams.datatype)) == datatype &&
                                 ov_engine->representation.gene_size == gene_size &&
                                 ov_engine->pool.current_pool->members[0].chromosome->length == OvActions.chromosome_size();
      if (ExactForm(datatype) && settings_kept) {
        std::string first = Listing();
        size_t head = first.find("# Pool \n");
        if (head == std::string::npos) std::abort();
        Load("# Ovelo v1.0 Pool\n" + first.substr(head + 8));
        if (ov_engine->pool.current_pool == nullptr) std::abort();
        std::string second = Listing();
        if (second != first) {
          std::fprintf(stderr, "Listing changed on reading back:\n%s\n---\n%s\n", first.c_str(), second.c_str());
          std::abort();
        }
      }
    }
  } catch (const fuzz::ExpectedFatal&) {
  }
  return 0;
}
