// The datatype action's wiring, gene sizes and init ranges, typed and scaled gene access, distances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"
#include "support.h"

namespace {

// Exercises the engine's datatype setting through the shared globals ov_engine, OvParams and
// OvActions. A test picks a datatype with OvSetParameter, then checks the gene size, init range,
// warnings and function slots that follow, or writes genes into a zeroed buffer and reads them
// back. SetUp routes warnings into a shared list and empties it, and TearDown detaches the scale
// arrays before the defaults are restored. Loops that do not call Reset carry settings from one
// case into the next. A Genes buffer takes its size from the datatype in force, so the datatype
// has to be set first.
class Datatypes : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.warning = ovtest::CaptureWarning;
    ovtest::Warnings().clear();
  }
  void TearDown() override {
    // Tests point the scale arrays at their own storage, which is not the engine's to free.
    ov_engine->representation.scale_factor = nullptr;
    ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
    OvRestoreDefaults();
  }

  // A zeroed chromosome of the given number of genes at the current gene size.
  struct Genes {
    // This vector owns the storage and c.bits points into it, so a copied Genes would hold a
    // chromosome that still points at the source's buffer.
    std::vector<unsigned char> bytes;
    OvChromosome c;
    // The gene size is read once, here. A datatype change afterwards leaves the length and buffer
    // at the old layout. Eight bytes beyond the rounded-up string size are zeroed as well.
    explicit Genes(int genes) : bytes(OvStringBytes(genes * ov_engine->representation.gene_size) + 8, 0) {
      c.length = genes * ov_engine->representation.gene_size;
      c.bits = bytes.data();
    }
    unsigned char* bits() { return bytes.data(); }
  };

  // Back to the defaults, still capturing warnings.
  void Reset() {
    // TearDown runs first because it restores the defaults; SetUp then puts the capture hook back
    // and empties the list, so warnings from before the reset are not counted against the next
    // case.
    TearDown();
    SetUp();
  }

  static void Set(const char* name, const char* value) { OvSetParameter(name, value); }
};

}  // namespace

TEST_F(Datatypes, DefaultIsOneBitPerGene) {
  EXPECT_EQ(ov_engine->representation.gene_size, 1);
  EXPECT_EQ(OvActions.gene_size(), 1);
  // Ten genes by default at one bit each, which is also where the factor 10 in the wiring test's
  // chromosome size comes from.
  EXPECT_EQ(OvActions.chromosome_size(), 10);
  EXPECT_STREQ(OvDatatypeFamily(), "bitwise");
}

