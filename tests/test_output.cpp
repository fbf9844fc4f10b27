// The output channel: report text gating, the output file and its replacement, warnings, fatal errors, Configuration.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/pool.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "report/file_replacement.h"
#include "report/output.h"
#include "representation/bits.h"
#include "support.h"

namespace {

using ovtest::ReadFile;

// Checks what text reaches the report file and what is left on disk when a run ends well, fails or
// cannot open its file. The output_file parameter names the target, OvOpenOutputFile sets the
// global output_stream, and text goes through OvWriteText or the write_text slot.
// OvCloseOutputFile then puts the finished report under its name, while OvAbandonOutputFile keeps
// it as .partial and leaves an old file alone. The name must be set before opening, and the file
// is read back only after closing or abandoning. Tests that end the process run as death tests in
// a child, so their changes on disk remain but their changes to globals do not.
class Output : public ::testing::Test {
 protected:
  // One file per test and process: CTest runs the tests of this fixture at the same time.
  std::string file = ::testing::TempDir() + "ovelo_output_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                     std::to_string(getpid()) + ".ovl";
  void TearDown() override {
    // Closing comes before the removal, because a close puts the report under its final name and
    // would bring the file back.
    OvCloseOutputFile();
    OvRestoreDefaults();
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
  EXPECT_EQ(ov_engine->output.output_stream, nullptr);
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
  ASSERT_NE(ov_engine->output.output_stream, nullptr);
  OvWriteText("100%d %s done\n");
  OvWriteText(nullptr);
  OvCloseOutputFile();
  EXPECT_EQ(ReadFile(file), "100%d %s done\n");
}

// The switch silences the file as well as the screen. The file is still opened and closed, so the
// old content gives way to an empty report.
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
  // Every parameter has its line but the two bounds and whole_genes, which are left out while unset,
  // and threads, which never changes a result.
  EXPECT_EQ(lines, 2 + OvParameterCount(ov_engine->registry.registry) - 4 + 1);
  EXPECT_EQ(r.find("whole_genes"), std::string::npos);
  EXPECT_EQ(r.find("_bounds"), std::string::npos);
  EXPECT_EQ(r.find("threads"), std::string::npos);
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

// The pattern is anchored at both ends, so it covers the whole of stderr. The exit with 0 is
// reached only because a warning returns to its caller.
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

// The replacement slot returns like an ordinary function; the wrapper must still end the process
// with status 1, since code after OvFatal relies on not being reached.
TEST(OutputDeath, FatalWrapperNeverReturnsEvenIfTheSlotDoes) {
  EXPECT_EXIT(
      {
        OvActions.fatal_error = [](const char*) { return 0; };
        OvFatal("x");
      },
      ::testing::ExitedWithCode(1), "");
}

namespace {

namespace fs = std::filesystem;

// The output file in a scratch folder of its own, so that everything a run leaves there is seen.
class OutputFile : public ovtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Set after the base SetUp, so that text goes to the real stream whatever the base has put in
    // the slot.
    OvActions.write_text = OvDefaultActions.write_text;
    target_ = dir_ + "/out.ovl";
  }
  void TearDown() override {
    // Abandoned rather than closed, so a test that stopped halfway does not pass its report off as
    // finished, and done before the base class tears down.
    OvAbandonOutputFile();
    EngineFixture::TearDown();
  }

  // A failed ASSERT in here returns only from this helper; the calling test goes on.
  void Name(const std::string& path) { ASSERT_EQ(OvSetParameter("output_file", path.c_str()), 1); }

