// Pool listings, reading a pool section back with its rejections, and resuming a run from its output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/statistics.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "params/pool_file.h"
#include "params/registry.h"
#include "params/settings.h"
#include "report/listings.h"
#include "report/output.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Both names are references to stores that ovtest owns, so warnings.clear() and written.clear()
// empty the real store and a later check sees just what came after.
std::vector<std::string>& warnings = ovtest::Warnings();
std::string& written = ovtest::Report();
using ovtest::CaptureText;
using ovtest::CaptureWarning;

const std::string kSeparator = "# -------------------------------------------\n";

// Reads the raw string one bit at a time with position 0 first, so it serves every datatype: the
// rejection test uses it to compare integer and real pools too.
std::string Bits(const OvChromosome* c) {
  std::string s;
  for (int p = 0; p < c->length; ++p) s += OvBitGet(c->bits, p) ? '1' : '0';
  return s;
}

// Writes as many positions as the text has characters and leaves the rest alone. The text must not
// be longer than the chromosome, as nothing here checks its length.
void SetBits(OvChromosome* c, const std::string& bits) {
  for (size_t p = 0; p < bits.size(); ++p) OvBitPut(c->bits, static_cast<int>(p), bits[p] == '1');
}

using ovtest::ReadFile;

// The tests act on the engine behind ov_engine. MakePool sets up a known pool in memory, and Load
// sends text through a real file in dir_, so that a section takes the path of a run's own input
// file.
class PoolFile : public ovtest::EngineFixture {
 protected:
  // A pool of "bit" members with the given chromosomes, fitness and normalised fitness.
  static void MakePool(const std::vector<std::string>& bits, const std::vector<double>& fitness,
                       const std::vector<double>& normalised) {
    // The sizes come from the arguments and must be set before OvPoolInit reads them. The vector
    // bits must not be empty, its strings must be as long as the first, and the other two vectors
    // need an entry for each member.
    OvSetParameter("population", std::to_string(bits.size()).c_str());
    OvSetParameter("length", std::to_string(bits[0].size()).c_str());
    // An engine holds one pool at a time and OvPoolInit ends with a fatal error when one is still
    // held, so the old pool goes first.
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvPoolInit();
    for (size_t i = 0; i < bits.size(); ++i) {
      // Pool creation fills the chromosomes itself, so the known bits and fitness values go in
      // after it.
      SetBits(ov_engine->pool.current_pool->members[i].chromosome, bits[i]);
      ov_engine->pool.current_pool->members[i].fitness = fitness[i];
      ov_engine->pool.current_pool->members[i].normalised_fitness = normalised[i];
    }
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Load(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before OvLoadInput opens it.
    std::ofstream(Path("input.ovl"), std::ios::binary) << text;
    OvLoadInput(Path("input.ovl").c_str());
  }

};

// Holds its own copy of the message, so the text outlives whatever buffer the engine built it in.
// It is no std::exception, so a handler for that type would let it pass.
struct Fatal {
  std::string text;
};
// As the fatal_error slot it leaves by an exception instead of ending the process, so the engine's
// calls are unwound and the test can go on to look at what they left behind.
int ThrowFatal(const char* text) { throw Fatal{text}; }

// Reading the directory takes a descriptor of its own, which is counted too. It is in every count,
// so it cancels out when two counts are compared.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Needs kSeparator defined above it, as strings at namespace scope in one file are initialised in
// the order they are defined. A member line is a label, then fitness and normalised fitness in
// brackets, a tab and the bits.
const std::string kListing = "# Pool \n\n# Size 2\tLength 4\tType bitwise\n" + kSeparator +
                             "C00[3,0.6667]\t1010\nC01[1.5,0.3333]\t0011\n" + kSeparator;

// The members keep their pool order, and the normalised fitness is shortened for the text:
// 0.666667 is listed as 0.6667.
TEST_F(PoolFile, PlainListing) {
  MakePool({"1010", "0011"}, {3, 1.5}, {0.666667, 0.333333});
  OvWritePool();
  EXPECT_EQ(written, kListing);
}

// The better member is stored second, so a listing in pool order would fail here. The labels
// follow the rank, not the place in the pool: member 1, with fitness 3, is listed as C00.
TEST_F(PoolFile, RankedListingPutsTheBestFirst) {
  MakePool({"0011", "1010"}, {1.5, 3}, {0.333333, 0.666667});
  ASSERT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
  OvWritePoolRanked();
  EXPECT_EQ(written, "# Pool (ranked) \n\n# Size 2\tLength 4\tType bitwise\n" + kSeparator +
                         "C00 [3,0.6667]\t1010\nC01 [1.5,0.3333]\t0011\n" + kSeparator);
  // Listing by rank leaves the flag as it was, yet the view built for it stays with the pool.
  EXPECT_EQ(ov_engine->flags.pool_ranked, 0);
  EXPECT_NE(ov_engine->pool.current_pool->ranked, nullptr);

  // With the flag set, the view the engine keeps is listed as it stands.
  ov_engine->pool.current_pool->ranked[0] = &ov_engine->pool.current_pool->members[0];
  // The view is put worst first on purpose. If the listing sorted it again, fitness 3 would come
  // out on top and the check below would fail.
  ov_engine->pool.current_pool->ranked[1] = &ov_engine->pool.current_pool->members[1];
  ov_engine->flags.pool_ranked = 1;
  written.clear();
  OvWritePoolRanked();
  EXPECT_NE(written.find("C00 [1.5,0.3333]\t0011\nC01 [3,0.6667]\t1010\n"), std::string::npos) << written;
  EXPECT_EQ(ov_engine->flags.pool_ranked, 1);

  // Flag set after the pool was made: no view yet, so one is built and sorted for the listing.
  ov_engine->flags.pool_ranked = 0;
  // The flag has to be off while this pool is made, because OvPoolInit builds a view of its own
  // when the flag is on.
  MakePool({"0011", "1010"}, {1.5, 3}, {0.333333, 0.666667});
  ASSERT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
  ov_engine->flags.pool_ranked = 1;
  written.clear();
  OvWritePoolRanked();
  EXPECT_NE(written.find("C00 [3,0.6667]\t1010\nC01 [1.5,0.3333]\t0011\n"), std::string::npos) << written;
}

TEST_F(PoolFile, ListingsStartWithTheScaleFactorsWhenThereAreAny) {
  MakePool({"1010", "0011"}, {3, 1.5}, {0.666667, 0.333333});
  // One factor and one offset for each of the four positions; each pair becomes a line "2\t1"
  // after the count.
  ov_engine->representation.scale_factor = new double[4]{2, 2, 2, 2};
  ov_engine->representation.scale_offset = new double[4]{1, 1, 1, 1};
  ov_engine->representation.scale_count = 4;
  const std::string scale = "\n# ScaleFactors \n\nno_factors 4\n2\t1\n2\t1\n2\t1\n2\t1\n\n";
  OvWritePool();
  EXPECT_EQ(written, scale + kListing);
  written.clear();
  OvWritePoolRanked();
  // 17 is the length of "# Pool (ranked) \n" with its newline, so the check covers the scale block
  // and the heading but not the members.
  EXPECT_EQ(written.compare(0, scale.size() + 17, scale + "# Pool (ranked) \n"), 0) << written;
}

// Swaps the listing's heading for the one an input file uses, keeping everything from the first
// blank before a newline. In kListing that is the end of "# Pool \n", so the new heading ends in a
// blank as well. A listing that starts with scale factors would be cut at their heading instead,
// and a text without such a blank makes substr throw.
std::string InputSection(std::string listing) {
  return "# Ovelo v1.0 Pool" + listing.substr(listing.find(" \n"));
}

TEST_F(PoolFile, AListingReadsBack) {
  MakePool({"1111", "0000", "0110"}, {0, 0, 0}, {0, 0, 0});  // a pool in use, to be replaced
  // Neither the 7 set here nor the 3 members in use may survive: the Size 2 of the file decides
  // both the population and the new pool.
  OvSetParameter("population", "7");
  Load(InputSection(kListing));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(OvParams.population, 2);
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  ASSERT_EQ(ov_engine->pool.current_pool->size, 2);
  const OvAugmentedChromosome* m = ov_engine->pool.current_pool->members;
  EXPECT_EQ(Bits(m[0].chromosome), "1010");
  EXPECT_EQ(Bits(m[1].chromosome), "0011");
  EXPECT_DOUBLE_EQ(m[0].fitness, 3);
  EXPECT_DOUBLE_EQ(m[1].fitness, 1.5);
  // The value is what the text holds, 0.6667, and not the 0.666667 a pool may have had before it
  // was listed.
  EXPECT_DOUBLE_EQ(m[0].normalised_fitness, 0.6667);
  EXPECT_DOUBLE_EQ(m[1].normalised_fitness, 0.3333);
  EXPECT_EQ(m[0].fresh, 1);
  EXPECT_EQ(m[1].fresh, 1);
  // No run has taken place, so loading itself must find the best and the worst from the fitness
  // values, 3 and 1.5.
  EXPECT_EQ(ov_engine->pool.current_pool->best, &m[0]);
  EXPECT_EQ(ov_engine->pool.current_pool->worst, &m[1]);
}

TEST_F(PoolFile, ReaderResultAndBuffer) {
  OvSetParameter("length", "4");
  std::string section = InputSection(kListing);
  // The heading line is cut off the file because OvReadPool gets it in the buffer, as a line its
  // caller has already read; the stream starts at the line after it.
  std::ofstream(Path("section.ovl"), std::ios::binary) << section.substr(section.find('\n') + 1);
  ov_engine->input.input_stream = std::fopen(Path("section.ovl").c_str(), "r");
  ASSERT_NE(ov_engine->input.input_stream, nullptr);
  std::string buffer = "# Ovelo v1.0 Pool\n";
  EXPECT_EQ(OvReadPool(ov_engine->input.input_stream, buffer), 1);
  EXPECT_EQ(buffer, "");
  std::fclose(ov_engine->input.input_stream);

  // The file says Length 4, so with 5 set the same section is refused: the result is 0 instead of
  // 1, and the buffer is emptied all the same.
  OvSetParameter("length", "5");
  ov_engine->input.input_stream = std::fopen(Path("section.ovl").c_str(), "r");
  buffer = "# Ovelo v1.0 Pool\n";
  EXPECT_EQ(OvReadPool(ov_engine->input.input_stream, buffer), 0);
  EXPECT_EQ(buffer, "");
  std::fclose(ov_engine->input.input_stream);
  // The stream was closed by hand, so the engine must not keep a pointer to it.
  ov_engine->input.input_stream = nullptr;
}

int PoolSizeThree() { return 3; }

// A section of two members whose second line is given: under the bits 0011, or as a whole line.
std::string BitPool(const std::string& bits, const std::string& line = "") {
  return "# Ovelo v1.0 Pool\n\n# Size 2\tLength 4\tType bitwise\n" + kSeparator + "C00[3,0.6667]\t1010\n" +
         (line.empty() ? "C01[1.5,0.3333]\t" + bits + "\n" : line) + kSeparator;
}

// The same for three genes of the integer or the real form; the first member is sound.
std::string GenePool(const std::string& type, const std::string& genes) {
  return "# Ovelo v1.0 Pool\n\n# Size 2\tLength 3\tType " + type + "\n" + kSeparator + "C00[3,0.5]\t1 2 3 \n" +
         "C01[1,0.5]\t" + genes + "\n" + kSeparator;
}

// Each case loads one bad section over a pool of five and expects one warning, the same pool with
// the same bits, and a population that shows how far the reading got.
TEST_F(PoolFile, RejectedSectionsLeaveThePoolInUse) {
  const std::string head = "# Ovelo v1.0 Pool\n\n";
  const std::string members = kSeparator + "C00[3,0.6667]\t1010\nC01[1.5,0.3333]\t0011\n" + kSeparator;
  struct Case {
    const char* what;
    const char* datatype;
    const char* length;
    std::string file;
    // Matched as a part of the warning, so a case may give just the end of a long message.
    std::string warning;
    // It stays 5 when the head line is refused or no separator follows it. Once the members are
    // being read it is the Size of the file, even though the pool is then not loaded. It is 9
    // where a configuration section follows and sets it.
    int population_after;  // from 5
  };
  // With Size 2000000000 and two member lines, the warning must count the two lines found; a pool
  // of that size must not be attempted first. In the case of Size 3, the line "population 7" after
  // the closing separator is not taken as a setting, so the population ends at 3.
  const Case cases[] = {
      {"wrong length", "bit", "5", InputSection(kListing),
       "Chromosomes in file are the wrong length for current Ovelo settings", 5},
      {"bitwise pool, integer datatype", "integer", "4", InputSection(kListing),
       "Couldn't load bitwise pool without bit datatype set", 5},
      {"integer pool, bit datatype", "bit", "4", head + "# Size 2\tLength 4\tType integer\n" + members,
       "Couldn't load non-bitwise pool with bit datatype set", 5},
      {"head line cannot be scanned", "bit", "4", head + "# Size two\tLength 4\tType bitwise\n" + members,
       "Pool section head line cannot be read; pool not loaded", 5},
      {"head line missing its type", "bit", "4", head + "# Size 2\tLength 4\n" + members,
       "Pool section head line cannot be read; pool not loaded", 5},
      {"size 0", "bit", "4", head + "# Size 0\tLength 4\tType bitwise\n" + members,
       "Pool section gives Size 0; pool not loaded", 5},
      {"negative size", "bit", "4", head + "# Size -3\tLength 4\tType bitwise\n" + members,
       "Pool section gives Size -3; pool not loaded", 5},
      {"ends after one member", "bit", "4",
       head + "# Size 2\tLength 4\tType bitwise\n" + kSeparator + "C00[3,0.6667]\t1010\n",
       "Pool section ended after 1 of 2 members; pool not loaded", 2},
      {"ends before the separator", "bit", "4", head + "# Size 2\tLength 4\tType bitwise\n",
       "Pool section ended after 0 of 2 members; pool not loaded", 5},
      {"huge size, short file", "bit", "4", head + "# Size 2000000000\tLength 4\tType bitwise\n" + members,
       "Pool section ended after 2 of 2000000000 members; pool not loaded", 2000000000},
      // The closing separator is no member, though the file goes on after it.
      {"size one more than the member lines", "bit", "4",
       head + "# Size 3\tLength 4\tType bitwise\n" + members + "population 7\n",
       "Pool section ended after 2 of 3 members; pool not loaded", 3},
      {"cut short by the next section", "bit", "4",
       head + "# Size 2\tLength 4\tType bitwise\n" + kSeparator + "C00[3,0.6667]\t1010\n" +
           "# Ovelo v1.0 Configuration\npopulation 9\n",
       "Pool section ended after 1 of 2 members; pool not loaded", 9},
      // A member line is the whole text form of a chromosome of the pool's Length, or the
      // section is not loaded: these were filled from the new pool, cut, or read as bits.
      {"member line short of the Length", "bit", "4", BitPool("01"),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 4: it has 2 of the 4 bits; pool not "
       "loaded", 2},
      {"member line past the Length", "bit", "4", BitPool("111111"),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 4: it has more than the 4 bits; pool "
       "not loaded", 2},
      {"a character that is no bit", "bit", "4", BitPool("1x11"),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 4: bit 2 is not 0 or 1; pool not "
       "loaded", 2},
      {"bits cut by a blank", "bit", "4", BitPool("10 11"),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 4: bit 3 is not 0 or 1; pool not "
       "loaded", 2},
      {"member line without a bracket", "bit", "4", BitPool("", "no bracket at all\n"),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 4: it has 0 of the 4 bits; pool not "
       "loaded", 2},
      {"integer genes short of the Length", "integer", "3", GenePool("integer", "5 "),
       "Pool section line 6 (member 2 of 2) is not a chromosome of Length 3: it has 1 of the 3 genes; pool not "
       "loaded", 2},
      {"integer genes past the Length", "integer", "3", GenePool("integer", "5 6 7 8 "),
       "it has more than the 3 genes", 2},
      {"a sign the integer reader does not pass over", "integer", "3", GenePool("integer", "+5 6 7 "),
       "gene 1 is not an integer", 2},
      {"a fraction in an integer gene", "native_short", "3", GenePool("integer", "5 6.5 7 "),
       "gene 2 is not an integer", 2},
      {"two blanks between integer genes", "symbol", "3", GenePool("integer", "1  2 3 "),
       "gene 2 is not an integer", 2},
      {"a real gene that is no number", "real", "3", GenePool("real", "0.5 x 1 "), "gene 2 is not a number", 2},
      {"real genes parted by commas", "native_double", "3", GenePool("real", "0.5,1,2 "),
       "gene 1 is not a number", 2},
      {"real genes short of the Length", "native_float", "3", GenePool("real", "0.5 1"),
       "it has 2 of the 3 genes", 2},
      {"a real pool under an integer datatype", "integer", "3", GenePool("real", "0.5 1 2 "),
       "gene 1 is not an integer", 2},
  };
  for (const Case& c : cases) {
    // Without this the datatype and population left by the case before would carry over. The
    // capturing slot is put in again after it.
    OvRestoreDefaults();
    OvActions.warning = CaptureWarning;
    OvSetParameter("datatype", c.datatype);
    OvSetParameter("length", c.length);
    OvSetParameter("population", "5");
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvPoolInit();
    OvPool* before = ov_engine->pool.current_pool;
    std::vector<std::string> texts;
    // The contents are taken as text before the load, because an equal pointer alone would not
    // show that members had been overwritten in place.
    for (int i = 0; i < before->size; ++i) texts.push_back(Bits(before->members[i].chromosome));
    // Drops anything said while the pool was made, so the count below is of the load alone.
    warnings.clear();
    Load(c.file);
    EXPECT_EQ(warnings.size(), 1u) << c.what;
    if (!warnings.empty()) {
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << c.what << ": " << warnings[0];
    }
    EXPECT_EQ(ov_engine->pool.current_pool, before) << c.what;
    EXPECT_EQ(ov_engine->pool.current_pool->size, 5) << c.what;
    // texts holds five entries and the loop below reads five members, so a pool of another size
    // must not reach it.
    if (ov_engine->pool.current_pool->size != 5) continue;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Bits(ov_engine->pool.current_pool->members[i].chromosome), texts[static_cast<size_t>(i)]) << c.what;
    EXPECT_EQ(OvParams.population, c.population_after) << c.what;
  }