// Walks through the datatypes without resetting between them, so a slot that one datatype installs
// and the next fails to replace shows up as a mismatch in the later row.
TEST_F(Datatypes, WiringOfEveryDatatype) {
  struct Row {
    const char* name;
    int gene_size;
    const char* family;
    const char* mutation;
    OvChromosomeFn writer;
    OvReadFn reader;
    OvGeneFn init_uniform;
    OvGeneFn mutate_step;
  };
  // "bit" has to stay the last row, because the checks after the loop compare the slots it leaves
  // behind with the engine's defaults.
  const Row rows[] = {
      {"integer", 8, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger, OvMutateStepInteger},
      {"unsigned_integer", 8, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"real", 16, "real", "uniform", OvWriteReals, OvReadReals, OvInitUniformReal, OvMutateStepReal},
      {"symbol", 2, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitSymbol, OvMutateReinit},
      {"native_char", 8, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_unsigned_char", 8, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_short", 16, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_unsigned_short", 16, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_int", 32, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_unsigned_int", 32, "integer", "uniform", OvWriteIntegers, OvReadIntegers, OvInitUniformInteger,
       OvMutateStepInteger},
      {"native_float", 32, "real", "uniform", OvWriteReals, OvReadReals, OvInitUniformReal, OvMutateStepReal},
      {"native_double", 64, "real", "uniform", OvWriteReals, OvReadReals, OvInitUniformReal, OvMutateStepReal},
      {"bit", 1, "bitwise", "invert", OvWriteBits, OvReadBits, OvInitUniformBit, OvMutateInvert},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Zero bounds drop the range the previous row left. Otherwise the -127 minimum from "integer"
    // would be out of range for "unsigned_integer" and raise a warning, which fails the test after
    // the loop.
    Set("init_minimum", "0");
    Set("init_maximum", "0");
    // A value other than "uniform" is set on purpose, so the later checks prove that changing the
    // datatype puts init and its operator back to uniform.
    Set("init", "gaussian");
    Set("datatype", r.name);
    EXPECT_STREQ(OvParameterValueText("datatype"), r.name);
    EXPECT_EQ(ov_engine->representation.gene_size, r.gene_size);
    EXPECT_EQ(OvActions.gene_size(), r.gene_size);
    EXPECT_EQ(OvActions.datatype_gene_size(), r.gene_size);
    EXPECT_EQ(OvActions.chromosome_size(), 10 * r.gene_size);
    EXPECT_STREQ(OvDatatypeFamily(), r.family);
    EXPECT_STREQ(OvParameterValueText("mutation"), r.mutation);
    EXPECT_STREQ(OvParameterValueText("init"), "uniform");
    EXPECT_EQ(OvActions.init_op, OvDefaultActions.init_op);
    EXPECT_EQ(OvActions.datatype_write_chromosome, r.writer);
    EXPECT_EQ(OvActions.datatype_read_chromosome, r.reader);
    EXPECT_EQ(OvActions.datatype_init_uniform, r.init_uniform);
    EXPECT_EQ(OvActions.datatype_mutate_step, r.mutate_step);
    // Reading gene 1 back through the installed accessors checks they belong to this layout.
    Genes g(3);
    // The value 1 fits even the one-bit gene, so the same check serves the whole table. The zero
    // neighbours show that the write stayed inside gene 1.
    OvActions.set_gene_integer(g.bits(), 1, 1);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), 1);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), 0);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 2), 0);
  }
  for (const std::string& w : ovtest::Warnings()) ADD_FAILURE() << "warning: " << w;
  // Back at "bit", the slots equal the defaults the engine starts with.
  EXPECT_EQ(OvActions.datatype_get_real, OvDefaultActions.datatype_get_real);
  EXPECT_EQ(OvActions.datatype_set_integer, OvDefaultActions.datatype_set_integer);
  EXPECT_EQ(OvActions.distance, OvDefaultActions.distance);
  EXPECT_EQ(OvActions.datatype_mutate_gaussian, OvDefaultActions.datatype_mutate_gaussian);
}

// Choosing a datatype fills in its full init range when none is set, and a later width change
// resizes the gene without stretching that range. This is why the same two settings give different
// bounds in different orders.
TEST_F(Datatypes, IntegerRangesDependOnTheOrderOfSettings) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> settings;
    int gene_size;
    double lo, hi;
  };
  // An integer of n bits spans plus or minus 2^(n-1) - 1, so 8 bits give -127 to 127, while native
  // types also reach the extra negative value, as in -32768. With integer_size 16 set first the
  // range is 32767 wide each way; set second, the range stays at 127. A real gene adds its two
  // widths, 10 + 8 = 18 bits. A symbol gene takes the bits needed to write the alphabet size
  // itself, so 4 (binary 100) needs 3 bits and 8 needs 4.
  const Case cases[] = {
      {{{"datatype", "integer"}}, 8, -127, 127},
      {{{"datatype", "integer"}, {"integer_size", "16"}}, 16, -127, 127},
      {{{"integer_size", "16"}, {"datatype", "integer"}}, 16, -32767, 32767},
      {{{"datatype", "unsigned_integer"}}, 8, 0, 255},
      {{{"integer_size", "32"}, {"datatype", "unsigned_integer"}}, 32, 0, 4294967295.0},
      {{{"integer_size", "32"}, {"datatype", "integer"}}, 32, -2147483647.0, 2147483647.0},
      {{{"datatype", "native_short"}}, 16, -32768, 32767},
      {{{"datatype", "native_unsigned_int"}}, 32, 0, 2147483647.0},
      {{{"datatype", "real"}, {"real_exponent", "10"}}, 18, -1, 1},
      {{{"datatype", "native_double"}}, 64, -1, 1},
      {{{"datatype", "symbol"}}, 2, 0, 0},
      {{{"alphabet_size", "4"}, {"datatype", "symbol"}}, 3, 0, 0},
      {{{"datatype", "symbol"}, {"alphabet_size", "8"}}, 4, 0, 0},
      {{{"datatype", "real"}, {"integer_size", "4"}, {"alphabet_size", "9"}}, 16, -1, 1},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start, since a range left by an earlier case would be kept instead
    // of being filled in.
    Reset();
    std::string trace;
    for (const auto& s : c.settings) {
      Set(s.first, s.second);
      trace += std::string(s.first) + "=" + s.second + " ";
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(ov_engine->representation.gene_size, c.gene_size);
    EXPECT_EQ(OvParams.init_minimum, c.lo);
    EXPECT_EQ(OvParams.init_maximum, c.hi);
    EXPECT_TRUE(ovtest::Warnings().empty());
  }
}

