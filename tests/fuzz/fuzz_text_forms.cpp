// Fuzz target: the chromosome text readers of every datatype on arbitrary text, under arbitrary
// gene sizes; for the exact forms, writing what was read and reading it back changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "representation/bits.h"
#include "representation/text_forms.h"


static const char* const kDatatypes[] = {
    "bit",        "integer",      "unsigned_integer",      "symbol",        "native_char",
    "native_unsigned_char", "native_short", "native_unsigned_short", "native_int", "native_unsigned_int",
    "real",       "native_float", "native_double",
};
constexpr int kDatatypeCount = sizeof kDatatypes / sizeof kDatatypes[0];

// The parameter that sizes each datatype's genes, if any.
static const char* SizeParameter(const std::string& datatype) {
  if (datatype == "integer" || datatype == "unsigned_integer") return "integer_size";
  if (datatype == "symbol") return "alphabet_size";
  if (datatype == "real") return "real_mantissa";
  return nullptr;
}

// Forms whose text holds every stored value exactly: not an unsigned gene of 32 bits, whose values
// above the int range do not pass through the integer form, nor the truncating real encoding, nor
// a scaled value.
static bool ExactForm(const std::string& datatype, bool scaled) {
  if (datatype == "native_unsigned_int" || datatype == "real") return false;
  if (datatype == "unsigned_integer" && ov_engine->representation.gene_size >= 32) return false;
  return !scaled;
}

static std::string Written(OvChromosome* c) {
  fuzz::Sink().clear();
  OvActions.write_chromosome(c);
  return fuzz::Sink();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  fuzz::InputEngine engine;
  const std::string datatype = kDatatypes[data[0] % kDatatypeCount];
  const int genes = 1 + data[1] % 64;
  const int gene_parameter = static_cast<int8_t>(data[2]);
  const bool scaled = (data[3] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

  OvChromosome c{0, nullptr};
  try {
    OvSetParameter("datatype", datatype.c_str());
    if (const char* name = SizeParameter(datatype)) OvSetParameter(name, std::to_string(gene_parameter).c_str());
    OvSetParameter("length", std::to_string(genes).c_str());
    if (scaled) {
      ov_engine->representation.scale_count = genes;
      ov_engine->representation.scale_factor = new double[genes];
      ov_engine->representation.scale_offset = new double[genes];
      for (int i = 0; i < genes; ++i) {
        ov_engine->representation.scale_factor[i] = 0.5 + i;
        ov_engine->representation.scale_offset[i] = -1.0 * i;
      }
    }
    c.length = OvActions.chromosome_size();
    if (c.length >= 1) {
      c.bits = OvAllocateString(c.length);
      OvReadChromosome(&c, text.c_str());
      std::string first = Written(&c);
      if (ExactForm(datatype, scaled)) {
        OvReadChromosome(&c, first.c_str());
        std::string second = Written(&c);
        if (second != first) {
          std::fprintf(stderr, "%s text changed on reading back: [%s] then [%s]\n", datatype.c_str(), first.c_str(),
                       second.c_str());
          std::abort();
        }
      }
    }
  } catch (const fuzz::ExpectedFatal&) {
  }
  OvChromosomeFree(&c);
  return 0;
}