  // A host's pool_size that disagrees with the file: population has changed all the same.
  OvRestoreDefaults();
  OvActions.warning = CaptureWarning;
  // The file gives two members while this slot answers 3, so the section is refused after its Size
  // has already become the population.
  OvActions.pool_size = PoolSizeThree;
  OvSetParameter("length", "4");
  OvSetParameter("population", "5");
  OvPool* before = ov_engine->pool.current_pool;
  warnings.clear();
  Load(InputSection(kListing));
  // Compares the whole list, so a second warning or any other wording fails.
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "Number of chromosomes read from file not compatible with internally calculated pool size"});
  EXPECT_EQ(ov_engine->pool.current_pool, before);
  EXPECT_EQ(OvParams.population, 2);
}

TEST_F(PoolFile, MemberLinesAsTheyComeAndGo) {
  OvSetParameter("length", "4");
  // Four forms of member line that must load without a warning. The blanks and the tab after 1111
  // are not counted as bits past the Length.
  Load("# Ovelo v1.0 Pool\n\n# Size 4\tLength 4\tType bitwise\n" + kSeparator +
       "[0.5,0.1]\t0110\n"                                                   // no label
       "C07[0.5,0.1]\t0110\n"                                                // the same with one
       "C02[3.0000000000000000000000000000000000000000000000000,0.25]\t1001\n"  // past L + 30 characters
       "C03[0,0]\t1111 \t \n" +                                                // blanks after the bits
       kSeparator);
  EXPECT_TRUE(warnings.empty());
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  ASSERT_EQ(ov_engine->pool.current_pool->size, 4);
  const OvAugmentedChromosome* m = ov_engine->pool.current_pool->members;
  // The label does not place a member: the line marked C07 is the second in the section and
  // becomes member 1, equal to the unlabelled one before it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(m[i].fitness, 0.5);
    EXPECT_DOUBLE_EQ(m[i].normalised_fitness, 0.1);
    EXPECT_EQ(Bits(m[i].chromosome), "0110");
  }
  EXPECT_DOUBLE_EQ(m[2].fitness, 3);
  EXPECT_DOUBLE_EQ(m[2].normalised_fitness, 0.25);
  EXPECT_EQ(Bits(m[2].chromosome), "1001");
  EXPECT_DOUBLE_EQ(m[3].fitness, 0);
  EXPECT_EQ(Bits(m[3].chromosome), "1111");
}

