// Input files: the search path, configuration lines, section headers, statistics and scale factors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "params/config_input.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "report/listings.h"
#include "report/output.h"
#include "representation/datatypes.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// An alias, not a copy: a warning raised during a test appears here at once, and a clear between
// two cases empties the shared list itself.
std::vector<std::string>& warnings = ovtest::Warnings();
std::string& written = ovtest::Report();
using ovtest::CaptureText;
using ovtest::CaptureWarning;

// A fatal error that ends the call by unwinding, as the host's does.
struct Fatal {
  // An owned copy, so the message stays readable after unwinding has destroyed the buffer the
  // caller built it in.
  std::string text;
};
// Never returns normally; the int result is there only so that the function fits the type of the
// fatal_error slot.
int ThrowFatal(const char* text) { throw Fatal{text}; }

// The text of the fatal error the body ends with, or empty when it returns.
template <typename Body>
std::string FatalText(Body body) {
  OvTextFn saved = OvActions.fatal_error;
  // The slot is global, so it is put back after the catch, a point reached both when the body
  // returns and when it ends with Fatal.
  OvActions.fatal_error = ThrowFatal;
  std::string text;
  try {
    body();
  } catch (const Fatal& fatal) {
    text = fatal.text;
  }
  OvActions.fatal_error = saved;
  return text;
}

int evaluations = 0;
// Stands in the evaluate slot to show whether a run got as far as evaluating. It would give every
// chromosome fitness 0, but the fatal-error test expects the count to stay at 0.
int CountEvaluation(OvChromosome*, double* fitness) {
  ++evaluations;
  *fitness = 0.0;
  return 0;
}

// Fixture for loading text through a real file. Besides the engine state that the base class looks
// after, it controls two kinds of state that outlive a single load: the scale factor arrays and
// the two search path variables.
class ConfigInput : public ovtest::EngineFixture {
 protected:
  // Environment variables belong to the process, so a directory set by one test would otherwise
  // join the search of the next. The factors are released first because SetScale works through
  // ov_engine, which the base class may then clean up.
  void TearDown() override {
    SetScale({});
    unsetenv("OVELO_USERDIR");
    unsetenv("OVELO_SYSDIR");
    EngineFixture::TearDown();
  }
  // Writes the text under a fixed name and loads it by its full path, so the search directories
  // play no part. Messages about the text therefore name input.ovl in dir_.
  void Load(const std::string& text) { OvLoadInput(File("input.ovl", text).c_str()); }
  // Replaces the engine's scale factors by the given pairs of factor and offset; an empty list
  // removes them. The delete[] also meets arrays that a loaded ScaleFactors section left behind,
  // so the loader has to allocate them with new[] as this function does.
  static void SetScale(const std::vector<std::pair<double, double>>& entries) {
    delete[] ov_engine->representation.scale_factor;
    delete[] ov_engine->representation.scale_offset;
    // Pointers and count are cleared before the early return, so "no factors" is a null pointer
    // with count 0, and a repeated call deletes null, which does nothing.
    ov_engine->representation.scale_factor = ov_engine->representation.scale_offset = nullptr;
    ov_engine->representation.scale_count = 0;
    if (entries.empty()) return;
    ov_engine->representation.scale_factor = new double[entries.size()];
    ov_engine->representation.scale_offset = new double[entries.size()];
    for (size_t i = 0; i < entries.size(); ++i) {
      ov_engine->representation.scale_factor[i] = entries[i].first;
      ov_engine->representation.scale_offset[i] = entries[i].second;
    }
    ov_engine->representation.scale_count = static_cast<int>(entries.size());
  }
  // Gives the factors in the form SetScale takes, so a test can compare the whole state in one
  // expression. A null array reads as an empty list.
  static std::vector<std::pair<double, double>> Scale() {
    std::vector<std::pair<double, double>> entries;
    if (ov_engine->representation.scale_factor == nullptr) return entries;
    for (int i = 0; i < ov_engine->representation.scale_count; ++i) entries.push_back({ov_engine->representation.scale_factor[i], ov_engine->representation.scale_offset[i]});
    return entries;
  }
};

