// The statistics table: column switches, the interval rule, number forms and the closing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/statistics.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "params/settings.h"
#include "report/statistics_report.h"

namespace {

// Collects the text that reaches write_text until a test clears it. It sits at namespace scope
// because the action slot takes a plain function pointer, which cannot carry a buffer of its own.
std::string captured;

int Capture(const char* text) {
  captured += text;
  return 0;
}

typedef std::vector<std::pair<const char*, const char*>> Settings;

// Each test starts with the report writing into captured and with fixed statistics, so expected
// tables can be spelled out exactly. Tests either call the report through Report, call it
// directly, or let OvRun drive it.
class StatisticsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that a test with several cases can put every parameter back between them without a
    // full tear-down.
    saved_ = OvParams;
    OvActions.write_text = Capture;
    captured.clear();
    ov_engine->statistics.fitness_min = 1;
    ov_engine->statistics.fitness_max = 4;
    ov_engine->statistics.fitness_mean = 2.5;
    // This is the sample deviation of 1, 2, 3 and 4: the squared distances from 2.5 add up to 5,
    // divided by 3. The report prints it as 1.291.
    ov_engine->statistics.fitness_sd = 1.2909944487358056;  // sqrt(5/3)
    ov_engine->statistics.pool_diversity = 0.5;
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    // Cleared after the free so that the next test does not find a dangling pool.
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
  static void Apply(const Settings& settings) {
    // A failed ASSERT returns from Apply only, so the calling test carries on with the remaining
    // settings unapplied, though it is already marked as failed.
    for (const auto& s : settings) ASSERT_EQ(OvSetParameter(s.first, s.second), 1) << s.first;
  }
  // Calls the report as the driver does: initially for the first generation, then once per step.
  static std::string Report(int from, int to) {
    for (int g = from; g <= to; ++g) {
      OvParams.first_generation = g;
      // The argument is 1 for the first generation alone, and that call is the only one that can
      // write the title and heading.
      OvReportStatistics(g == from);
    }
    return captured;
  }
  OvParameterValues saved_;
};

const char kHeader[] = "# Statistics \n\n";
const char kHeading[] = "Gen\tMin\tMax\tMean\tSD\t\n";
std::string Row(const char* gen) { return std::string(gen) + "\t1\t4\t2.5\t1.291\t\n"; }

TEST_F(StatisticsReport, LayoutsUnderTheSwitches) {
  struct Case {
    const char* what;
    Settings settings;
    int from, to;
    std::string expected;
  };
  // With interval 10, generations 0 to 25 leave rows 00, 10 and 20. With interval 2 starting at 5,
  // the initial call falls on a skipped generation, so the heading is lost for good and the rows
  // are 06 and 08. With every column off, generations 0 to 2 leave three newlines after the title,
  // one fewer than a heading line plus three rows would give.
  const std::vector<Case> cases = {
      {"defaults", {}, 0, 2, kHeader + std::string(kHeading) + Row("00") + Row("01") + Row("02")},
      {"interval 10 over 25 generations", {{"report_interval", "10"}}, 0, 25,
       kHeader + std::string(kHeading) + Row("00") + Row("10") + Row("20")},
      {"diversity column", {{"report_diversity", "on"}}, 0, 1,
       kHeader + std::string("Gen\tMin\tMax\tMean\tSD\tDiverse\t\n") + "00\t1\t4\t2.5\t1.291\t0.5\t\n" +
           "01\t1\t4\t2.5\t1.291\t0.5\t\n"},
      {"header off", {{"report_pool_stats_header", "off"}}, 0, 1, Row("00") + Row("01")},
      {"every column off",
       {{"report_generation", "off"}, {"report_fitness_min", "off"}, {"report_fitness_max", "off"},
        {"report_fitness_mean", "off"}, {"report_fitness_sd", "off"}},
       0, 2, std::string(kHeader) + "\n\n\n"},
      {"stats off", {{"report_pool_stats", "off"}, {"report_diversity", "on"}}, 0, 5, ""},
      {"first row missed: no heading", {{"report_interval", "2"}}, 5, 8, Row("06") + Row("08")},
      {"only some columns", {{"report_fitness_min", "off"}, {"report_fitness_sd", "off"}}, 7, 7,
       std::string(kHeader) + "Gen\tMax\tMean\t\n07\t4\t2.5\t\n"},
      {"interval 0 reports every generation", {{"report_interval", "0"}}, 0, 1,
       kHeader + std::string(kHeading) + Row("00") + Row("01")},
      {"negative interval reports every generation", {{"report_interval", "-3"}}, 4, 5,
       kHeader + std::string(kHeading) + Row("04") + Row("05")},
      {"negative generation numbers", {{"report_interval", "2"}}, -3, 0, Row("-2") + Row("00")},
  };
  for (const Case& c : cases) {
    // Switches from the previous case would otherwise stay set, since Apply changes only the
    // parameters it names.
    OvParams = saved_;
    captured.clear();
    Apply(c.settings);
    EXPECT_EQ(Report(c.from, c.to), c.expected) << c.what;
  }
}