// A bound outside what the datatype can hold is pulled to the nearest limit with one warning per
// bound, minimum first. A bound that already fits is left alone, so -5 to 10 becomes 0 to 10 for
// an unsigned char.
TEST_F(Datatypes, InitRangeIsNarrowedWithWarningsButNeverWidened) {
  struct Case {
    const char* datatype;
    const char* minimum;
    const char* maximum;
    double lo, hi;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"native_char", "0", "1000", 0, 127, {"Overriding out of range init_maximum"}},
      {"native_char", "-1000", "1000", -128, 127,
       {"Overriding out of range init_minimum", "Overriding out of range init_maximum"}},
      {"native_unsigned_char", "-5", "10", 0, 10, {"Overriding out of range init_minimum"}},
      {"integer", "-3", "4", -3, 4, {}},
      {"real", "0", "5", 0, 5, {}},  // a range already set is kept, whatever its width
      {"bit", "-7", "7", -7, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datatype);
    Reset();
    Set("init_minimum", c.minimum);
    Set("init_maximum", c.maximum);
    // Only warnings raised by the datatype change itself are compared, so anything logged while
    // the bounds were being set is dropped here.
    ovtest::Warnings().clear();
    Set("datatype", c.datatype);
    EXPECT_EQ(OvParams.init_minimum, c.lo);
    EXPECT_EQ(OvParams.init_maximum, c.hi);
    EXPECT_EQ(ovtest::Warnings(), c.warnings);
  }
}

// The parameter text and the installed operator are separate things: "uniform" selects whatever
// the datatype put in its uniform slot, and for symbols that slot holds OvMutateReinit. The
// gaussian slots are redirected in the same way.
TEST_F(Datatypes, SymbolMutationReinitialisesWhileTheParameterReadsUniform) {
  Set("mutation", "step");
  Set("datatype", "symbol");
  EXPECT_STREQ(OvParameterValueText("mutation"), "uniform");
  EXPECT_EQ(OvActions.mutation_op, OvMutateReinit);
  EXPECT_EQ(OvActions.datatype_mutate_uniform, OvMutateReinit);
  EXPECT_EQ(OvActions.datatype_mutate_gaussian, OvMutateReinit);
  EXPECT_EQ(OvActions.datatype_init_gaussian, OvInitSymbol);

  // Mutation is moved off "uniform" again before leaving symbol, so the next check shows that the
  // change to real resets the text and also replaces the reinitialising operator.
  Set("mutation", "step");
  Set("datatype", "real");
  EXPECT_STREQ(OvParameterValueText("mutation"), "uniform");
  EXPECT_EQ(OvActions.mutation_op, OvMutateUniform);
}

