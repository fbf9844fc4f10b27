// Fuzz target: an input file of arbitrary bytes read by load_input, then listed as a run lists it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "report/listings.h"

static std::string input_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("OVELO_USERDIR");
  unsetenv("OVELO_SYSDIR");
  input_path = fuzz::ScratchFolder() + "/input.ovl";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(input_path, data, size);
  fuzz::InputEngine engine;
  try {
    OvActions.load_input(input_path.c_str());
    // Whatever the file set or loaded must list cleanly too.
    OvActions.report_configuration();
    if (ov_engine->representation.scale_factor != nullptr) OvWriteScaleFactors();
    if (ov_engine->pool.current_pool != nullptr) {
      OvWritePool();
      OvWritePoolRanked();
    }
  } catch (const fuzz::ExpectedFatal&) {
  }
  return 0;
}