TEST_F(PoolFile, AnIntegerPoolLoadsUnderTheRealDatatype) {
  OvSetParameter("datatype", "real");
  OvSetParameter("length", "2");
  // The head line says integer but the genes are fractions. They are kept, so it is the datatype
  // in force that reads the genes; the Type has to agree only on bitwise or not.
  Load("# Ovelo v1.0 Pool\n\n# Size 2\tLength 2\tType integer\n" + kSeparator + "C00[1,1]\t0.5 -0.25 \n" +
       "C01[1,1]\t4 -1.5 \n" +
       kSeparator);
  // The message is built only when the check fails, which means there is a warning, so warnings[0]
  // is not read from an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  // These values are exact in binary floating point, so storing them in a narrower type would not
  // change them.
  EXPECT_DOUBLE_EQ(OvGetGeneReal(ov_engine->pool.current_pool->members[0].chromosome->bits, 0), 0.5);
  EXPECT_DOUBLE_EQ(OvGetGeneReal(ov_engine->pool.current_pool->members[0].chromosome->bits, 1), -0.25);
  EXPECT_DOUBLE_EQ(OvGetGeneReal(ov_engine->pool.current_pool->members[1].chromosome->bits, 0), 4);
  EXPECT_DOUBLE_EQ(OvGetGeneReal(ov_engine->pool.current_pool->members[1].chromosome->bits, 1), -1.5);
}

