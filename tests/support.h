// Small helpers shared by the tests: capturing warnings and report text.
#pragma once

#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "representation/genes.h"

namespace ovtest {

// Scale factors of the test's own in the engine in force for the life of the scope; the engine's
// own come back after, whatever the test did.
struct ScaleFactors {
  ScaleFactors(std::vector<double> factors, std::vector<double> offsets) : saved(ov_engine->representation) {
    OvRepresentationState& r = ov_engine->representation;
    OvRepresentationState mine = r;
    delete[] mine.scale_factor;
    delete[] mine.scale_offset;
    mine.scale_count = static_cast<int>(factors.size());
    mine.scale_factor = new double[factors.size()];
    mine.scale_offset = new double[factors.size()];
    for (size_t i = 0; i < factors.size(); ++i) {
      mine.scale_factor[i] = factors[i];
      mine.scale_offset[i] = i < offsets.size() ? offsets[i] : 0.0;
    }
    r = mine;
  }
  ~ScaleFactors() { ov_engine->representation = saved; }
  ScaleFactors(const ScaleFactors&) = delete;
  ScaleFactors& operator=(const ScaleFactors&) = delete;
  OvRepresentationState saved;
};

// A positive fitness, largest where every gene (read through the scale factors) is 3.
inline int NearThree(OvChromosome* c, double* fitness) {
  double sum = 0.0;
  for (int g = 0; g < OvGeneCount(c); ++g) {
    double d = OvActions.get_gene_real(c->bits, g) - 3.0;
    sum += d * d;
  }
  *fitness = 1000.0 / (1.0 + sum);
  return 0;
}

inline std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

inline int CaptureWarning(const char* text) {
  Warnings().push_back(text);
  return 0;
}

inline std::string& Report() {
  static std::string report;
  return report;
}

inline int CaptureText(const char* text) {
  Report() += text;
  return 0;
}

// Installs the capturing warning slot for the life of the object.
struct WarningCapture {
  OvTextFn saved;
  WarningCapture() : saved(OvActions.warning) {
    Warnings().clear();
    OvActions.warning = CaptureWarning;
  }
  ~WarningCapture() { OvActions.warning = saved; }
};

}  // namespace ovtest

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "scratch.h"

namespace ovtest {

// The pool exactly, a line per member: index, fitness and normalised fitness to the last bit, and
// the chromosome's bytes in hex (what the listing rounds or leaves out).
inline std::string ExactPool() {
  std::string out;
  char part[64];
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    const OvAugmentedChromosome& m = ov_engine->pool.current_pool->members[i];
    std::snprintf(part, sizeof part, "%d %.17g %.17g ", i, m.fitness, m.normalised_fitness);
    out += part;
    for (int b = 0; b < OvStringBytes(m.chromosome->length); ++b) {
      std::snprintf(part, sizeof part, "%02x", m.chromosome->bits[b]);
      out += part;
    }
    out += "\n";
  }
  return out;
}

// A fixture for tests that run the engine on files: it captures warnings and report text, gives
// a scratch folder, and puts the engine back as loaded afterwards.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Warnings().clear();
    Report().clear();
    OvActions.warning = CaptureWarning;
    OvActions.write_text = CaptureText;
    char pattern[] = "/tmp/ovelo_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvCloseOutputFile();
    OvRestoreDefaults();
    Report().clear();
    std::filesystem::remove_all(dir_);
  }
  std::string File(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
};

}  // namespace ovtest