TEST_F(Datatypes, AnUnknownDatatypeNameChangesNothing) {
  Set("datatype", "real");
  static const char* const names[] = {"complex", nullptr};
  // Choice 0 selects "complex" from a null-terminated list built here. Calling the handler
  // directly with this entry gets an unknown name to it without going through OvSetParameter.
  OvNameChoice choice{0, names};
  OvParameter entry{"datatype", &choice, OvDatatypeChanged, OV_TYPE_NAME_CHOICE};
  // The copy is taken after "real" is in force, and comparing the whole table by bytes catches a
  // change in any slot, not just the ones other tests name.
  OvActionTable before = OvActions;
  OvDatatypeChanged(&entry);
  EXPECT_EQ(ov_engine->representation.gene_size, 16);
  EXPECT_EQ(std::memcmp(&before, &OvActions, sizeof before), 0);
}

// An unusable width is clamped to the nearest allowed value, and that value is written back to the
// parameter, so later reads see the width really in use.
TEST_F(Datatypes, BadWidthsAreReplacedWithAWarning) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> settings;
    int gene_size;
    const char* parameter;
    int value;
    std::vector<std::string> warnings;
  };
  // The gene sizes follow from the clamped widths: a mantissa of 1 with an exponent of 8 gives 9
  // bits, and an exponent of 32 with a mantissa of 8 gives 40. In the unsigned case the datatype
  // first sets the range 0 to 255; shrinking to one bit leaves 1 as the largest value, so
  // init_maximum is overridden too and a second warning follows.
  const Case cases[] = {
      {{{"integer_size", "40"}, {"datatype", "integer"}}, 32, "integer_size", 32,
       {"Parameter integer_size is 40; it must be from 1 to 32, so 32 is used"}},
      {{{"datatype", "unsigned_integer"}, {"integer_size", "0"}}, 1, "integer_size", 1,
       {"Parameter integer_size is 0; it must be from 1 to 32, so 1 is used",
        "Overriding out of range init_maximum"}},
      {{{"datatype", "real"}, {"real_mantissa", "-3"}}, 9, "real_mantissa", 1,
       {"Parameter real_mantissa is -3; it must be from 1 to 32, so 1 is used"}},
      {{{"real_exponent", "33"}, {"datatype", "real"}}, 40, "real_exponent", 32,
       {"Parameter real_exponent is 33; it must be from 1 to 32, so 32 is used"}},
      {{{"alphabet_size", "0"}, {"datatype", "symbol"}}, 1, "alphabet_size", 1,
       {"Parameter alphabet_size is 0; it must be at least 1, so 1 is used"}},
      {{{"datatype", "symbol"}, {"alphabet_size", "-4"}}, 1, "alphabet_size", 1,
       {"Parameter alphabet_size is -4; it must be at least 1, so 1 is used"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warnings[0]);
    Reset();
    for (const auto& s : c.settings) Set(s.first, s.second);
    EXPECT_EQ(ov_engine->representation.gene_size, c.gene_size);
    EXPECT_EQ(std::atoi(OvParameterValueText(c.parameter)), c.value);
    EXPECT_EQ(ovtest::Warnings(), c.warnings);
  }
  // A bad width of a datatype not in force is left alone until that datatype is chosen.
  Reset();
  Set("integer_size", "99");
  EXPECT_TRUE(ovtest::Warnings().empty());
  EXPECT_EQ(ov_engine->representation.gene_size, 1);
}