TEST_F(ConfigInput, ConfigurationLinesOneByOne) {
  Load(
      "population 30\n"
      "\n"
      "# a comment population 99\n"
      "  datatype\tinteger\n"
      "output_file \"my results.ovl\" extra\n"
      "Population 40\n"
      "elitism\n"
      "# Ovelo v1.0 Configuration\n"
      "length 12\n"
      "Bogus 1\n"
      "normalisation minimise\n");
  // Still 30: the 99 stands in a comment line, and the 40 belongs to "Population", which does not
  // match because names are case sensitive.
  EXPECT_EQ(OvParams.population, 30);
  EXPECT_STREQ(OvNameChoiceCurrent(&OvParams.datatype), "integer");
  // The quotes keep the blank inside the value, and the word after the closing quote is dropped.
  EXPECT_STREQ(OvParams.output_file, "my results.ovl");
  // The text has no line for file_output; the value 1 is expected after a line that names only
  // output_file.
  EXPECT_EQ(OvParams.file_output, 1);
  EXPECT_EQ(OvParams.elitism, 1);
  EXPECT_EQ(OvParams.length, 12);
  // Each names the file and the line, and what the name or the value could have been.
  const std::string file = "Configuration file " + dir_ + "/input.ovl";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          file + " line 6: unknown parameter Population; the nearest name is population",
                          file + " line 7: Switch [elitism] given value []; use \"on\" or \"off\"",
                          file + " line 10: unknown parameter Bogus; the nearest name is bias",
                          file + " line 11: Action [normalisation]: unrecognised option [minimise] ignored; the "
                                 "options are direct, reverse, invert, scale, reverse_scale, mean_scale, "
                                 "reverse_mean_scale, rank_linear, reverse_rank_linear, rank_geometric, "
                                 "reverse_rank_geometric"}));
}