  // The folder's entries, sorted, with the temporary files' random endings cut off.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      const size_t tmp = name.find(".tmp-");
      // The marker has five characters, so "out.ovl.tmp-Ab12" becomes "out.ovl.tmp-*" and can be
      // compared although the ending changes from run to run.
      if (tmp != std::string::npos) name = name.substr(0, tmp + 5) + "*";
      names.push_back(name);
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string target_;
};

using Entries = std::vector<std::string>;

TEST_F(OutputFile, AnOldFileIsReplacedOnlyWhenTheRunEndsWell) {
  struct Case {
    bool old_file;
    bool ends_well;
    Entries after;
  } cases[] = {
      {true, true, {"out.ovl"}},
      {true, false, {"out.ovl", "out.ovl.partial"}},
      {false, true, {"out.ovl"}},
      {false, false, {"out.ovl.partial"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.old_file ? "old file, " : "no old file, ") + (c.ends_well ? "ends well" : "fails"));
    fs::remove(target_);
    fs::remove(target_ + ".partial");
    if (c.old_file) File("out.ovl", "old report\n");
    Name(target_);
    OvOpenOutputFile();
    ASSERT_NE(ov_engine->output.output_stream, nullptr);
    OvWriteText("new report\n");
    std::fflush(ov_engine->output.output_stream);
    // While the run goes on, the report grows beside the old file.
    EXPECT_EQ(Listing(), c.old_file ? Entries({"out.ovl", "out.ovl.tmp-*"}) : Entries({"out.ovl.tmp-*"}));
    EXPECT_EQ(fs::exists(target_), c.old_file);
    if (c.old_file) {
      EXPECT_EQ(ReadFile(target_), "old report\n");
    }
    if (c.ends_well) {
      OvCloseOutputFile();
      EXPECT_EQ(ReadFile(target_), "new report\n");
    } else {
      OvAbandonOutputFile();
      EXPECT_EQ(fs::exists(target_), c.old_file);
      if (c.old_file) {
        EXPECT_EQ(ReadFile(target_), "old report\n");
      }
      EXPECT_EQ(ReadFile(target_ + ".partial"), "new report\n");
    }
    EXPECT_EQ(ov_engine->output.output_stream, nullptr);
    EXPECT_EQ(Listing(), c.after);
    // Once closed, both are no-ops.
    OvCloseOutputFile();
    OvAbandonOutputFile();
    EXPECT_EQ(Listing(), c.after);
  }
}

// As fopen would leave it: a new file gets 0666 less the umask, an existing one keeps its mode.
TEST_F(OutputFile, PermissionsAreThoseOfAPlainOpen) {
  // The report grows in a temporary file, so its mode must be made to match what the target would
  // have had. With umask 027 a new file gets 0666 less 027, which is 0640; an old file with 0604
  // keeps 0604 whatever the umask.
  struct Case {
    mode_t umask;
    int old_mode;  // -1: no old file
    fs::perms expected;
  } cases[] = {
      {022, -1, static_cast<fs::perms>(0644)}, {027, -1, static_cast<fs::perms>(0640)},
      {077, -1, static_cast<fs::perms>(0600)}, {002, -1, static_cast<fs::perms>(0664)},
      {022, 0604, static_cast<fs::perms>(0604)}, {077, 0664, static_cast<fs::perms>(0664)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.old_mode));
    fs::remove(target_);
    if (c.old_mode >= 0) {
      File("out.ovl", "old");
      // Set explicitly, since the mode at creation depends on the umask in force.
      fs::permissions(target_, static_cast<fs::perms>(c.old_mode));
    }
    // The umask belongs to the whole process, so it is put back before the check and cannot affect
    // later files.
    const mode_t saved = umask(c.umask);
    Name(target_);
    OvOpenOutputFile();
    OvWriteText("x");
    OvCloseOutputFile();
    umask(saved);
    EXPECT_EQ(fs::status(target_).permissions(), c.expected);
  }
}