// Native genes are laid out like an array of the C type, so gene i starts at byte i times the
// element size. Integers that do not fit keep their low bits, and reals are cut toward zero when
// stored in or read as an integer.
TEST_F(Datatypes, NativeGenesOverlayTheBytesAndWrap) {
  Set("datatype", "native_unsigned_int");
  {
    Genes g(2);
    // Bytes 4 to 7 are gene 1. With all bits set, the int accessor returns -1, because 4294967295
    // does not fit an int, while the real accessor returns the full unsigned value.
    std::memset(g.bits() + 4, 0xFF, 4);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), -1);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), 4294967295.0);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 0.0);
  }
  Set("datatype", "native_char");
  {
    Genes g(3);
    // 200.7 is cut to 200, stored as the byte 200, and read back as a signed char: 200 - 256 =
    // -56.
    OvActions.datatype_set_real(g.bits(), 1, 200.7);
    EXPECT_EQ(g.bits()[1], 200);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), -56);
    EXPECT_EQ(OvActions.datatype_get_real(g.bits(), 1), -56.0);
    EXPECT_EQ(g.bits()[0], 0);
    EXPECT_EQ(g.bits()[2], 0);
  }
  Set("datatype", "native_short");
  {
    Genes g(3);
    OvActions.set_gene_integer(g.bits(), 1, 0x12345);  // keeps the low 16 bits
    int16_t element;
    // Gene 1 starts at byte 2. Copying the bytes out avoids reading a byte buffer through a
    // pointer of another type.
    std::memcpy(&element, g.bits() + 2, 2);
    EXPECT_EQ(element, 0x2345);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), 0x2345);
  }
  Set("datatype", "native_unsigned_short");
  {
    Genes g(1);
    OvActions.set_gene_integer(g.bits(), 0, -1);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), 65535);
  }
  Set("datatype", "native_double");
  {
    Genes g(3);
    OvActions.set_gene_real(g.bits(), 2, 0.1234567891);
    double element;
    std::memcpy(&element, g.bits() + 16, 8);
    EXPECT_EQ(element, 0.1234567891);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 2), 0);
    OvActions.set_gene_integer(g.bits(), 0, -7);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), -7.0);
  }
  Set("datatype", "native_float");
  {
    Genes g(2);
    OvActions.set_gene_real(g.bits(), 1, 0.1);
    // The expected value is 0.1 rounded to float and widened again, since the gene keeps only
    // float precision and would not equal the double 0.1.
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), static_cast<double>(0.1f));
    OvActions.set_gene_real(g.bits(), 0, -2.9);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), -2);
  }
}