// What the writer gives is what the member-line check takes, for every datatype: the listing of a
// pool reads back without a word, and lists again the same where the form holds every value.
TEST_F(PoolFile, EveryDatatypesListingReadsBack) {
  const char* datatypes[] = {"bit",        "integer",      "unsigned_integer", "symbol",     "native_char",
                             "native_unsigned_char",       "native_short",     "native_unsigned_short",
                             "native_int", "native_unsigned_int", "real",      "native_float", "native_double"};
  for (const char* datatype : datatypes) {
    SCOPED_TRACE(datatype);
    OvSetParameter("datatype", datatype);
    OvSetParameter("length", "3");
    OvSetParameter("population", "5");
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvPoolInit();
    if (std::string(datatype) == "native_double") {
      // Genes that "%g" writes as words.
      OvAugmentedChromosome* m = ov_engine->pool.current_pool->members;
      // "%g" gives nan and -inf for the first two. The third, 1e-300, lies below the range of a
      // float, so it would come back as 0 if it passed through one.
      OvActions.set_gene_real(m[0].chromosome->bits, 0, std::nan(""));
      OvActions.set_gene_real(m[0].chromosome->bits, 1, -HUGE_VAL);
      OvActions.set_gene_real(m[1].chromosome->bits, 2, 1e-300);
    }
    written.clear();
    OvWritePool();
    const std::string first = written;
    warnings.clear();
    Load(InputSection(first));
    EXPECT_TRUE(warnings.empty()) << warnings[0] << "\n" << first;
    ASSERT_NE(ov_engine->pool.current_pool, nullptr);
    written.clear();
    OvWritePool();
    // The comparison is of text, since a NaN is not equal even to itself. The two datatypes named
    // here must still load without a warning, but need not list the same again.
    if (std::string(datatype) != "real" && std::string(datatype) != "native_unsigned_int") {
      EXPECT_EQ(written, first);
    }
  }
}

