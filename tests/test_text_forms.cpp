// Writing and reading chromosomes in the bit, integer and real text forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"
#include "support.h"

namespace {

// Collects warnings and written text through the support helpers. Tests build a Genes, which also
// selects the datatype, then write it with Written or fill it with OvReadChromosome, and compare
// text, gene values or bytes.
class TextForms : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.warning = ovtest::CaptureWarning;
    OvActions.write_text = ovtest::CaptureText;
    ovtest::Report().clear();
  }
  void TearDown() override {
    // Tests point the scale arrays at their own storage, which is not the engine's to free.
    ov_engine->representation.scale_factor = nullptr;
    ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
    OvRestoreDefaults();
  }

  // A chromosome of the given number of genes under the given datatype, every byte set to fill.
  struct Genes {
    // Owns the storage that c.bits points into, so a copied Genes would still point at the bytes
    // of the original.
    std::vector<unsigned char> bytes;
    OvChromosome c;
    // The datatype is set first because gene_size follows from it. It also stays in force
    // afterwards: the Genes built last decides how every earlier one is read and written.
    Genes(const char* datatype, int genes, unsigned char fill = 0) {
      OvSetParameter("datatype", datatype);
      bytes.assign(OvStringBytes(genes * ov_engine->representation.gene_size), fill);
      // The length counts bits, not genes or bytes.
      c.length = genes * ov_engine->representation.gene_size;
      c.bits = bytes.data();
    }
    int Integer(int i) { return OvActions.get_gene_integer(c.bits, i); }
    // Goes through the gene slot, which applies scaling; datatype_get_real gives the raw value
    // instead.
    double Real(int i) { return OvActions.get_gene_real(c.bits, i); }
  };

  static std::string Written(OvChromosome* c) {
    // Cleared first so that the result holds this chromosome's text alone.
    ovtest::Report().clear();
    OvActions.write_chromosome(c);
    return ovtest::Report();
  }
};

}  // namespace

TEST_F(TextForms, Writing) {
  {
    Genes g("bit", 10);
    // Bit 0 comes first in the text, so bits 0 and 9 appear as the two ends.
    OvBitSet(g.c.bits, 0);
    OvBitSet(g.c.bits, 9);
    EXPECT_EQ(Written(&g.c), "1000000001");
  }
  {
    Genes g("integer", 3);
    const int v[] = {-3, 0, 12};
    for (int i = 0; i < 3; ++i) OvActions.set_gene_integer(g.c.bits, i, v[i]);
    EXPECT_EQ(Written(&g.c), "-3 0 12 ");
  }
  {
    Genes g("native_double", 1);
    // Reals are written with six significant digits, so the rest of this value is dropped by
    // rounding.
    OvActions.set_gene_real(g.c.bits, 0, 0.1234567891);
    EXPECT_EQ(Written(&g.c), "0.123457 ");
  }
  {
    Genes g("real", 2);
    // Eight mantissa bits cut values toward zero: 0.1 becomes 204/2048, or 0.099609375, and -1e6
    // becomes -244 times 4096, or -999424.
    OvActions.set_gene_real(g.c.bits, 0, 0.1);
    OvActions.set_gene_real(g.c.bits, 1, -1e6);
    EXPECT_EQ(Written(&g.c), "0.0996094 -999424 ");
  }
  {
    Genes g("native_unsigned_int", 1, 0xFF);
    EXPECT_EQ(Written(&g.c), "-1 ");  // the integer form is signed
  }
  {
    // Set before the Genes is built, since the alphabet decides how many bits a symbol takes.
    OvSetParameter("alphabet_size", "3");
    Genes g("symbol", 5, 0xFF);  // every raw pattern 11, which reads as 0
    // A value outside the alphabet wraps round: 5 reads back as 2 with three symbols.
    OvActions.set_gene_integer(g.c.bits, 1, 5);
    OvActions.set_gene_integer(g.c.bits, 3, 1);
    EXPECT_EQ(Written(&g.c), "0 2 0 1 0 ");
  }
  {
    double factor[] = {2.0}, offset[] = {1.0};
    Genes g("native_double", 1);
    // Stores the raw value past the scaling. Writing then gives 2 times 2 plus 1, which is 5.
    OvActions.datatype_set_real(g.c.bits, 0, 2.0);
    ov_engine->representation.scale_factor = factor;
    ov_engine->representation.scale_offset = offset;
    ov_engine->representation.scale_count = 1;
    EXPECT_EQ(Written(&g.c), "5 ");
    // The arrays end with this block, so the engine must let go of them before the next one writes
    // a gene.
    ov_engine->representation.scale_factor = ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
  }
  {
    Genes g("integer", 2);
    OvActions.set_gene_integer(g.c.bits, 1, 7);
    ovtest::Report().clear();
    // Called directly because Written uses the slot, which does not add the closing newline.
    OvWriteChromosome(&g.c);
    EXPECT_EQ(ovtest::Report(), "0 7 \n");
  }
}