// Coded genes are packed by bits, not bytes, so they can straddle byte boundaries. Reading the
// same bits with the OvBitsTo functions at gene times gene size confirms the position
// independently of the accessors.
TEST_F(Datatypes, CodedGenesSitAtGeneTimesGeneSize) {
  Set("datatype", "real");
  {
    Genes g(3);
    OvActions.set_gene_real(g.bits(), 1, 0.1);
    // 0.1 is 0.8 times 2^-3. In steps of 1/128 the 0.8 becomes 102/128, and 102/1024 is
    // 0.099609375, the value the eight-bit mantissa can hold.
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), 0.099609375);
    EXPECT_EQ(OvBitsToReal(g.bits(), 16, 8, 8), 0.099609375);
    OvActions.set_gene_real(g.bits(), 2, -1.5);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 2), -1);
    OvActions.set_gene_integer(g.bits(), 0, 3);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 3.0);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), 0.099609375);
  }
  Set("integer_size", "5");
  Set("datatype", "integer");
  {
    Genes g(3);
    // Gene 1 covers bits 5 to 9 and so crosses from the first byte into the second.
    OvActions.set_gene_integer(g.bits(), 1, -9);
    EXPECT_EQ(OvBitsToSigned(g.bits(), 5, 5), -9);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), -9.0);
    OvActions.set_gene_real(g.bits(), 2, -2.99);  // truncated toward zero
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 2), -2);
    OvActions.set_gene_integer(g.bits(), 0, 20);  // magnitude 20 keeps its low four bits
    // 20 is 10100 in binary; the sign takes one of the five bits, which leaves 0100, or 4. The
    // check on gene 1 below shows that the lost bit did not spill into it.
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), 4);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), -9);
  }
  Set("integer_size", "32");
  Set("datatype", "unsigned_integer");
  {
    Genes g(2);
    // The largest 32-bit value sets all the bits of the gene, which the int accessor reports as -1
    // and the real accessor as the unsigned value.
    OvActions.set_gene_real(g.bits(), 1, 4294967295.0);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 1), -1);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), 4294967295.0);
    OvActions.set_gene_real(g.bits(), 0, 4294967296.0 + 5);  // low 32 bits
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), 5);
  }
  Set("alphabet_size", "5");
  Set("datatype", "symbol");
  {
    Genes g(4);
    EXPECT_EQ(ov_engine->representation.gene_size, 3);
    const int written[] = {4, 5, 7, 12};
    // Values are reduced modulo the alphabet size of 5 before they are stored: 5 gives 0, 7 gives
    // 2 and 12 gives 2. Cutting 12 to its low three bits instead would give 4. For the real below,
    // 8.9 is cut to 8 and then gives 3.
    const int read[] = {4, 0, 2, 2};
    for (int i = 0; i < 4; ++i) OvActions.set_gene_integer(g.bits(), i, written[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(OvActions.get_gene_integer(g.bits(), i), read[i]) << i;
    OvActions.set_gene_real(g.bits(), 0, 8.9);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 3.0);
  }
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases pin
// down the result expected for each datatype.
TEST_F(Datatypes, RealsBeyondTheIntegerRangeDoNotOverflow) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* datatype;
    double written;
    int as_integer;
    double as_real;
  };
  // For native_int, values beyond either end stop at the limit and NaN becomes 0. For
  // native_unsigned_int, -1 wraps to all ones, 1e30 stops at the maximum and minus infinity gives
  // 0. A double keeps infinity and only its int reading is limited. A coded real has no infinity,
  // so it takes its largest value, 127/128 times 2^127. A bit set from NaN reads as 1.
  const Case cases[] = {
      {"native_int", 3e9, INT32_MAX, 2147483647.0},
      {"native_int", -3e9, INT32_MIN, -2147483648.0},
      {"native_int", nan, 0, 0.0},
      {"native_unsigned_int", -1.0, -1, 4294967295.0},
      {"native_unsigned_int", 1e30, -1, 4294967295.0},
      {"native_unsigned_int", -inf, 0, 0.0},
      {"native_char", inf, -1, -1.0},  // the largest int keeps its low eight bits, all ones
      {"native_double", inf, INT32_MAX, inf},
      {"bit", nan, 1, 1.0},
      {"real", inf, INT32_MAX, 127.0 / 128.0 * std::ldexp(1.0, 127)},
      {"real", nan, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datatype) + " " + std::to_string(c.written));
    Set("datatype", c.datatype);
    Genes g(2);
    // The datatype_ accessors are used directly so that the results show the raw conversion alone,
    // with no scaling step.
    OvActions.datatype_set_real(g.bits(), 1, c.written);
    EXPECT_EQ(OvActions.datatype_get_integer(g.bits(), 1), c.as_integer);
    EXPECT_EQ(OvActions.datatype_get_real(g.bits(), 1), c.as_real);
  }
}