// A device or a link is written through, never replaced by a plain file.
TEST_F(OutputFile, DevicesAndLinksAreWrittenThrough) {
  Name("/dev/null");
  OvOpenOutputFile();
  ASSERT_NE(ov_engine->output.output_stream, nullptr);
  OvWriteText("dropped\n");
  OvCloseOutputFile();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  for (const auto& entry : fs::directory_iterator("/dev")) {
    EXPECT_EQ(entry.path().filename().string().rfind("null.", 0), std::string::npos) << entry.path();
  }

  fs::create_directory(dir_ + "/real");
  File("real/report.ovl", "old");
  fs::create_symlink("real/report.ovl", dir_ + "/link.ovl");
  Name(dir_ + "/link.ovl");
  OvOpenOutputFile();
  OvWriteText("new");
  OvCloseOutputFile();
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link.ovl"));
  EXPECT_EQ(ReadFile(dir_ + "/real/report.ovl"), "new");
  EXPECT_EQ(Listing(), Entries({"link.ovl", "real"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/real"), fs::directory_iterator()), 1);
}

TEST_F(OutputFile, AFailedMoveIsFatalAndLeavesTheOldFile) {
  File("out.ovl", "old");
  Name(target_);
  // A plain file cannot be renamed onto a directory, so the close fails at its last step and has
  // to be fatal. The name is set before the child starts, and the parent, which never opened the
  // stream, inspects the folder afterwards.
  EXPECT_EXIT(
      {
        OvOpenOutputFile();
        OvWriteText("new");
        // Something else takes the name during the run; the finished file cannot go there.
        fs::remove(target_);
        fs::create_directory(target_);
        std::ofstream(target_ + "/keep") << "kept";
        OvCloseOutputFile();
      },
      ::testing::ExitedWithCode(1),
      "OVELO Fatal Error\nFailed to write output_file \\[.*/out.ovl\\] \\(.*\\); an earlier file of that name is "
      "left as it was\n");
  EXPECT_EQ(ReadFile(target_ + "/keep"), "kept");
  // Neither the temporary file nor a .partial remains after this failure.
  EXPECT_EQ(Listing(), Entries({"out.ovl"}));
}

TEST_F(OutputFile, TheDefaultFatalExitAbandonsTheFile) {
  File("out.ovl", "old");
  Name(target_);
  EXPECT_EXIT(
      {
        OvOpenOutputFile();
        OvWriteText("half");
        OvFatal("boom");
      },
      ::testing::ExitedWithCode(1), "boom");
  EXPECT_EQ(ReadFile(target_), "old");
  // The text was still in the stream when the error came, so the fatal exit has to write it out
  // before ending the process.
  EXPECT_EQ(ReadFile(target_ + ".partial"), "half");
  EXPECT_EQ(Listing(), Entries({"out.ovl", "out.ovl.partial"}));
}

// Counts evaluations and gives up at a chosen one, as a fitness function that fails would.
int evaluations_left = 0;
// The counter drops before the test for zero: started at 9, the ninth call throws; started at -1,
// it moves away from zero and these short runs never fail.
int FailingFitness(OvChromosome* c, double* fitness) {
  if (--evaluations_left == 0) throw std::runtime_error("fitness failed");
  *fitness = OvBitGet(c->bits, 0);
  return 0;
}

// The pool file read at the start of a run is also the file it writes.
TEST_F(OutputFile, AnInPlaceResumeThatFailsLeavesItsInput) {
  OvActions.evaluate = FailingFitness;
  evaluations_left = -1;
  const std::string first = dir_ + "/first.ovl";
  {
    const char* argv[] = {"test",  "population", "6", "length", "8", "generations", "2", "seed", "5",
                          "report_final_pool", "on", "output_file", first.c_str(), "first_generation", "0"};
    OvRun(nullptr, 15, argv);
  }
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvCloseOutputFile();
  std::string text = ReadFile(first);
  for (const char* section : {"Configuration", "Statistics", "Pool"}) {
    const std::string header = std::string("# ") + section + " \n";
    ASSERT_NE(text.find(header), std::string::npos) << text;
    text.replace(text.find(header), header.size(), std::string("# Ovelo v1.0 ") + section + "\n");
  }
  const std::string input = File("out.ovl", text);
  const char* argv[] = {"test", "load", input.c_str(), "output_file", input.c_str(), "generations", "2"};

  // Past the pool's first evaluation, so the pool was read and the output file opened.
  evaluations_left = 9;
  EXPECT_THROW(OvRun(nullptr, 7, argv), std::runtime_error);
  EXPECT_EQ(OvParams.population, 6);
  OvAbandonOutputFile();
  EXPECT_EQ(ReadFile(input), text);
  EXPECT_NE(ReadFile(input + ".partial").find("# Configuration \n"), std::string::npos);
  EXPECT_EQ(Listing(), Entries({"first.ovl", "out.ovl", "out.ovl.partial"}));

  evaluations_left = -1;
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvRun(nullptr, 7, argv);
  OvCloseOutputFile();
  const std::string resumed = ReadFile(input);
  EXPECT_EQ(resumed.rfind("# Configuration \n", 0), 0u);
  EXPECT_NE(resumed.find("# Pool \n"), std::string::npos);
  EXPECT_EQ(Listing(), Entries({"first.ovl", "out.ovl", "out.ovl.partial"}));
}


// Files are put in place together or not at all: when a later move fails, the earlier targets get
// their older files back.
TEST_F(OutputFile, FilesCommittedTogetherAreAllReplacedOrNone) {
  const std::string record = dir_ + "/rec.csv";
  for (bool later_fails : {true, false}) {
    SCOPED_TRACE(later_fails);
    File("out.ovl", "old output\n");
    fs::remove_all(record);
    OvReplacement output, rec;
    ASSERT_TRUE(OvReplacementOpen(target_.c_str(), &output));
    ASSERT_TRUE(OvReplacementOpen(record.c_str(), &rec));
    std::fputs("new output\n", output.stream);
    std::fputs("new record\n", rec.stream);
    std::string why;
    ASSERT_TRUE(OvReplacementFinish(&output, &why)) << why;
    ASSERT_TRUE(OvReplacementFinish(&rec, &why)) << why;
    // A folder with something in it cannot be moved over.
    if (later_fails) {
      fs::create_directory(record);
      File("rec.csv/inside", "x");
    }
    OvReplacement* files[] = {&output, &rec};
    EXPECT_EQ(OvReplacementCommitAll(files, 2, &why), !later_fails) << why;
    EXPECT_EQ(ReadFile(target_), later_fails ? "old output\n" : "new output\n");
    if (later_fails) {
      EXPECT_NE(why.find(record + ": "), std::string::npos) << why;
      EXPECT_TRUE(fs::is_directory(record));
    } else {
      EXPECT_EQ(ReadFile(record), "new record\n");
    }
    EXPECT_EQ(Listing(), Entries({"out.ovl", "rec.csv"}));
  }
}

// A temporary file is left behind only by a process that was killed while writing; the next run
// that writes the same file removes it, unless a live process still holds it or it is too new to
// tell.
TEST_F(OutputFile, TemporaryFilesOfAKilledRunAreRemovedByTheNext) {
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const char* name : {"out.ovl.tmp-abc123", "out.ovl.old-k2x9q0", "out.ovl.tmp-held00", "out.ovl.tmp-new000",
                           "out.ovl.tmp-toolong1", "other.ovl.tmp-abc123"}) {
    File(name, "left behind\n");
    if (std::string(name) != "out.ovl.tmp-new000") fs::last_write_time(dir_ + "/" + name, old_time);
  }
  // A live writer holds its file locked.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = open((dir_ + "/out.ovl.tmp-held00").c_str(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  OvReplacement file;
  ASSERT_TRUE(OvReplacementOpen(target_.c_str(), &file));
  OvReplacementAbandon(&file, false);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, Entries({"other.ovl.tmp-abc123", "out.ovl.tmp-held00", "out.ovl.tmp-new000", "out.ovl.tmp-toolong1"}));
}

}  // namespace