// The result is 1 when the line holds a name and 0 when it holds only separators. A "#" is an
// ordinary name here, as "  # x" shows, so leaving out comments is the business of the code that
// calls the splitter.
TEST_F(ConfigInput, SplittingALine) {
  struct Case {
    const char* line;
    int result;
    const char* name;
    const char* value;
  };
  // An opening quote without a partner takes the rest of the line but not its line feed. An empty
  // pair of quotes gives the same empty value as no value at all.
  const Case cases[] = {
      {"population 30\n", 1, "population", "30"},
      {"", 0, "", ""},
      {" \t \n", 0, "", ""},
      {"only\n", 1, "only", ""},
      {"name\t \tvalue trailing words\n", 1, "name", "value"},
      {"file \"a b\" extra", 1, "file", "a b"},
      {"file \"no closing quote\n", 1, "file", "no closing quote"},
      {"file \"\"", 1, "file", ""},
      {"  # x", 1, "#", "x"},
      {"a\rb c", 1, "a\rb", "c"},  // only blank, tab and line feed separate
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an output the splitter forgets to set is caught: for "only" the
    // value must turn from "stale" into the empty text.
    std::string name = "stale", value = "stale";
    EXPECT_EQ(OvSplitConfigLine(c.line, name, value), c.result) << c.line;
    // With result 0 there is no name to use, so the outputs are left unchecked.
    if (c.result == 1) {
      EXPECT_EQ(name, c.name) << c.line;
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

// The kinds 1 to 7 are known section types. 0 means the line has the header prefix but no usable
// type, and -1 means it is not a header at all, so it can be treated as an ordinary line.
TEST_F(ConfigInput, SectionHeaderKinds) {
  struct Case {
    const char* line;
    int kind;
    const char* word;
  };
  // The type word is returned in lower case and ends at a blank, so "Pool (ranked)" gives "pool".
  // "configuration_layout" needs its own kind 5: a match on its first thirteen letters alone would
  // take it for configuration, kind 1.
  const Case cases[] = {
      {"# Ovelo v1.0 Configuration\n", 1, "configuration"},
      {"# Ovelo v1.0 Statistics\n", 2, "statistics"},
      {"# Ovelo v1.0 Pool\n", 3, "pool"},
      {"# Ovelo v1.0 Pool (ranked)\n", 3, "pool"},
      {"# Ovelo v1.0 Layout\n", 4, "layout"},
      {"# Ovelo v1.0 SCREEN\n", 4, "screen"},
      {"# Ovelo v1.0 configuration_layout\n", 5, "configuration_layout"},
      {"# Ovelo v1.0 output\n", 6, "output"},
      {"# Ovelo v1.0 Output.\n", 6, "output."},
      {"# Ovelo v1.0 ScaleFactors\n", 7, "scalefactors"},
      {"# Ovelo v1.0 results\n", 0, "results"},
      {"# Ovelo v1.0Pool\n", 3, "pool"},
      {"# Ovelo v1.0\n", 0, ""},        // no type word: unrecognised
      {"# Ovelo vX Pool\n", 0, ""},     // no version: unrecognised
      {"# ovelo v1.0 Pool\n", -1, ""},  // case matters in the prefix
      {"#Ovelo v1.0 Pool\n", -1, ""},
      {" # Ovelo v1.0 Pool\n", -1, ""},
      {"# Pool \n", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    // The word must be emptied even when the line is no header, or the caller would go on with the
    // type of an earlier one.
    std::string word = "stale";
    EXPECT_EQ(OvParseSectionHeader(c.line, nullptr, nullptr, &word), c.kind) << c.line;
    EXPECT_EQ(word, c.word) << c.line;
  }
  int major = -1, minor = -1;
  // The version is read as two whole numbers, so "2.13" gives 2 and 13, not a fraction. Null is
  // accepted for an output that the caller does not want, here the word and above the two numbers.
  EXPECT_EQ(OvParseSectionHeader("# Ovelo v2.13 Statistics\n", &major, &minor, nullptr), 2);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 13);
}

// A section that is not for the loader is skipped up to the next header, whatever its lines say.
// Known kinds such as layout, output and screen are skipped silently; the unknown type "results"
// is skipped with a warning.
TEST_F(ConfigInput, SkippedAndUnknownSectionsArePassedOver) {
  Load(
      "length 11\n"
      "# Ovelo v1.0 Layout\n"
      "population 99\n"
      "# Ovelo v1.0 output\n"
      "length 99\n"
      "# Ovelo v1.0 screen\n"
      "length 98\n"
      "# Ovelo v1.0 configuration_layout\n"
      "length 97\n"
      "# Ovelo v1.0 results\n"
      "population 98\n"
      "# Ovelo v1.0 Configuration\n"
      "population 41\n"
      "# Ovelo v1.0 Layout\n");
  // The text before the first header counts as configuration, so 11 is set, and the later values
  // 99, 98 and 97 stand in skipped sections.
  EXPECT_EQ(OvParams.length, 11);
  EXPECT_EQ(OvParams.population, 41);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Unrecognised section type <results> found in input file"}));
}

// The reader hands over a long line in pieces, and the loader treats a piece like a line of its
// own. The test places a complete setting at the start of both pieces to make this visible.
TEST_F(ConfigInput, LinesAreReadInPiecesOf99Characters) {
  // Nine characters of setting and 90 blanks make 99, so the first piece ends exactly before
  // "population". The second has 13 and 8, that is 21 characters.
  std::string first_piece = "length 12" + std::string(90, ' ');
  std::string second_piece = "population 33" + std::string(8, ' ');
  ASSERT_EQ(first_piece.size(), 99u);
  ASSERT_EQ(second_piece.size(), 21u);
  std::string path = File("long.ovl", first_piece + second_piece + "\nBogus 1\n");

  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string line = "stale";
  // The reader only increments this counter, so a direct call has to start it from zero.
  ov_engine->input.config_line_number = 0;
  ASSERT_TRUE(OvReadInputLine(f, line, OV_CONFIG_LINE_CHARS));
  EXPECT_EQ(line, first_piece);
  ASSERT_TRUE(OvReadInputLine(f, line, OV_CONFIG_LINE_CHARS));
  EXPECT_EQ(line, second_piece + "\n");
  ASSERT_TRUE(OvReadInputLine(f, line, OV_CONFIG_LINE_CHARS));
  EXPECT_EQ(line, "Bogus 1\n");
  // At the end of the file the line is emptied and the counter stays: four calls, but a count of
  // 3.
  EXPECT_FALSE(OvReadInputLine(f, line, OV_CONFIG_LINE_CHARS));
  EXPECT_EQ(line, "");
  EXPECT_EQ(ov_engine->input.config_line_number, 3);
  std::fclose(f);

  OvLoadInput(path.c_str());
  EXPECT_EQ(OvParams.length, 12);
  EXPECT_EQ(OvParams.population, 33);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Configuration file " + path +
                                                " line 3: unknown parameter Bogus; the nearest name is bias"}));
}

