// The output channel: report text gating, the output file, warnings, fatal errors, Configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/actions.h"
#include "params/parameters.h"
#include "report/output.h"
#include "support.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Output : public ::testing::Test {
 protected:
  // One file per test and process: CTest runs the tests of this fixture at the same time.
  std::string file = ::testing::TempDir() + "ovelo_output_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                     std::to_string(getpid()) + ".ovl";
  void TearDown() override {
    OvCloseOutputFile();
    OvSetParameter("file_output", "off");
    OvSetParameter("output_file", "output.ovl");
    OvSetParameter("file_output", "off");
    OvSetParameter("screen_output", "on");
    OvSetParameter("report_settings", "on");
    OvActions = OvDefaultActions;
    std::remove(file.c_str());
  }
};

}  // namespace

TEST_F(Output, NoFileByDefault) {
  // In a folder of its own, so that no other test's default output file can be seen here.
  char folder[] = "/tmp/ovelo_no_file_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder), 0);
  OvOpenOutputFile();
  EXPECT_EQ(output_stream, nullptr);
  OvWriteText("dropped");
  EXPECT_FALSE(std::ifstream("output.ovl").good());
  EXPECT_EQ(chdir(previous), 0);
  std::free(previous);
  rmdir(folder);
}

TEST_F(Output, SettingTheNameOpensTheFileAndTextPassesUnchanged) {
  OvSetParameter("output_file", file.c_str());
  EXPECT_EQ(OvParams.file_output, 1);
  OvOpenOutputFile();
  ASSERT_NE(output_stream, nullptr);
  OvWriteText("100%d %s done\n");
  OvWriteText(nullptr);
  OvCloseOutputFile();
  EXPECT_EQ(ReadFile(file), "100%d %s done\n");
}

TEST_F(Output, ScreenOutputOffLeavesTheFileEmpty) {
  {
    std::ofstream old(file);
    old << "old content";
  }
  OvSetParameter("output_file", file.c_str());
  OvSetParameter("screen_output", "off");
  OvOpenOutputFile();
  OvWriteText("hidden");
  OvCloseOutputFile();
  EXPECT_EQ(ReadFile(file), "");
}

TEST_F(Output, OpenFailuresAreWarnings) {
  ovtest::WarningCapture capture;
  OvSetParameter("output_file", "/no/such/directory/out.ovl");
  OvOpenOutputFile();
  EXPECT_EQ(output_stream, nullptr);
  ASSERT_EQ(ovtest::Warnings().size(), 1u);
  EXPECT_EQ(ovtest::Warnings()[0], "Failed to open output_file [/no/such/directory/out.ovl]");
  char* saved = OvParams.output_file;
  OvParams.output_file = nullptr;
  OvOpenOutputFile();
  OvParams.output_file = saved;
  ASSERT_EQ(ovtest::Warnings().size(), 2u);
  EXPECT_EQ(ovtest::Warnings()[1], "File output flag set but no output_file name given");
}

TEST_F(Output, ConfigurationSection) {
  OvActions.write_text = ovtest::CaptureText;
  ovtest::Report().clear();
  OvReportConfiguration();
  const std::string& r = ovtest::Report();
  EXPECT_EQ(r.rfind("# Configuration \n\n", 0), 0u);
  EXPECT_NE(r.find(std::string(20, ' ') + "population  20\n"), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - 2), "\n\n");
  int lines = 0;
  for (char ch : r) lines += ch == '\n';
  EXPECT_EQ(lines, 2 + OvParameterCount(registry) + 1);
  ovtest::Report().clear();
  OvSetParameter("report_settings", "off");
  OvReportConfiguration();
  EXPECT_EQ(ovtest::Report(), "");
}

TEST_F(Output, SectionHeaderHasTrailingBlank) {
  OvActions.write_text = ovtest::CaptureText;
  ovtest::Report().clear();
  OvWriteSectionHeader("Statistics");
  EXPECT_EQ(ovtest::Report(), "# Statistics \n\n");
}

TEST(OutputDeath, WarningFormat) {
  EXPECT_EXIT(
      {
        OvWarningDefault("careful %d");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^Warning: careful %d\n$");
}

TEST(OutputDeath, FatalErrorBannerAndStatus) {
  EXPECT_EXIT(OvActions.fatal_error("malloc failure in OvReadPool"), ::testing::ExitedWithCode(1),
              "^\n\nOVELO Fatal Error\nmalloc failure in OvReadPool\nProgram terminated.\n\n$");
}

TEST(OutputDeath, FatalWrapperNeverReturnsEvenIfTheSlotDoes) {
  EXPECT_EXIT(
      {
        OvActions.fatal_error = [](const char*) { return 0; };
        OvFatal("x");
      },
      ::testing::ExitedWithCode(1), "");
}