// The fitness is the number of set bits. It depends on nothing else, so a pool read back from a
// file gets the same fitness as before when it is evaluated again.
int CountOnes(OvChromosome* c, double* fitness) {
  int ones = 0;
  for (int p = 0; p < c->length; ++p) ones += OvBitGet(c->bits, p);
  *fitness = ones;
  return 0;
}

// Gives everything after the first match to the end of the text, not just one section, so
// comparing two results also compares whatever follows the pool. A missing header gives an empty
// string.
std::string SectionFrom(const std::string& text, const std::string& header) {
  size_t at = text.find(header);
  return at == std::string::npos ? std::string() : text.substr(at + header.size());
}

// Collects the lines under the column headings up to the first blank one. When the headings are
// missing the stream is empty and so is the result.
std::vector<std::string> StatisticsRows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(SectionFrom(text, "Gen\tMin\tMax\tMean\tSD\t\n"));
  std::string line;
  while (std::getline(in, line) && !line.empty()) rows.push_back(line);
  return rows;
}

#ifndef OVELO_SOURCE_DIR
// With this fallback the script is found only when the test is run from the top of the source
// tree.
#define OVELO_SOURCE_DIR "."
#endif

// Run, convert the output into an input file, load it and continue.
TEST_F(PoolFile, ResumeARunFromItsOutputFile) {
  // The output has to reach the file, so the engine's own writer takes the place of the one that
  // captures text.
  OvActions.write_text = OvDefaultActions.write_text;
  OvActions.evaluate = CountOnes;
  const std::string first = Path("first.ovl"), resume = Path("resume.ovl");
  const std::string second = Path("second.ovl"), third = Path("third.ovl");
  {
    const char* argv[] = {"test", "population", "6", "length", "12", "generations", "5", "seed", "3",
                          "report_final_pool", "on", "output_file", first.c_str(), "first_generation", "0"};
    OvRun(nullptr, 15, argv);
  }
  // The run leaves its pool held, and the next run could not make one while it is.
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  // The file must be closed before it is read back, or text still in the buffer would be missing
  // from it.
  OvCloseOutputFile();
  const std::string first_text = ReadFile(first);
  ASSERT_NE(SectionFrom(first_text, "# Pool \n"), "") << first_text;
  // The run moves first_generation on by the generations it did, from 0 to 5; that is where a
  // resumed run has to start.
  ASSERT_EQ(OvParams.first_generation, 5);

  std::string command = std::string(OVELO_SOURCE_DIR) + "/scripts/output_to_input '" + first + "' '" + resume + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string resume_text = ReadFile(resume);
  EXPECT_NE(resume_text.find("# Ovelo v1.0 Configuration\n"), std::string::npos);
  EXPECT_NE(resume_text.find("# Ovelo v1.0 Statistics\n"), std::string::npos);
  EXPECT_NE(resume_text.find("# Ovelo v1.0 Pool\n"), std::string::npos);

  // Zero further generations: the loaded pool is listed unchanged, at generation 5.
  OvParams.first_generation = 0;
  // Wrong on purpose, like the generation above: the 6 and the 5 checked after the run can then
  // come only from the loaded file.
  OvParams.population = 20;
  {
    const char* argv[] = {"test", "generations", "0", "output_file", second.c_str()};
    OvRun(resume.c_str(), 5, argv);
  }
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvCloseOutputFile();
  EXPECT_EQ(OvParams.population, 6);
  EXPECT_EQ(OvParams.first_generation, 5);
  const std::string second_text = ReadFile(second);
  EXPECT_EQ(SectionFrom(second_text, "# Pool \n"), SectionFrom(first_text, "# Pool \n"));
  std::vector<std::string> first_rows = StatisticsRows(first_text), second_rows = StatisticsRows(second_text);
  // Five generations give six rows, 0 to 5, as the starting pool has a row too. The run of zero
  // generations therefore has one row, which must equal row 5 of the first run.
  ASSERT_EQ(first_rows.size(), 6u);
  ASSERT_EQ(second_rows.size(), 1u);
  EXPECT_EQ(second_rows[0], first_rows[5]);

  // Three more, with the file named by "load": the rows continue from 5.
  OvParams.first_generation = 0;
  {
    const char* argv[] = {"test", "load", resume.c_str(), "generations", "3", "output_file", third.c_str()};
    OvRun(nullptr, 7, argv);
  }
  // 5 from the file and 3 more.
  EXPECT_EQ(OvParams.first_generation, 8);
  OvCloseOutputFile();
  std::vector<std::string> rows = StatisticsRows(ReadFile(third));
  ASSERT_EQ(rows.size(), 4u);
  // The rows are for generations 5 to 8, written with two digits and a tab, such as "05\t". The
  // fixed "0" in front holds up to generation 9.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(0, 3), "0" + std::to_string(5 + i) + "\t");
  EXPECT_TRUE(warnings.empty()) << warnings[0];
}

}  // namespace

