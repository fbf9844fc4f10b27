// Tests of the command-line tarnel: number and CSV reading, settings, and whole runs of the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/actions.h"
#include "params/parameters.h"
#include "reservoir/reservoir.h"

namespace {

// Checks the command-line program at three levels: its text parsers called directly, the built
// program run through the shell, and the same program under real signals. CliProgram gives each
// test a scratch folder, and Run leaves the two output streams in out_ and err_ for the checks
// that follow. CliSignals starts the program with fork instead, waits for text on its standard
// error before acting, and collects it with Finish. Many tests also compare files before and after
// a run, since a failed run must not damage old results. One test calls TarnelCliMain in this
// process to see when progress lines are written.
TEST(CliText, MatricesAreReadOneRowALineInColumnMajorOrder) {
  struct Case {
    const char* text;
    size_t rows, columns;
    std::vector<double> values;
  };
  // The third text combines a UTF-8 byte order mark, comments, CRLF line ends and blank lines,
  // none of which may add a row. Text without values is a valid 0 by 0 matrix, not an error.
  const Case cases[] = {
      {"1,2\n3,4\n", 2, 2, {1, 3, 2, 4}},
      {"1 2 3", 1, 3, {1, 2, 3}},
      {"\xEF\xBB\xBF# inflow\r\n\r\n 1.5 , -2e1\r\n3,4 # end\r\n\n", 2, 2, {1.5, 3, -20, 4}},
      {"7\n8\n9\n", 3, 1, {7, 8, 9}},
      {" 1\t 2 \v\n\n5\f6", 2, 2, {1, 5, 2, 6}},  // any run of blanks separates; no final newline
      {"", 0, 0, {}},
      {"# nothing but a comment\n", 0, 0, {}},
  };
  for (const Case& c : cases) {
    CliMatrix m;
    std::string error;
    ASSERT_TRUE(CliParseMatrix(c.text, &m, &error)) << c.text << ": " << error;
    EXPECT_EQ(m.rows, c.rows) << c.text;
    EXPECT_EQ(m.columns, c.columns) << c.text;
    EXPECT_EQ(m.values, c.values) << c.text;
  }
}

TEST(CliText, BadMatricesSayWhichLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A comma promises a value, so both a doubled and a trailing comma give an empty field and an
  // error. Runs of blanks make no such promise.
  const Case cases[] = {
      {"1,2\n3\n", "line 2: 1 values, but the first row has 2"},
      {"1,2\n\n3,x\n", "line 3: \"x\" is not a number"},
      {"1,,2\n", "line 1: \"\" is not a number"},
      {"1,2,\n", "line 1: \"\" is not a number"},
      {"1 2\n\n\n3", "line 4: 1 values, but the first row has 2"},  // empty lines count
  };
  for (const Case& c : cases) {
    CliMatrix m;
    std::string error;
    EXPECT_FALSE(CliParseMatrix(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  CliMatrix m;
  std::string error;
  // A file that cannot be opened has its own message, without a line number.
  EXPECT_FALSE(CliReadMatrixFile("/nonexistent/inflow.csv", &m, &error));
  EXPECT_EQ(error, "cannot open the file");
}

TEST(CliText, NumbersAndSettingsAreRecognised) {
  double v = 0.0;
  EXPECT_TRUE(CliParseNumber(" -2.5e1 ", &v));
  EXPECT_EQ(v, -25.0);
  EXPECT_TRUE(CliParseNumber("250", &v));
  EXPECT_EQ(v, 250.0);
  // The whole text must be one number: trailing characters as in "1x" and a second value as in
  // "1,2" are refused.
  for (const char* not_number : {"", " ", "abc", "1x", "inflow.csv", "1,2"}) {
    EXPECT_FALSE(CliParseNumber(not_number, &v)) << not_number;
  }
  // Only the part before the equals sign is restricted; the value may hold blanks or dots, or be
  // empty.
  for (const char* setting : {"population=30", "output_file=run 1.ovl", "load=run.cfg", "x="}) {
    EXPECT_TRUE(CliIsSetting(setting)) << setting;
  }
  // A slash, dot or hyphen before the equals sign, or no name at all, rules a setting out. This is
  // what lets "./a=b.cfg" name a file.
  for (const char* other : {"run.cfg", "=30", "./a=b.cfg", "dir/run=1.cfg", "pop-size=3"}) {
    EXPECT_FALSE(CliIsSetting(other)) << other;
  }
}

// Runs the built program in a scratch folder and keeps what it wrote and its exit status.
class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal.
    char pattern[] = "/tmp/tarnel_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // program is started.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

  // A file that cannot be opened reads as empty text, so a check that must tell missing from empty
  // needs Listing as well.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Standard output goes to the file out unless stdout_to says otherwise (">/dev/full", ">&-").
  int Run(const std::string& arguments, const std::string& stdout_to = "") {
    // When standard output is sent elsewhere no file "out" is made, and out_ ends up empty.
    const std::string to = stdout_to.empty() ? ">'" + Path("out") + "'" : stdout_to;
    std::remove(Path("out").c_str());
    // The arguments reach the shell unquoted, so a test can pass several words and must quote
    // blanks itself. Since the command changes folder first, relative file names refer to the
    // scratch folder.
    const std::string command =
        "cd '" + dir_ + "' && '" TARNEL_CLI_PROGRAM "' " + arguments + " " + to + " 2>'" + Path("err") + "'";
    const int status = std::system(command.c_str());
    out_ = Read(Path("out"));
    err_ = Read(Path("err"));
    // Both capture files are removed so that Listing shows only what the test or the program left
    // there.
    std::remove(Path("out").c_str());
    std::remove(Path("err").c_str());
    // -1 means that the shell did not exit normally, which no expected status can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The scratch folder's entries, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A pool file to resume from, written by a first run: its output with input section headers.
  std::string ResumableFile(const std::string& name) {
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a string does not allow.
    EXPECT_EQ(Run("[] population=6 length=5 generations=3 seed=2 first_generation=0 report_final_pool=on "
                  "output_file=first.ovl"),
              0)
        << err_;
    std::string text = Read(Path("first.ovl"));
    // Turns each output header such as "# Pool \n" into the input form "# Ovelo v1.0 Pool\n". Only
    // the first occurrence of each is replaced.
    for (const char* section : {"Configuration", "Statistics", "Pool"}) {
      const std::string header = std::string("# ") + section + " \n";
      const size_t at = text.find(header);
      EXPECT_NE(at, std::string::npos) << text;
      // A missing header is already reported above; the check keeps replace from throwing on npos.
      if (at != std::string::npos) text.replace(at, header.size(), std::string("# Ovelo v1.0 ") + section + "\n");
    }
    // The first file goes away so that later listings hold only the file under the name asked for.
    std::remove(Path("first.ovl").c_str());
    Write(name, text);
    return text;
  }

  // out_ and err_ hold the latest run only; each run replaces them.
  std::string dir_, out_, err_;
};

TEST_F(CliProgram, HelpAndCommandLineMistakes) {
  // Help exits with 0, while mistakes in the command line exit with 2. Errors met once the run has
  // begun give 1, as later tests check.
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("Usage: tarnel"), std::string::npos);
  EXPECT_EQ(Run(""), 2);
  EXPECT_NE(err_.find("Usage: tarnel"), std::string::npos);
  EXPECT_EQ(Run("myfitness run.cfg"), 2);
  EXPECT_NE(err_.find("\"myfitness\" would be a MATLAB fitness function, and running one needs MATLAB or Octave"),
            std::string::npos);
  EXPECT_EQ(Run("SINGRES run.cfg"), 2);  // the keyword is exact, as in MATLAB
  EXPECT_EQ(Run("--colour singres a=1"), 2);
  EXPECT_NE(err_.find("unknown option --colour"), std::string::npos);
  EXPECT_EQ(Run("singres population=4 missing.csv"), 2);
  EXPECT_NE(err_.find("P1 (missing.csv): cannot open the file"), std::string::npos);
  // Here --record is the last word, so no file name follows it.
  EXPECT_EQ(Run("singres population=4 --record"), 2);
  EXPECT_EQ(Run("--record /nonexistent/rec.csv [] population=4"), 2);
  EXPECT_NE(err_.find("cannot write the record to /nonexistent/rec.csv"), std::string::npos);
  EXPECT_EQ(out_, "");
}

// The word defaults, then settings or load=FILE: a file after it would be taken for P1.
TEST_F(CliProgram, DefaultsWordIsFollowedBySettings) {
  Write("four.cfg", "length 4\ngenerations 2\n");
  EXPECT_EQ(Run("--quiet [] defaults length=3 generations=2"), 0) << err_;
  // The best chromosome is printed one bit to a line, so counting newlines gives the length that
  // was used.
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3);
  EXPECT_EQ(Run("--quiet [] defaults load=four.cfg"), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 4);
  EXPECT_EQ(Run("--quiet [] defaults"), 0) << err_;
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 10);  // the default length
}

// Under an address-space limit a run on threads either ends well or is refused by the memory check
// before it starts, whatever its size: what the threads take (their stacks, the batches gathered
// for them) is in the check, and nothing of them takes room the check did not count. The sizes
// span the check's edge for this limit, where before some runs ended part-way ("Memory allocation
// failed", "Could not start thread").
TEST_F(CliProgram, AThreadedRunUnderAnAddressSpaceLimitEndsWellOrIsRefusedBeforeItStarts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps address space of its own, which the limit set here would take away";
#endif
  std::string inflow, evaporation;
  for (int m = 0; m < 36; ++m) {
    inflow += std::to_string(10 + m % 12) + "\n";
    evaporation += "1\n";
  }
  Write("in.csv", inflow);
  Write("ev.csv", evaporation);
  int ended_well = 0, refused = 0;
  for (int population = 900000; population <= 1700000; population += 100000) {
    SCOPED_TRACE(population);
    const std::string command = "cd '" + dir_ + "' && ulimit -v 307200 && '" TARNEL_CLI_PROGRAM
                                "' --quiet singres population=" + std::to_string(population) +
                                " generations=1 length=12 threads=8 seed=1 in.csv ev.csv 100 50 0 5 25 1 0 >'" +
                                Path("out") + "' 2>'" + Path("err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string err = Read(Path("err"));
    if (WEXITSTATUS(status) == 0) {
      ++ended_well;
      const std::string best = Read(Path("out"));
      EXPECT_EQ(std::count(best.begin(), best.end(), '\n'), 12) << err;
      continue;
    }
    ++refused;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find("Not enough memory for this run: population " + std::to_string(population)), std::string::npos)
        << err;
    EXPECT_NE(err.find(" of the engine's bytes are for evaluating on 8 threads"), std::string::npos) << err;
  }
  EXPECT_GT(ended_well, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(CliProgram, RunErrorsCarryTheMessagesMatlabShows) {
  Write("in.csv", "10\n20\n30\n");
  Write("ev.csv", "1\n1\n1\n");
  Write("ev4.csv", "1\n1\n1\n1\n");
  // Seven scalars, which with the two matrices make the nine variables the model wants. The second
  // case below passes only six of them.
  const std::string scalars = " 100 50 0 5 25 3 0";
  struct Case {
    std::string arguments;
    std::string message;
  };
  // The messages are compared letter for letter, odd spelling, tabs and trailing blanks included,
  // so tidying one up in the program breaks this test.
  const Case cases[] = {
      {"singres", "Impropare number of input arguments. Must be at least 2.\t\t\t\t\t   "},
      {"singres population=4 in.csv ev.csv 100 50 0 5 25 3",
       "Number of additional variables for reservoir optimisation must be 9."},
      {"singres population=4 in.csv ev4.csv" + scalars, "Inflow and evaporation matrix must have the same size."},
      {"singres population=4 in.csv [] " + scalars, "All additional variables must has real values."},
      {"singres population=4 in.csv ev.csv 100 50 nan 5 25 3 0", "All additional variables must has real values."},
      {"singres population=4 length=10 in.csv ev.csv" + scalars, "Number of bits representing chromosome is incorrect."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
    EXPECT_NE(err_.find("error: " + c.message + "\n"), std::string::npos) << c.arguments << "\n" << err_;
    EXPECT_EQ(out_, "") << c.arguments;
  }
}

TEST_F(CliProgram, SingresRunPrintsBestAndWritesTheRecord) {
  // Twelve months as 3 rows: mode 2 gives three targets of 6 bits each.
  Write("in.csv", "30,5,22,8\n12,40,3,25\n18,9,33,14\n");
  Write("ev.csv", "1,1,1,1\n2,2,2,2\n1 1 1 1\n");
  const std::string args = "singres population=12 generations=15 length=18 seed=4 in.csv ev.csv 60 30 0 4 20 2 0";
  ASSERT_EQ(Run("--record rec.csv " + args), 0) << err_;
  std::vector<unsigned char> bits;
  std::istringstream lines(out_);
  double v;
  while (lines >> v) {
    ASSERT_TRUE(v == 0.0 || v == 1.0) << v;
    bits.push_back(static_cast<unsigned char>(v));
  }
  ASSERT_EQ(bits.size(), 18u);
  EXPECT_NE(err_.find("   10,  "), std::string::npos) << "progress line of generation 10";

  std::vector<std::vector<double>> record;
  std::istringstream rec(Read(Path("rec.csv")));
  std::string line;
  while (std::getline(rec, line)) {
    CliMatrix row;
    std::string error;
    ASSERT_TRUE(CliParseMatrix(line, &row, &error)) << error;
    ASSERT_EQ(row.values.size(), 3u);
    record.push_back(row.values);
  }
  ASSERT_EQ(record.size(), 15u);
  for (size_t g = 0; g < record.size(); ++g) {
    EXPECT_EQ(record[g][0], static_cast<double>(g + 1));
    EXPECT_GE(record[g][1], record[g][2]);
  }

  // The record's last best fitness is the model's score of the printed best chromosome.
  const ReservoirModel saved = ReservoirModelInForce();
  const double inflow[] = {30, 12, 18, 5, 40, 9, 22, 3, 33, 8, 25, 14};
  const double evaporation[] = {1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1};
  std::vector<double> work(5 * 12, 0.0);
  ReservoirModel& m = ReservoirModelInForce();
  m.inflow = inflow;
  m.evaporation = evaporation;
  m.month_count = 12;
  ReservoirSetScalars(60, 30, 0, 4, 20, 2, 0, 3);
  m.family = RESERVOIR_BITWISE;
  m.release = &work[0];
  m.target = &work[12];
  m.storage = &work[24];
  m.spill = &work[36];
  m.borrowable = &work[48];
  unsigned char packed[3] = {0, 0, 0};
  for (size_t q = 0; q < bits.size(); ++q) {
    if (bits[q]) packed[q / 8] |= static_cast<unsigned char>(0x80 >> (q % 8));
  }
  OvChromosome c{18, packed};
  for (int j = 0; j < 3; ++j) m.target[j] = ReservoirDecode(&c, j);
  ReservoirSimulate();
  EXPECT_EQ(ReservoirScore(), record.back()[1]);
  ReservoirModelInForce() = saved;

  // The same seed gives the same output; --quiet drops the progress lines only.
  const std::string first = out_;
  ASSERT_EQ(Run("--quiet " + args), 0);
  EXPECT_EQ(out_, first);
  EXPECT_EQ(err_.find("   10,  "), std::string::npos);
}

TEST_F(CliProgram, EmptyFitnessRunsWithAConfigurationFile) {
  // A configuration file separates name and value with a blank, not an equals sign.
  Write("run.cfg", "population 6\ngenerations 3\nlength 5\n");
  ASSERT_EQ(Run("[] run.cfg"), 0) << err_;
  std::istringstream lines(out_);
  int count = 0;
  double v;
  while (lines >> v) ++count;
  EXPECT_EQ(count, 5);
}


TEST_F(CliProgram, AnArgumentWithAnEqualsSignIsASettingOrAnExistingFile) {
  // The hyphen keeps this name from being read as a setting, so it works as it stands. "a=b.cfg"
  // would be a valid setting and is reached as "./a=b.cfg" below.
  Write("pop-size=3.cfg", "population 4\ngenerations 2\nlength 3\n");
  Write("a=b.cfg", "population 4\ngenerations 2\nlength 2\n");
  Write("in-1=x.csv", "1,2\n");
  struct Case {
    std::string arguments;
    int status;
    std::string message;  // in standard error; for a run, the number of values printed
  };
  const std::string not_setting = "\" is neither a setting nor an existing file: a setting is name=value, the name "
                                  "made of letters, digits and underscores, as in population=30\n";
  // The files set different lengths, 3 and 2, so the number of lines printed shows which one was
  // read. run.cfg is not created here, yet the misplaced setting after it is what gets reported.
  const Case cases[] = {
      {"[] pop-ulation=4", 2, "tarnel: \"pop-ulation=4" + not_setting},
      {"[] =4", 2, "tarnel: \"=4" + not_setting},
      {"[] 'a b=3'", 2, "tarnel: \"a b=3" + not_setting},
      {"[] population=4 pop-ulation=4", 2, "tarnel: \"pop-ulation=4" + not_setting},
      {"[] population=4 length=2 generations=1 7 generations=5", 2,
       "tarnel: the setting \"generations=5\" stands where P2 belongs; settings go right after FITNESS, before P1"},
      {"[] run.cfg population=4", 2, "tarnel: the setting \"population=4\" stands where P1 belongs"},
      // A file whose name is no setting is the file; one named like a setting needs a path.
      {"[] pop-size=3.cfg", 0, "3"},
      {"[] ./a=b.cfg", 0, "2"},
      {"[] population=4 length=2 generations=1 in-1=x.csv", 0, "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments), c.status) << c.arguments << "\n" << err_;
    // For a run that succeeds, message is the expected line count; otherwise it is text to find in
    // standard error.
    if (c.status == 0) {
      EXPECT_EQ(std::to_string(std::count(out_.begin(), out_.end(), '\n')), c.message) << c.arguments;
    } else {
      EXPECT_NE(err_.find(c.message), std::string::npos) << c.arguments << "\n" << err_;
      EXPECT_EQ(out_, "") << c.arguments;
    }
  }
}

// A setting whose name is no parameter, or whose value the parameter does not take, is a mistake on
// the command line: nothing runs, and the message names the setting and what would be taken.
TEST_F(CliProgram, SettingsThatMeanNothingAreMistakes) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"[] population=10 generations=5 length=8 populaton=5",
       "tarnel: setting 4 (populaton=5): unknown parameter \"populaton\"; the nearest name is population\n"},
      {"[] defaults normalisation=minimise",
       "tarnel: setting 2 (normalisation=minimise): parameter normalisation does not take the value \"minimise\"; "
       "its values are direct, reverse, invert, scale, reverse_scale, mean_scale, reverse_mean_scale, rank_linear, "
       "reverse_rank_linear, rank_geometric, reverse_rank_geometric\n"},
      {"[] elitism=sometimes", "tarnel: setting 1 (elitism=sometimes): parameter elitism does not take the value "
                               "\"sometimes\"; its values are on, off (or true, false, yes, no, 1, 0)\n"},
      {"[] length=3 defaults=", "tarnel: setting 2 (defaults=): defaults must come first"},
      {"[] length=3 load=run.cfg", "tarnel: setting 2 (load=run.cfg): load must come first, or right after defaults\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments), 2) << c.arguments << "\n" << err_;
    EXPECT_NE(err_.find(c.message), std::string::npos) << c.arguments << "\n" << err_;
    EXPECT_EQ(out_, "") << c.arguments;
  }
  EXPECT_EQ(Run("--quiet [] defaults elitism=0 generations=2 length=3"), 0) << err_;
}

// A failed run, an in-place resume included, leaves the files it would have replaced as they were.
TEST_F(CliProgram, AFailedRunLeavesTheOldFiles) {
  // The exact text is kept so that the file can be compared with it after the failed run.
  const std::string pool = ResumableFile("pool.ovl");
  Write("rec.csv", "old record\n");
  Write("in.csv", "1\n2\n");
  // The reservoir model refuses its inputs after the pool was read and the output file opened.
  EXPECT_EQ(Run("--record rec.csv singres load=pool.ovl output_file=pool.ovl in.csv"), 1);
  EXPECT_NE(err_.find("error: Number of additional variables for reservoir optimisation must be 9."),
            std::string::npos)
      << err_;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Read(Path("pool.ovl")), pool);
  EXPECT_EQ(Read(Path("rec.csv")), "old record\n");
  // The failed run's output is in the .partial file. Its header is in the output form, without
  // "Ovelo v1.0", so it is not a copy of the input.
  EXPECT_NE(Read(Path("pool.ovl.partial")).find("# Configuration \n"), std::string::npos);
  EXPECT_EQ(Listing(), std::vector<std::string>({"in.csv", "pool.ovl", "pool.ovl.partial", "rec.csv"}));

  // The same resume that ends well replaces both.
  ASSERT_EQ(Run("--record rec.csv [] load=pool.ovl output_file=pool.ovl generations=2"), 0) << err_;
  const std::string resumed = Read(Path("pool.ovl"));
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(resumed.rfind("# Configuration \n", 0), 0u);
  EXPECT_NE(resumed.find("# Pool \n"), std::string::npos);
  // The first run ended at generation 3, so two more are numbered 4 and 5. The empty fitness
  // scores 0, hence the zeros.
  EXPECT_EQ(Read(Path("rec.csv")).rfind("4,0,0\n5,0,0\n", 0), 0u) << Read(Path("rec.csv"));
  EXPECT_EQ(Listing(), std::vector<std::string>({"in.csv", "pool.ovl", "pool.ovl.partial", "rec.csv"}));
}

// Results that cannot be written make the run fail, and say so.
TEST_F(CliProgram, ResultsThatCannotBeWrittenAreErrors) {
  Write("rec.csv", "old record\n");
  const std::string run = " [] population=4 generations=2 length=3 ";
  struct Case {
    std::string arguments;
    std::string stdout_to;
    std::string message;
  } cases[] = {
      {run, ">/dev/full",
       "tarnel: cannot write the best chromosome to standard output (No space left on device); the output file "
       "and the record were left as they were\n"},
      {run, ">&-", "tarnel: standard output is closed, so the best chromosome could not be written; nothing was run\n"},
      {"--record rec.csv" + run, ">/dev/full", "tarnel: cannot write the best chromosome to standard output"},
      {"--record /dev/full" + run, "",
       "tarnel: cannot write the record to /dev/full (No space left on device); the output file and the record "
       "were left as they were\n"},
      {run + "output_file=/dev/full", "",
       "error: Failed to write output_file [/dev/full] (No space left on device)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.arguments, c.stdout_to), 1) << c.arguments << " " << c.stdout_to << "\n" << err_;
    EXPECT_NE(err_.find(c.message), std::string::npos) << c.arguments << " " << c.stdout_to << "\n" << err_;
    EXPECT_EQ(Read(Path("rec.csv")), "old record\n");
    EXPECT_EQ(Listing(), std::vector<std::string>({"rec.csv"})) << c.arguments;
  }
}

// Records the generation counter at every write, to show when the text arrived.
class WhenWritten : public std::streambuf {
 public:
  // Each piece is stored with the value OvParams.first_generation had when it arrived; the program
  // moves that field on as the run goes.
  std::vector<std::pair<int, std::string>> pieces;

 protected:
  // No buffer is set up, so a single character comes straight here and is recorded at once.
  int overflow(int c) override {
    if (c != EOF) pieces.emplace_back(OvParams.first_generation, std::string(1, static_cast<char>(c)));
    return c;
  }
  // A block is kept as one piece, and returning n tells the stream that all of it was taken.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pieces.emplace_back(OvParams.first_generation, std::string(s, static_cast<size_t>(n)));
    return n;
  }
};

TEST(CliProgress, LinesAreWrittenAsTheRunGoes) {
  for (bool quiet : {false, true}) {
    WhenWritten progress;
    std::ostream err(&progress);
    std::ostringstream out;
    std::vector<std::string> words = {"tarnel", "[]", "population=4", "length=2", "generations=30",
                                      "first_generation=0"};
    if (quiet) words.insert(words.begin() + 1, "--quiet");
    // argv points into the strings of words, so words must not change from here on; --quiet is
    // inserted before this for that reason.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    ASSERT_EQ(TarnelCliMain(static_cast<int>(argv.size()), argv.data(), out, err), 0);
    const std::string best = out.str();
    EXPECT_EQ(std::count(best.begin(), best.end(), '\n'), 2);
    std::vector<int> lines;
    for (const auto& piece : progress.pieces) {
      int generation = 0;
      // A piece that starts with a number is taken for a progress line, and other text is passed
      // over. The start of a line must therefore arrive in one piece.
      if (std::sscanf(piece.second.c_str(), " %d,  ", &generation) == 1) {
        // Written in the generation it reports, not after the run.
        EXPECT_EQ(piece.first, generation) << piece.second;
        lines.push_back(generation);
      }
    }
    // A line comes every tenth generation, so 30 generations give exactly three, and --quiet gives
    // none.
    EXPECT_EQ(lines, quiet ? std::vector<int>() : std::vector<int>({10, 20, 30}));
  }
}

// The built program under real signals: started with standard error on a pipe, so that the test
// can wait for what it says.
class CliSignals : public CliProgram {
 protected:
  void TearDown() override {
    // pid_ is still positive only when a failed check ended the test before Finish. The program is
    // then killed and reaped, so that it does not outlive its folder.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_pipe_ >= 0) close(err_pipe_);
    if (fifo_writer_ >= 0) close(fifo_writer_);
    // The folder is removed last, once the program that used it is gone.
    CliProgram::TearDown();
  }

  // Returns as soon as the program is forked, so a test must wait for some sign of life before it
  // sends a signal.
  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {TARNEL_CLI_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // The file lies beside the scratch folder, not in it, so it does not appear in Listing.
    const std::string out_file = dir_ + ".out";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // _exit ends the forked copy without running the test program's exit handlers or flushing
      // its buffers a second time.
      if (out < 0 || chdir(dir_.c_str()) != 0) _exit(127);
      dup2(out, 1);
      dup2(fds[1], 2);
      close(fds[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // While the parent held the write end open, reading would never reach the end of the pipe, and
    // Finish would wait for its timeout.
    close(fds[1]);
    err_pipe_ = fds[0];
    err_.clear();
  }

  // Reads standard error until it holds text; false if the program closed it first. The long
  // timeout only keeps a broken program from hanging the test.
  bool WaitFor(const std::string& text) {
    for (;;) {
      // Looked at before reading, because the text may have come in with an earlier block.
      if (err_.find(text) != std::string::npos) return true;
      pollfd p = {err_pipe_, POLLIN, 0};
      // Zero is the 60 second timeout and a negative result an error; both count as text not
      // found.
      if (poll(&p, 1, 60000) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(err_pipe_, buffer, sizeof buffer);
      if (n <= 0) return false;
      err_.append(buffer, static_cast<size_t>(n));
    }
  }

  // The exit status, with the rest of standard error and standard output read.
  int Finish() {
    // The null character is not expected in the messages, so this wait normally ends only when the
    // program closes the pipe.
    WaitFor(std::string(1, '\0'));  // to the end of standard error
    int status = 0;
    // Polls every tenth of a second, for a minute at most, until the child has ended and been
    // reaped.
    for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
    // Zero here means that it still runs. If the loop has reaped it, this call fails with -1 and
    // the status already collected stays.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ADD_FAILURE() << "tarnel did not end";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // Keeps TearDown from signalling a process number that may by now belong to another process.
    pid_ = -1;
    out_ = Read(dir_ + ".out");
    std::remove((dir_ + ".out").c_str());
    // This is the raw wait status, so callers take it apart with WIFEXITED or WIFSIGNALED.
    return status;
  }

  // A named pipe as P1: tarnel waits in reading it until the test writes. Returns once tarnel has
  // it open, so that its signal handlers are in place.
  void OfferFifo(const std::string& name) {
    ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0);
  }
  bool OpenFifo(const std::string& name) {
    for (int i = 0; i < 600; ++i) {
      // Opening a FIFO for writing without blocking fails with ENXIO until somebody has it open
      // for reading, so success shows that tarnel has reached P1.
      fifo_writer_ = open(Path(name).c_str(), O_WRONLY | O_NONBLOCK);
      if (fifo_writer_ >= 0) return true;
      // Other errors will not pass with waiting, so the attempt ends at once.
      if (errno != ENXIO) return false;
      usleep(100000);
    }
    return false;
  }

  pid_t pid_ = -1;
  int err_pipe_ = -1;
  int fifo_writer_ = -1;
};

struct SignalCase {
  int signal;
  int status;
  const char* name;
  bool second_ends = true;  // a SIGPIPE comes with every write to a closed output, so it never does
};
const SignalCase signal_cases[] = {
    {SIGINT, 130, "SIGINT"},   {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"},          {SIGQUIT, 131, "SIGQUIT"},
    {SIGUSR1, 138, "SIGUSR1"}, {SIGALRM, 142, "SIGALRM"}, {SIGPIPE, 141, "SIGPIPE", false},
};

// An endless resume in place: stopped, it prints nothing and leaves its input and record alone.
TEST_F(CliSignals, ASignalStopsAnEndlessRunAndLeavesItsFiles) {
  // One pool serves both signals, since each stopped run must leave it as it was.
  const std::string pool = ResumableFile("pool.ovl");
  Write("rec.csv", "old record\n");
  for (const SignalCase& c : signal_cases) {
    SCOPED_TRACE(c.name);
    // No generations test, and a target the fitness (always 0) never reaches.
    Start({"--record", "rec.csv", "[]", "load=pool.ovl", "output_file=pool.ovl", "stop=fitness_target",
           "fitness_target=1"});
    // A progress line shows the run is going; it comes while the run lasts.
    ASSERT_TRUE(WaitFor(",  0.000000,  0.000000 \n")) << err_;
    ASSERT_EQ(kill(pid_, c.signal), 0);
    const int status = Finish();
    // The program must end by its own exit here, not be killed by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find(std::string("tarnel: ") + c.name + " received"), std::string::npos) << err_;
    EXPECT_NE(err_.find("\nerror: The run was interrupted"), std::string::npos) << err_;
    EXPECT_EQ(Read(Path("pool.ovl")), pool);
    EXPECT_EQ(Read(Path("rec.csv")), "old record\n");
    EXPECT_EQ(Listing(), std::vector<std::string>({"pool.ovl", "pool.ovl.partial", "rec.csv"}));
  }
}

TEST_F(CliSignals, ASignalWhileTheArgumentsAreReadEndsWithoutARun) {
  Write("rec.csv", "old record\n");
  for (const SignalCase& c : signal_cases) {
    SCOPED_TRACE(c.name);
    OfferFifo("p1");
    Start({"--record", "rec.csv", "[]", "population=4", "length=2", "generations=1", "output_file=o.ovl", "p1"});
    ASSERT_TRUE(OpenFifo("p1"));
    ASSERT_EQ(kill(pid_, c.signal), 0);
    // The signal must be noticed before P1 is supplied; otherwise the short run could start and
    // finish first.
    ASSERT_TRUE(WaitFor(" received")) << err_;
    // The value and the close that follows complete P1, so the program gets past its read and can
    // act on the signal.
    ASSERT_EQ(write(fifo_writer_, "1\n", 2), 2);
    close(fifo_writer_);
    fifo_writer_ = -1;
    const int status = Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find(std::string("tarnel: ") + c.name + " received before the run started; nothing was run\n"),
              std::string::npos)
        << err_;
    EXPECT_EQ(Read(Path("rec.csv")), "old record\n");
    // o.ovl is missing from the list: the output file was not even created.
    EXPECT_EQ(Listing(), std::vector<std::string>({"p1", "rec.csv"}));
    // The next round makes the pipe again, and mkfifo fails if the name exists.
    std::remove(Path("p1").c_str());
  }
}

// However stuck the program is, the second signal of a kind ends it as that signal does.
TEST_F(CliSignals, ASecondSignalEndsTheProgramAtOnce) {
  for (const SignalCase& c : signal_cases) {
    if (!c.second_ends) continue;
    SCOPED_TRACE(c.name);
    OfferFifo("p1");
    Start({"[]", "population=4", "length=2", "generations=1", "p1"});
    ASSERT_TRUE(OpenFifo("p1"));
    ASSERT_EQ(kill(pid_, c.signal), 0);
    ASSERT_TRUE(WaitFor(" received")) << err_;
    ASSERT_EQ(kill(pid_, c.signal), 0);
    const int status = Finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(out_, "");
    close(fifo_writer_);
    fifo_writer_ = -1;
    std::remove(Path("p1").c_str());
  }
}


// A signal at any moment near the end of a run that writes a large output file: either nothing was
// replaced (and the status says the signal stopped it) or everything was, with status 0.
TEST_F(CliSignals, ASignalNearTheEndLeavesEitherAllOldOrAllNew) {
  const std::vector<std::string> run = {"--quiet", "--record", "r.csv", "[]", "population=400", "length=400",
                                        "generations=60", "seed=3", "report_every_pool=on", "output_file=o.ovl"};
  const auto started = std::chrono::steady_clock::now();
  Start(run);
  ASSERT_TRUE(WIFEXITED(Finish()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string new_output = Read(Path("o.ovl")), new_record = Read(Path("r.csv")), new_best = out_;
  ASSERT_GT(new_output.size(), 1000000u);
  ASSERT_FALSE(new_best.empty());
  int stopped = 0, finished = 0;
  for (int probe = 0; probe < 12; ++probe) {
    SCOPED_TRACE(probe);
    Write("o.ovl", "old output\n");
    Write("r.csv", "old record\n");
    std::remove(Path("o.ovl.partial").c_str());
    Start(run);
    usleep(static_cast<useconds_t>(seconds * (0.55 + 0.05 * probe) * 1e6));
    kill(pid_, SIGTERM);
    const int status = Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 143) {
      ++stopped;
      EXPECT_EQ(Read(Path("o.ovl")), "old output\n");
      EXPECT_EQ(Read(Path("r.csv")), "old record\n");
      EXPECT_EQ(out_, "");
      EXPECT_NE(err_.find("SIGTERM received"), std::string::npos) << err_;
    } else {
      ++finished;
      EXPECT_EQ(WEXITSTATUS(status), 0) << err_;
      EXPECT_EQ(Read(Path("o.ovl")), new_output);
      EXPECT_EQ(Read(Path("r.csv")), new_record);
      EXPECT_EQ(out_, new_best);
    }
    for (const std::string& name : Listing()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
  // Timing decides the split; both endings are allowed, but the probes must have reached the run.
  EXPECT_GT(stopped, 0);
}

// Standard output closed by its reader while the best chromosome is written (as "| head -c 10"
// does): the run stops as for any other signal, and neither file is replaced.
TEST_F(CliProgram, AClosedPipeWhileTheBestIsWrittenReplacesNothing) {
  Write("o.ovl", "old output\n");
  Write("r.csv", "old record\n");
  const std::string command = "cd '" + dir_ + "' && { '" TARNEL_CLI_PROGRAM "' --quiet --record r.csv [] population=4 "
                              "length=200000 generations=1 output_file=o.ovl 2>err; echo $? >status; } | head -c 10 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Read(Path("status")), "141\n") << Read(Path("err"));
  EXPECT_NE(Read(Path("err")).find("tarnel: SIGPIPE received; the results were not written\n"), std::string::npos)
      << Read(Path("err"));
  EXPECT_EQ(Read(Path("o.ovl")), "old output\n");
  EXPECT_EQ(Read(Path("r.csv")), "old record\n");
  EXPECT_EQ(Listing(), std::vector<std::string>({"err", "o.ovl", "o.ovl.partial", "r.csv", "status"}));
}

// Output files the run could not create, or that would replace one of its inputs, end it before
// it starts: no generation runs, and nothing is replaced.
TEST_F(CliProgram, AnOutputFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  Write("o.ovl", "old output\n");
  Write("run.cfg", "output_file run.cfg\npopulation 4\nlength 3\ngenerations 2\n");
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"[] population=4 length=3 output_file=no-folder/o.ovl",
       "error: Failed to open output_file [no-folder/o.ovl] (No such file or directory); nothing was run\n"},
      {"[] population=4 length=3 output_file=.", "error: Failed to open output_file [.] (Is a directory)"},
      {"[] population=4 length=3 output_file=", "error: File output is on (file_output) but no output_file name is given"},
      {"--record o.ovl [] population=4 length=3 output_file=o.ovl",
       "error: output_file [o.ovl] is also the --record file; give the two different names\n"},
      {"--record ./o.ovl [] population=4 length=3 output_file=o.ovl", "is also the --record file"},
      {"[] run.cfg", "error: output_file [run.cfg] is the configuration file this run reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments), 1) << err_;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(err_.find(",  0.000000"), std::string::npos) << err_;
    EXPECT_EQ(Read(Path("o.ovl")), "old output\n");
    EXPECT_EQ(Listing(), std::vector<std::string>({"o.ovl", "run.cfg"}));
  }
  // Through load, the configuration may be replaced: a resume in place.
  EXPECT_EQ(Run("[] load=run.cfg"), 0) << err_;
  EXPECT_EQ(Read(Path("run.cfg")).rfind("# Configuration", 0), 0u);
}

}  // namespace
