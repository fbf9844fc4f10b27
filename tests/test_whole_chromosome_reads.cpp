// Tests of reading a whole chromosome's raw real genes at once against the datatype's own slot, gene by gene.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "params/registry.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"

namespace {

class WholeChromosomeReads : public ::testing::Test {
 protected:
  void SetUp() override {
    OvSaveSettings(&settings_);
    saved_actions_ = OvActions;
    OvActions.warning = [](const char*) { return 0; };  // narrowed init ranges say so
  }
  void TearDown() override {
    OvRestoreSettings(settings_);
    OvActions = saved_actions_;
  }
  OvSavedSettings settings_;
  OvActionTable saved_actions_;
};

double OtherGene(unsigned char*, int gene) { return gene; }

TEST_F(WholeChromosomeReads, EveryGeneReadsAsTheSlotReadsIt) {
  struct Case {
    const char* datatype;
    const char* mantissa;
    const char* exponent;
    int want_kind;
  };
  // The default code, other widths (fields across bytes, the widest fields read at once, and
  // exponents past 25 bits, which take the gene-by-gene code), and the two native types.
  const Case cases[] = {
      {"real", "8", "8", OV_RAW_REAL_CODED},        {"real", "5", "3", OV_RAW_REAL_CODED},
      {"real", "24", "8", OV_RAW_REAL_CODED},       {"real", "32", "25", OV_RAW_REAL_CODED},
      {"real", "1", "1", OV_RAW_REAL_CODED},        {"real", "13", "29", OV_RAW_REAL_CODED},
      {"real", "32", "32", OV_RAW_REAL_CODED},      {"real", "8", "12", OV_RAW_REAL_CODED},
      {"native_float", "8", "8", OV_RAW_REAL_FLOAT}, {"native_double", "8", "8", OV_RAW_REAL_DOUBLE},
      {"integer", "8", "8", OV_RAW_REAL_OTHER},
  };
  uint64_t state = 7;
  for (const Case& c : cases) {
    OvSetParameter("real_mantissa", c.mantissa);
    OvSetParameter("real_exponent", c.exponent);
    OvSetParameter("datatype", c.datatype);
    const OvRawRealCode code = OvRawRealCodeInForce();
    SCOPED_TRACE(std::string(c.datatype) + " " + c.mantissa + "/" + c.exponent);
    EXPECT_EQ(code.kind, c.want_kind);
    if (code.kind == OV_RAW_REAL_OTHER) continue;
    for (int genes : {1, 2, 7, 64}) {
      // Exactly the genes' bytes, so that a read past them would show under the sanitizers.
      std::vector<unsigned char> bits(static_cast<size_t>(OvStringBytes(genes * OvGeneSize())));
      for (int round = 0; round < 20; ++round) {
        for (unsigned char& b : bits) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          b = static_cast<unsigned char>(state >> 56);
        }
        std::vector<double> all(static_cast<size_t>(genes), -1.0);
        OvReadRawReals(code, bits.data(), genes, all.data());
        for (int i = 0; i < genes; ++i) {
          const double one = OvActions.datatype_get_real(bits.data(), i);
          EXPECT_EQ(std::memcmp(&one, &all[static_cast<size_t>(i)], sizeof one), 0)
              << "gene " << i << " of " << genes << ": " << all[static_cast<size_t>(i)] << " against " << one;
        }
      }
    }
  }
  // A function of someone else's in the slot: only the slot knows what its genes mean.
  OvSetParameter("datatype", "real");
  OvActions.datatype_get_real = OtherGene;
  EXPECT_EQ(OvRawRealCodeInForce().kind, OV_RAW_REAL_OTHER);
}

}  // namespace