TEST_F(StatisticsReport, NumberForms) {
  // Numbers carry five significant digits: 0.123456 rounds to 0.12346, and 1234567 needs more than
  // five digits before the point, so it turns to exponent form. The generation is padded to two
  // digits but not cut, so 123 stays whole.
  ov_engine->statistics.fitness_min = 0.123456;
  ov_engine->statistics.fitness_max = 1234567;
  ov_engine->statistics.fitness_mean = -2.5;
  ov_engine->statistics.fitness_sd = 0;
  Report(123, 123);
  EXPECT_EQ(captured, kHeader + std::string(kHeading) + "123\t0.12346\t1.2346e+06\t-2.5\t0\t\n");
}

TEST_F(StatisticsReport, EachCellIsItsOwnWrite) {
  std::vector<std::string> writes;
  // A lambda converts to the slot's function pointer only if it captures nothing, so the local
  // vector is reached through a static pointer, set anew on each run of the test.
  static std::vector<std::string>* sink = nullptr;
  sink = &writes;
  OvActions.write_text = [](const char* text) {
    sink->push_back(text);
    return 0;
  };
  OvParams.first_generation = 3;
  // With 0 the call is not the initial one, so only the row's own six writes are recorded.
  OvReportStatistics(0);
  EXPECT_EQ(writes, (std::vector<std::string>{"03\t", "1\t", "4\t", "2.5\t", "1.291\t", "\n"}));
}

// Through a whole run: the driver closes the table with one empty line, and only when it is on.
TEST_F(StatisticsReport, RunClosesTheTableWithAnEmptyLine) {
  ov_engine->statistics.fitness_min = ov_engine->statistics.fitness_max = ov_engine->statistics.fitness_mean = ov_engine->statistics.fitness_sd = 0;
  // The settings report is off so that the captured text begins with the table. Two generations
  // from 0 give three rows, 00 to 02, because the starting population is reported too.
  Apply({{"report_settings", "off"}, {"generations", "2"}, {"first_generation", "0"}, {"population", "4"}});
  const char* argv[] = {"test"};
  OvRun(nullptr, 1, argv);
  const std::string row_start[] = {"00\t", "01\t", "02\t"};
  std::string expected_prefix = kHeader + std::string(kHeading);
  // Only the heading is compared in full. The figures depend on the run, so the rows are checked
  // by generation label and number of tabs.
  ASSERT_EQ(captured.compare(0, expected_prefix.size(), expected_prefix), 0) << captured;
  std::string rows = captured.substr(expected_prefix.size());
  size_t at = 0;
  for (const std::string& start : row_start) {
    ASSERT_EQ(rows.compare(at, start.size(), start), 0) << rows;
    size_t end = rows.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    // Four numbers, each followed by a tab.
    std::string row = rows.substr(at, end - at);
    // The generation cell brings the fifth tab.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
    at = end + 1;
  }
  EXPECT_EQ(rows.substr(at), "\n");

  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  captured.clear();
  // The generation counter is set back to 0 because the first run moved it on; report_settings is
  // still off from the earlier Apply.
  Apply({{"report_pool_stats", "off"}, {"first_generation", "0"}});
  OvRun(nullptr, 1, argv);
  EXPECT_EQ(captured, "");
}

}  // namespace