// The splitter keeps a carriage return inside a word, yet a file with CR LF line ends must not
// yield the name "run.ovl\r". The last line counts although no line feed ends it.
TEST_F(ConfigInput, CarriageReturnsAndAMissingLastLineFeed) {
  Load("output_file run.ovl\r\npopulation 17");
  EXPECT_STREQ(OvParams.output_file, "run.ovl");
  EXPECT_EQ(OvParams.population, 17);
  EXPECT_TRUE(warnings.empty());
}

// The empty text is passed on as a value, not ignored, and an integer parameter reads it as 0.
TEST_F(ConfigInput, ALineWithANameOnlySetsTheEmptyText) {
  Load("population\n");
  EXPECT_EQ(OvParams.population, 0);
}

// The name is tried as given, then in OVELO_USERDIR, then in OVELO_SYSDIR. The files are added
// from the last place to the first, so each new one has to win over those already there.
TEST_F(ConfigInput, SearchPath) {
  std::string user = dir_ + "/user", sys = dir_ + "/sys";
  fs::create_directories(user);
  fs::create_directories(sys);
  // One of the files goes into the working directory, which test processes running at the same
  // time may share; the process number keeps their names apart.
  const std::string name = "ovelo_search_" + std::to_string(getpid()) + ".ovl";
  auto put = [&](const std::string& where, int population) {
    std::ofstream(where + "/" + name) << "population " << population << "\n";
  };
  // The population loaded tells which file was found: 1 for the working directory, 2 for the
  // user's and 3 for the system's. The reset to 0 makes a load that sets nothing visible.
  auto loaded = [&]() {
    OvParams.population = 0;
    warnings.clear();
    OvLoadInput(name.c_str());
    return OvParams.population;
  };
  put(sys, 3);
  setenv("OVELO_SYSDIR", sys.c_str(), 1);
  EXPECT_EQ(loaded(), 3);
  put(user, 2);
  setenv("OVELO_USERDIR", user.c_str(), 1);
  EXPECT_EQ(loaded(), 2);
  put(".", 1);
  EXPECT_EQ(loaded(), 1);
  fs::remove(name);
  setenv("OVELO_USERDIR", "", 1);  // empty counts as unset
  // The user's file with population 2 still exists, so reaching 3 proves that the empty variable
  // added no directory to the search.
  EXPECT_EQ(loaded(), 3);
  // A directory where the file is looked for first is passed over like a missing file.
  fs::create_directories(name);
  EXPECT_EQ(loaded(), 3);
  fs::remove(name);
  unsetenv("OVELO_SYSDIR");
  // With neither variable giving a directory, only the name itself was tried, and the message has
  // no "tried also" part.
  EXPECT_EQ(FatalText([&] { loaded(); }), "Failed to open input file " + name + ": No such file or directory");
  EXPECT_EQ(OvParams.population, 0);
  EXPECT_EQ(OvOpenInputFile(nullptr), nullptr);
}

