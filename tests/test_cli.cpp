// Tests of the command-line tarnel: number and CSV reading, settings, and whole runs of the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/actions.h"
#include "reservoir/reservoir.h"

namespace {

TEST(CliText, MatricesAreReadOneRowALineInColumnMajorOrder) {
  struct Case {
    const char* text;
    size_t rows, columns;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"1,2\n3,4\n", 2, 2, {1, 3, 2, 4}},
      {"1 2 3", 1, 3, {1, 2, 3}},
      {"\xEF\xBB\xBF# inflow\r\n\r\n 1.5 , -2e1\r\n3,4 # end\r\n\n", 2, 2, {1.5, 3, -20, 4}},
      {"7\n8\n9\n", 3, 1, {7, 8, 9}},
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
  const Case cases[] = {
      {"1,2\n3\n", "line 2: 1 values, but the first row has 2"},
      {"1,2\n\n3,x\n", "line 3: \"x\" is not a number"},
      {"1,,2\n", "line 1: \"\" is not a number"},
      {"1,2,\n", "line 1: \"\" is not a number"},
  };
  for (const Case& c : cases) {
    CliMatrix m;
    std::string error;
    EXPECT_FALSE(CliParseMatrix(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  CliMatrix m;
  std::string error;
  EXPECT_FALSE(CliReadMatrixFile("/nonexistent/inflow.csv", &m, &error));
  EXPECT_EQ(error, "cannot open the file");
}

TEST(CliText, NumbersAndSettingsAreRecognised) {
  double v = 0.0;
  EXPECT_TRUE(CliParseNumber(" -2.5e1 ", &v));
  EXPECT_EQ(v, -25.0);
  EXPECT_TRUE(CliParseNumber("250", &v));
  EXPECT_EQ(v, 250.0);
  for (const char* not_number : {"", " ", "abc", "1x", "inflow.csv", "1,2"}) {
    EXPECT_FALSE(CliParseNumber(not_number, &v)) << not_number;
  }
  for (const char* setting : {"population=30", "output_file=run 1.ovl", "load=run.cfg", "x="}) {
    EXPECT_TRUE(CliIsSetting(setting)) << setting;
  }
  for (const char* other : {"run.cfg", "=30", "./a=b.cfg", "dir/run=1.cfg", "pop-size=3"}) {
    EXPECT_FALSE(CliIsSetting(other)) << other;
  }
}

// Runs the built program in a scratch folder and keeps what it wrote and its exit status.
class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnel_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int Run(const std::string& arguments) {
    const std::string command = "cd '" + dir_ + "' && '" TARNEL_CLI_PROGRAM "' " + arguments + " >'" + Path("out") +
                                "' 2>'" + Path("err") + "'";
    const int status = std::system(command.c_str());
    out_ = Read(Path("out"));
    err_ = Read(Path("err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_, out_, err_;
};

TEST_F(CliProgram, HelpAndCommandLineMistakes) {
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
  EXPECT_EQ(Run("singres population=4 --record"), 2);
  EXPECT_EQ(Run("--record /nonexistent/rec.csv [] population=4"), 2);
  EXPECT_NE(err_.find("cannot write the record to /nonexistent/rec.csv"), std::string::npos);
  EXPECT_EQ(out_, "");
}

TEST_F(CliProgram, RunErrorsCarryTheMessagesMatlabShows) {
  Write("in.csv", "10\n20\n30\n");
  Write("ev.csv", "1\n1\n1\n");
  Write("ev4.csv", "1\n1\n1\n1\n");
  const std::string scalars = " 100 50 0 5 25 3 0";
  struct Case {
    std::string arguments;
    std::string message;
  };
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
  const ReservoirModel saved = reservoir_model;
  const double inflow[] = {30, 12, 18, 5, 40, 9, 22, 3, 33, 8, 25, 14};
  const double evaporation[] = {1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1};
  std::vector<double> work(5 * 12, 0.0);
  ReservoirModel& m = reservoir_model;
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
  reservoir_model = saved;

  // The same seed gives the same output; --quiet drops the progress lines only.
  const std::string first = out_;
  ASSERT_EQ(Run("--quiet " + args), 0);
  EXPECT_EQ(out_, first);
  EXPECT_EQ(err_.find("   10,  "), std::string::npos);
}

TEST_F(CliProgram, EmptyFitnessRunsWithAConfigurationFile) {
  Write("run.cfg", "population 6\ngenerations 3\nlength 5\n");
  ASSERT_EQ(Run("[] run.cfg"), 0) << err_;
  std::istringstream lines(out_);
  int count = 0;
  double v;
  while (lines >> v) ++count;
  EXPECT_EQ(count, 5);
}

}  // namespace