namespace {

// Every listing and row fails to reach a full disk; the run still completes, and the close fails.
TEST_F(PoolFile, AFullDiskDoesNotStopTheRun) {
  // Every write to this device fails as if the disk were full, which needs no real disk to be
  // filled.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OvActions.write_text = OvDefaultActions.write_text;
  OvActions.evaluate = CountOnes;
  // Four members of 300 bits make each listing more than 1200 characters, and there is one for
  // every pool, so writes can already fail during the run and not just at the close.
  const char* argv[] = {"test", "population", "4", "length", "300", "generations", "3", "first_generation", "0",
                        "report_every_pool", "on", "output_file", "/dev/full"};
  OvRun(nullptr, 13, argv);
  EXPECT_EQ(OvParams.first_generation, 3);
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  EXPECT_EQ(ov_engine->pool.current_pool->size, 4);
  // The lost writes are reported when the file is closed.
  EXPECT_EXIT(OvCloseOutputFile(), ::testing::ExitedWithCode(1),
              "Failed to write output_file \\[/dev/full\\] \\(No space left on device\\)");
  // The check above closed the file in a child process; here it is still open. An ordinary close
  // would end this process as it ended the child, so the file is given up instead.
  OvAbandonOutputFile();
}

// A pool section that passes its checks, after which making the pool fails: the fatal error
// unwinds the reading, as in a host call, and the file is closed all the same. Hundreds of such
// calls in one process would otherwise use up its descriptors.
TEST_F(PoolFile, AFatalErrorWhileReadingClosesTheInputFile) {
  const std::string path = Path("input.ovl");
  // The rate of 1.5 is accepted as a setting and refused only when the children are counted for
  // the new pool, so the error comes while the input file is still open.
  std::ofstream(path, std::ios::binary) << "length 4\nreplacement_rate 1.5\n# Ovelo v1.0 Pool\n\n"
                                        << kListing.substr(kListing.find("# Size"));
  OvActions.fatal_error = ThrowFatal;
  const int before = OpenDescriptors();
  // A descriptor lost in each call would add up to 300 by the last check, far from a chance
  // difference.
  for (int call = 0; call < 300; ++call) {
    // Declared inside the loop so that a call that does not throw leaves it empty and fails the
    // check, instead of passing on the message of the call before.
    std::string text;
    try {
      OvLoadInput(path.c_str());
    } catch (const Fatal& fatal) {
      text = fatal.text;
    }
    ASSERT_EQ(text, "Replacement Rate must be in the range [0,1] if replacement_rate_type is proportion");
    // Closing is not enough: the engine's pointer must be cleared too, or it would refer to a
    // closed stream.
    ASSERT_EQ(ov_engine->input.input_stream, nullptr);
    OvPoolFree(ov_engine->pool.current_pool);  // as the host does before its next call
    ov_engine->pool.current_pool = nullptr;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