TEST_F(TextForms, ReadingIntegersFollowsTheCursorRules) {
  struct Case {
    const char* text;
    std::vector<int> values;
  };
  // After each value the cursor passes the rest of the number and then exactly one more character.
  // For "+5 6 7" the first read gives 5 but only the plus is passed, so 5 is read again and then
  // 6. In "1.5 2 3" the fraction counts as part of the number and is dropped.
  const Case cases[] = {
      {"-3 0 12 ", {-3, 0, 12}},
      {"5 7 9", {5, 7, 9}},
      {"1.5 2 3", {1, 2, 3}},
      {"2.7 -4.2 6", {2, -4, 6}},
      {"+5 6 7", {5, 5, 6}},   // the plus sign is not passed over
      {"5  6 7", {5, 6, 6}},   // the second blank is taken as the next value's start
      {"5,6;7", {5, 6, 7}},    // any one character separates
      {"x 1 2", {0, 1, 1}},    // no number gives 0, and the blank after x starts the next value
      {"99999999999 -99999999999 1", {INT32_MAX, INT32_MIN, 1}},  // beyond int: the nearest limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Genes g("native_int", 3);
    OvReadChromosome(&g.c, c.text);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Integer(i), c.values[i]) << i;
  }
}

TEST_F(TextForms, ReadingBitsAndReals) {
  {
    Genes g("bit", 10, 0xFF);
    OvReadChromosome(&g.c, "1000000001");
    EXPECT_EQ(Written(&g.c), "1000000001");
    // Only the character 0 clears a bit; the x sets one like a 1 would.
    OvReadChromosome(&g.c, "1x00000001");
    EXPECT_EQ(Written(&g.c), "1100000001");
    OvReadChromosome(&g.c, "0 0000000a");  // a blank and a letter set their bits
    EXPECT_EQ(Written(&g.c), "0100000001");
  }
  {
    Genes g("native_double", 3);
    OvReadChromosome(&g.c, "0.123457 -2.5e3  7");
    EXPECT_EQ(g.Real(0), 0.123457);
    EXPECT_EQ(g.Real(1), -2500.0);
    EXPECT_EQ(g.Real(2), 7.0);  // strtod skips the extra blank
  }
  {
    Genes g("real", 1);
    // The text is the rounded form of 0.099609375 and lies slightly above it. Cutting to eight
    // mantissa bits brings back the same code, so the bytes must match too.
    OvReadChromosome(&g.c, "0.0996094 ");
    Genes expected("real", 1);
    OvRealToBits(expected.c.bits, 0, 8, 8, 0.099609375);
    EXPECT_EQ(g.bytes, expected.bytes);
    EXPECT_EQ(g.Real(0), 0.099609375);
  }
  {
    double factor[] = {2.0}, offset[] = {1.0};
    ov_engine->representation.scale_factor = factor;
    ov_engine->representation.scale_offset = offset;
    ov_engine->representation.scale_count = 1;
    Genes g("native_float", 1);
    // Reading undoes the scaling: 5 minus 1, divided by 2, is stored as 2.
    OvReadChromosome(&g.c, "5 ");
    EXPECT_EQ(OvActions.datatype_get_real(g.c.bits, 0), 2.0);
    ov_engine->representation.scale_factor = ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
  }
}

TEST_F(TextForms, ShortTextLeavesTheRestAsItWas) {
  {
    // Starting from all ones makes the untouched bits visible: three characters change three bits,
    // and empty text changes none.
    Genes g("bit", 10, 0xFF);
    OvReadChromosome(&g.c, "010");
    EXPECT_EQ(Written(&g.c), "0101111111");
    OvReadChromosome(&g.c, "");
    EXPECT_EQ(Written(&g.c), "0101111111");
  }
  for (const char* datatype : {"integer", "native_double"}) {
    SCOPED_TRACE(datatype);
    Genes g(datatype, 4);
    // Distinct old values show which genes were left alone: after "1 2" the last two still hold 12
    // and 13.
    for (int i = 0; i < 4; ++i) OvActions.set_gene_integer(g.c.bits, i, 10 + i);
    OvReadChromosome(&g.c, "1 2");
    EXPECT_EQ(g.Integer(0), 1);
    EXPECT_EQ(g.Integer(1), 2);
    EXPECT_EQ(g.Integer(2), 12);
    EXPECT_EQ(g.Integer(3), 13);
    // The blank at the end does not count as the start of another value, so gene 1 keeps its 2.
    OvReadChromosome(&g.c, "-5 ");
    EXPECT_EQ(g.Integer(0), -5);
    EXPECT_EQ(g.Integer(1), 2);
  }
}

TEST_F(TextForms, WrittenTextReadsBack) {
  struct Case {
    const char* datatype;
    std::vector<double> values;
  };
  // The limits of the integer types are included, and the reals are ones that six significant
  // digits bring back to the same stored value.
  const Case cases[] = {
      {"integer", {-127, 0, 55, 127}},
      {"unsigned_integer", {0, 255, 128, 1}},
      {"native_short", {-32768, 32767, 0, -1}},
      {"native_float", {0.5, -1.25, 1000, 3e-5}},
      {"real", {0.099609375, -3, 1024, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datatype);
    Genes g(c.datatype, 4);
    for (int i = 0; i < 4; ++i) OvActions.set_gene_real(g.c.bits, i, c.values[i]);
    std::string text = Written(&g.c);
    // Filled with a pattern unlike the source, so that a gene the reader failed to set would show.
    Genes back(c.datatype, 4, 0x5A);
    OvReadChromosome(&back.c, text.c_str());
    EXPECT_EQ(Written(&back.c), text);
    // Compared with what the first chromosome holds, not with the table, so that only the trip
    // through text is judged and not the rounding done when storing.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.Real(i), g.Real(i)) << i;
  }
}