// A file that cannot be read, named by the caller or by "load", ends the run before anything runs,
// naming the file and why, for every place the search tried.
TEST_F(ConfigInput, AnInputFileThatCannotBeOpenedIsFatal) {
  const std::string user = dir_ + "/user";
  fs::create_directories(user);
  const std::string missing = dir_ + "/missing.ovl";
  const std::string locked = File("locked.ovl", "population 9\n");
  fs::permissions(locked, fs::perms::none);
  // The permission case cannot fail for root, so its message is left empty and the loop passes
  // over it.
  const bool root = geteuid() == 0;  // reads whatever the permissions say
  struct Case {
    std::string name;
    const char* userdir;  // null: unset
    std::string message;
  } cases[] = {
      {missing, nullptr, "Failed to open input file " + missing + ": No such file or directory"},
      {dir_, nullptr, "Failed to open input file " + dir_ + ": Is a directory"},
      {"missing.ovl", user.c_str(),
       "Failed to open input file missing.ovl: No such file or directory; tried also " + user +
           "/missing.ovl: No such file or directory"},
      {locked, nullptr, root ? "" : "Failed to open input file " + locked + ": Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.message.empty()) continue;
    SCOPED_TRACE(c.name);
    if (c.userdir != nullptr) {
      setenv("OVELO_USERDIR", c.userdir, 1);
    } else {
      unsetenv("OVELO_USERDIR");
    }
    // The same failure is provoked in two ways: with the file as the first argument of OvRun, and
    // with a "load" argument.
    for (bool by_load : {false, true}) {
      OvParams.population = 5;
      evaluations = 0;
      OvActions.evaluate = CountEvaluation;
      // The pair after "load" would set population to 7. The value 5 checked below shows that the
      // settings are not applied when the file before them fails.
      std::vector<const char*> argv = {nullptr, "load", c.name.c_str(), "population", "7"};
      EXPECT_EQ(FatalText([&] {
                  if (by_load) {
                    OvRun(nullptr, static_cast<int>(argv.size()), argv.data());
                  } else {
                    OvRun(c.name.c_str(), 1, argv.data());
                  }
                }),
                c.message)
          << (by_load ? "load" : "caller's file");
      EXPECT_EQ(evaluations, 0);
      EXPECT_EQ(ov_engine->pool.current_pool, nullptr);
      EXPECT_EQ(OvParams.population, 5);
      // The failed open must not leave a stream behind for a later load to find.
      EXPECT_EQ(ov_engine->input.input_stream, nullptr);
    }
  }
  fs::permissions(locked, fs::perms::owner_all);
}

// Values as they reach the registry from a file: blanks, quotes and line ends around a number are
// no reason to warn, anything else in the value is.
TEST_F(ConfigInput, NumbersFromAFileWarnOnlyWhenTheValueIsMoreThanANumber) {
  // The four lines end in CR LF, LF, tab with LF, and a bare CR at the end of the file; the bias
  // also has blanks inside its quotes.
  Load("population 30\r\nbias \" 0.5 \"\ngenerations\t12\t\ncrossover_rate 1\r");
  EXPECT_EQ(OvParams.population, 30);
  EXPECT_EQ(OvParams.bias, 0.5);
  EXPECT_EQ(OvParams.generations, 12);
  EXPECT_EQ(OvParams.crossover_rate, 1.0);
  // The message is evaluated only when the check fails, so warnings[0] is read only when the list
  // has an element.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  Load("population 1e3\nbias \"0,05\"\n");
  // The number ends at the first character that does not fit: "1e3" gives the integer 1 and "0,05"
  // gives 0. The value is used in spite of the warning.
  EXPECT_EQ(warnings, (std::vector<std::string>{"Parameter population value [1e3] is not an integer; 1 is used",
                                                "Parameter bias value [0,05] is not a number; 0 is used"}));
}

// A pool of two chromosomes of four bits. It is accepted only while the length parameter is 4,
// which the tests set first or deliberately miss.
const char kPoolSection[] =
    "# Ovelo v1.0 Pool\n"
    "\n"
    "# Size 2\tLength 4\tType bitwise\n"
    "# -------------------------------------------\n"
    "C00[3,0.6667]\t1010\n"
    "C01[1.5,0.3333]\t0011\n"
    "# -------------------------------------------\n";

// Builds a section whose table is closed by the blank line at the end, so that another section can
// follow directly.
std::string Statistics(const std::string& rows, const char* heading = "Gen\tMin\tMax\tMean\tSD\t\n") {
  return "# Ovelo v1.0 Statistics\n\n" + std::string(heading) + rows + "\n";
}

TEST_F(ConfigInput, ResumeFromTheSavedGeneration) {
  OvSetParameter("length", "4");
  OvParams.first_generation = 3;
  // The last row decides, so 57 replaces 50. It reaches first_generation only because the pool
  // after it is accepted as well.
  Load(Statistics("50\t1\t2\t1.5\t0.5\t\n57\t1\t2\t1.5\t0.5\t\n") + kPoolSection);
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  EXPECT_EQ(ov_engine->input.resume_generation, 57);
  EXPECT_EQ(OvParams.first_generation, 57);
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  EXPECT_EQ(ov_engine->pool.current_pool->size, 2);

  // The same file with a pool that does not fit leaves the counter alone.
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvSetParameter("length", "5");
  OvParams.first_generation = 3;
  Load(Statistics("58\t1\t2\t1.5\t0.5\t\n") + kPoolSection);
  // The statistics are read before the pool is refused, so the saved generation changes to 58
  // while first_generation keeps its 3.
  EXPECT_EQ(ov_engine->input.resume_generation, 58);
  EXPECT_EQ(OvParams.first_generation, 3);
  EXPECT_EQ(ov_engine->pool.current_pool, nullptr);
}

TEST_F(ConfigInput, StatisticsRowsAndTheCounter) {
  OvSetParameter("length", "4");
  struct Case {
    std::string file;
    int resume_before;
    int resume_after;
    int first_generation_after;  // starting from 3
  };
  // The counter moves only when a file brings both statistics and a pool. A table without a Gen
  // column or without rows still counts as statistics, so the older resume value, 44 or 9, is then
  // taken over.
  const Case cases[] = {
      {Statistics("12.9\t0\t\n"), 0, 12, 3},                      // no pool: counter unchanged
      {Statistics("-3.7\t0\t\n") + kPoolSection, 0, -3, -3},      // truncated toward zero
      {Statistics("5\t0\t\n", "Min\tMax\t\n") + kPoolSection, 44, 44, 44},  // no Gen column: stale value
      {std::string(kPoolSection), 44, 44, 3},                     // pool without statistics
      {Statistics("") + kPoolSection, 9, 9, 9},                   // empty table
  };
  for (const Case& c : cases) {
    // The pool of the previous case is released here. The first case loads none, so the second
    // pass hands OvPoolFree a null pointer.
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    ov_engine->input.resume_generation = c.resume_before;
    OvParams.first_generation = 3;
    Load(c.file);
    EXPECT_EQ(ov_engine->input.resume_generation, c.resume_after) << c.file;
    EXPECT_EQ(OvParams.first_generation, c.first_generation_after) << c.file;
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigInput, SectionsCutShortByTheEndOfTheFile) {
  OvSetParameter("length", "4");
  // The texts stop after a header, within a heading, within a row, or where the members of a pool
  // should begin. None may yield a pool or disturb the population.
  const char* files[] = {
      "# Ovelo v1.0 Statistics",
      "# Ovelo v1.0 Statistics\n\nGen\t",
      "# Ovelo v1.0 Statistics\n\nGen\n7",
      "# Ovelo v1.0 ScaleFactors\n",
      "# Ovelo v1.0 Pool\n\n# Size 2\tLength 4\tType bitwise\n",
      "# Ovelo v1.0 Pool",
  };
  for (const char* file : files) {
    OvParams.population = 20;
    Load(file);
    EXPECT_EQ(ov_engine->pool.current_pool, nullptr) << file;
    EXPECT_EQ(OvParams.population, 20) << file;
  }
  // Comes from the third text, whose row "7" counts although no line feed ends it. The texts after
  // it hold no statistics and leave it alone.
  EXPECT_EQ(ov_engine->input.resume_generation, 7);
}

// Scale factors as an output file holds them, read back through an input header.
TEST_F(ConfigInput, ScaleFactorsWrittenAndReadBack) {
  OvSetParameter("length", "3");
  // The third factor has seven digits but is written with six, as 1.23457, so the values read back
  // are compared with the rounded number.
  SetScale({{2, 1}, {0.5, -1}, {1.234567, 0}});
  OvWriteScaleFactors();
  const std::string section = "# ScaleFactors \n\nno_factors 3\n2\t1\n0.5\t-1\n1.23457\t0\n\n";
  EXPECT_EQ(written, "\n" + section);

  // A different value and a different count, so the three pairs expected below can only come from
  // the file.
  SetScale({{9, 9}});
  // The first line as written, "# ScaleFactors", lacks the prefix that the header parser requires.
  // It is cut off at its line feed, and a full header takes its place.
  Load("population 5\n# Ovelo v1.0 ScaleFactors\n" + section.substr(section.find('\n') + 1) + "length 7\n");
  EXPECT_EQ(Scale(), (std::vector<std::pair<double, double>>{{2, 1}, {0.5, -1}, {1.23457, 0}}));
  EXPECT_EQ(OvParams.length, 3) << "lines after the section are passed over";
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigInput, WriterWithoutFactorsOrWithFewerThanGenes) {
  OvWriteScaleFactors();
  EXPECT_EQ(written, "");
  EXPECT_EQ(warnings, (std::vector<std::string>{"# Cannot write scale factors: none defined"}));

  OvSetParameter("length", "3");
  // One factor for three genes: the writer goes by the number of factors held, not by the
  // chromosome length, and writes "no_factors 1".
  SetScale({{2, 1}});
  OvWriteScaleFactors();
  EXPECT_EQ(written, "\n# ScaleFactors \n\nno_factors 1\n2\t1\n\n");
}

// A section takes effect as a whole or not at all. Even where the first factor line is good and
// the second is not, the old pair has to remain.
TEST_F(ConfigInput, RejectedScaleFactorSectionsChangeNothing) {
  struct Case {
    const char* body;
    std::string warning;
  };
  // The cases cover a missing count line, a count that is not positive, too few lines and
  // unreadable lines. With a count of 2000000000 and one line, the warning reports the one line
  // read, so the end of the text stops the reading.
  const Case cases[] = {
      {"\nfactors 2\n1 0\n1 0\n", "ScaleFactors section missing first line; no_factors"},
      {"\n\n1 0\n", "ScaleFactors section missing first line; no_factors"},
      {"\nno_factors 0\n", "ScaleFactors section: no_factors must be greater than zero"},
      {"\nno_factors -2\n1 0\n", "ScaleFactors section: no_factors must be greater than zero"},
      {"\nno_factors\n1 0\n", "ScaleFactors section: no_factors must be greater than zero"},
      {"\nno_factors 3\n1 0\n2 0\n", "ScaleFactors section ends after 2 of 3 factor lines; scale factors unchanged"},
      {"\nno_factors 2\n1 0\nx 1\n", "ScaleFactors section line 2 of 2 cannot be read; scale factors unchanged"},
      {"\nno_factors 2\n1\n", "ScaleFactors section line 1 of 2 cannot be read; scale factors unchanged"},
      {"\nno_factors 2000000000\n1 0\n", "ScaleFactors section ends after 1 of 2000000000 factor lines; scale factors unchanged"},
  };
  for (const Case& c : cases) {
    SetScale({{7, 8}});
    // Emptied for each case, so the comparison below demands exactly one warning per bad section.
    warnings.clear();
    Load(std::string("# Ovelo v1.0 ScaleFactors\n") + c.body);
    EXPECT_EQ(Scale(), (std::vector<std::pair<double, double>>{{7, 8}})) << c.body;
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.body;
  }
}

TEST_F(ConfigInput, ASectionCutShortHandsOverTheNextHeader) {
  SetScale({{7, 8}});
  // Two factors are announced and one follows. The reader meets the next header while looking for
  // the second and must pass it on, or "population 12" would be lost with the broken section.
  Load("# Ovelo v1.0 ScaleFactors\n\nno_factors 2\n1 0\n# Ovelo v1.0 Configuration\npopulation 12\n");
  EXPECT_EQ(Scale(), (std::vector<std::pair<double, double>>{{7, 8}}));
  EXPECT_EQ(OvParams.population, 12);
  ASSERT_EQ(warnings.size(), 1u);
}

// The Configuration section of an output file reads back as configuration text.
TEST_F(ConfigInput, TheConfigurationSectionIsAConfigurationFile) {
  OvSetParameter("population", "37");
  OvSetParameter("elitism", "off");
  OvSetParameter("mutation_rate_invert", "0.25");
  OvSetParameter("output_file", "resumed.ovl");
  OvReportConfiguration();
  const std::string section = written;
  // The text starts with "# Configuration", which is not a full section header. It passes as a
  // comment, and the lines after it are read as configuration because no header comes before them.
  ASSERT_EQ(section.compare(0, 18, "# Configuration \n\n"), 0);

  // All four values are changed after the report, so the earlier ones can only return through the
  // loaded text.
  OvSetParameter("population", "20");
  OvSetParameter("elitism", "on");
  OvSetParameter("mutation_rate_invert", "1");
  OvSetParameter("output_file", "other.ovl");
  Load(section);
  EXPECT_EQ(OvParams.population, 37);
  EXPECT_EQ(OvParams.elitism, 0);
  EXPECT_DOUBLE_EQ(OvParams.mutation_rate_invert, 0.25);
  EXPECT_STREQ(OvParams.output_file, "resumed.ovl");
  // Only warnings about unknown names are ruled out: every name that the report writes must be one
  // that the loader knows.
  for (const std::string& w : warnings) EXPECT_EQ(w.find("unknown parameter"), std::string::npos) << w;
}

}  // namespace