// A scaled value is raw times factor plus offset, and only get_gene_real and set_gene_real apply
// it. The integer accessors and the datatype_ ones work on the raw value.
TEST_F(Datatypes, ScaleFactorsApplyOnlyToTheScaledAccessors) {
  double factors[] = {2.0, 0.5};
  double offsets[] = {1.0, -3.0};
  ov_engine->representation.scale_factor = factors;
  ov_engine->representation.scale_offset = offsets;
  // Two entries for three genes, so gene 2 falls past the end of the arrays.
  ov_engine->representation.scale_count = 2;
  for (const char* datatype : {"native_double", "integer", "real"}) {
    SCOPED_TRACE(datatype);
    Set("datatype", datatype);
    Genes g(3);
    OvActions.set_gene_real(g.bits(), 0, 5.0);
    // Setting 5 stores the raw value (5 - 1) / 2 = 2, which the integer accessor also returns.
    EXPECT_EQ(OvActions.datatype_get_real(g.bits(), 0), 2.0);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 5.0);
    EXPECT_EQ(OvActions.get_gene_integer(g.bits(), 0), 2);
    OvActions.set_gene_integer(g.bits(), 1, 4);
    // The integer setter stored a raw 4, so the scaled reading is 4 * 0.5 - 3 = -1.
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 1), -1.0);
    // A gene beyond the scale arrays is read and written unscaled.
    OvActions.set_gene_real(g.bits(), 2, 3.0);
    EXPECT_EQ(OvActions.datatype_get_real(g.bits(), 2), 3.0);
    EXPECT_EQ(OvActions.get_gene_real(g.bits(), 2), 3.0);
  }
  // A zero factor maps every raw value to the offset; setting must not crash.
  factors[0] = 0.0;
  Set("datatype", "integer");
  Genes g(1);
  // Setting 9 and then 1 covers both a nonzero and a zero difference from the offset over a zero
  // factor. An integer gene holds a finite raw value whatever was stored, so both read back as 0 +
  // 1 = 1.
  OvActions.set_gene_real(g.bits(), 0, 9.0);
  EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 1.0);
  OvActions.set_gene_real(g.bits(), 0, 1.0);
  EXPECT_EQ(OvActions.get_gene_real(g.bits(), 0), 1.0);
}

TEST_F(Datatypes, DistancesPerDatatype) {
  {
    // Bits: the spare low bits of the last byte differ too but are not counted.
    OvChromosome a{10, nullptr}, b{10, nullptr};
    // The first bytes differ in all 8 bits. Of the second bytes only the top two bits belong to
    // the 10-bit chromosome, 01 against 00, which adds 1 and makes 9. Counting the six spare bits
    // would give 15.
    unsigned char ab[2] = {0xF0, 0x40}, bb[2] = {0x0F, 0x3F};
    a.bits = ab;
    b.bits = bb;
    // The start value is one that no expected distance equals, so a call that never wrote its
    // result would fail the check.
    double d = -1;
    OvActions.distance(&a, &b, &d);
    EXPECT_EQ(d, 9.0);
  }
  Set("alphabet_size", "4");
  Set("datatype", "symbol");
  {
    Genes a(4), b(4);
    // After reduction modulo 4 the second list reads 0, 2, 2, 3, so only gene 1 differs.
    const int av[] = {0, 1, 2, 3}, bv[] = {0, 2, 2, 7};
    for (int i = 0; i < 4; ++i) {
      OvActions.set_gene_integer(a.bits(), i, av[i]);
      OvActions.set_gene_integer(b.bits(), i, bv[i]);
    }
    double d = -1;
    OvActions.distance(&a.c, &b.c, &d);
    EXPECT_EQ(d, 1.0);  // 7 reads as 3
  }
  double factors[] = {10.0, 10.0, 10.0};
  double offsets[] = {5.0, 5.0, 5.0};
  for (const char* datatype : {"native_double", "integer", "real"}) {
    SCOPED_TRACE(datatype);
    // The previous pass left scaling installed. It has to be off while the genes are written, or
    // set_gene_real would turn 1 into the raw value (1 - 5) / 10.
    ov_engine->representation.scale_factor = nullptr;
    ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
    Set("datatype", datatype);
    Genes a(3), b(3);
    const double av[] = {1, 2, 3}, bv[] = {0, 4, 3};
    for (int i = 0; i < 3; ++i) {
      OvActions.set_gene_real(a.bits(), i, av[i]);
      OvActions.set_gene_real(b.bits(), i, bv[i]);
    }
    ov_engine->representation.scale_factor = factors;  // raw values count, not scaled ones
    ov_engine->representation.scale_offset = offsets;
    ov_engine->representation.scale_count = 3;
    double d = -1;
    OvActions.distance(&a.c, &b.c, &d);
    // The distance is the sum of squared differences with no square root: 1 + 4 + 0 = 5. Measured
    // on scaled values it would be 100 times larger, 500.
    EXPECT_EQ(d, 5.0);
  }
}
