// Tests of tarnel under mpirun: the same bytes as one process for any rank count, errors and killed ranks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch.h"

namespace fs = std::filesystem;

namespace {

using mpitest::Read;
using mpitest::Ranks;
using mpitest::Running;
using mpitest::Write;

// Twelve rows of monthly values over the given years: mode 2 gives twelve release targets.
std::string Series(int years, double base, double swing, unsigned seed) {
  std::ostringstream out;
  unsigned state = seed;
  for (int month = 0; month < 12; ++month) {
    for (int year = 0; year < years; ++year) {
      state = state * 1103515245u + 12345u;
      out << (year ? "," : "") << base + swing * ((month * 7 + year) % 12) / 12.0 + (state >> 16) % 100 / 10.0;
    }
    out << "\n";
  }
  return out.str();
}

struct Outcome {
  int status = -1;
  std::string out, err, record, output_file;
};

class MpiRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarnel_mpi_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    Write(dir_ / "in.csv", Series(20, 40, 60, 1));
    Write(dir_ / "ev.csv", Series(20, 2, 6, 2));
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    // The workers' copies of a configuration file go here, so that none left behind goes unseen.
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    // The next test's folder is found through TMPDIR, which must not name this one's.
    unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }

  std::vector<std::string> Command(int ranks, const std::string& args) const {
    return mpitest::Command(ranks, TARNEL_CLI_PROGRAM, args);
  }
  pid_t Start(const std::vector<std::string>& words, const std::string& name) const {
    return mpitest::Start(words, dir_.string(), name);
  }
  static int Wait(pid_t pid, int seconds) { return mpitest::Wait(pid, seconds); }

  Outcome Run(int ranks, const std::string& args) {
    fs::remove(dir_ / "rec.csv");
    fs::remove(dir_ / "run.ovl");
    Outcome o;
    o.status = Wait(Start(Command(ranks, args), "run"), 120);
    o.out = Read(dir_ / "run.out");
    o.err = Read(dir_ / "run.err");
    o.record = Read(dir_ / "rec.csv");
    o.output_file = Read(dir_ / "run.ovl");
    return o;
  }

  fs::path dir_;
};

const char* const kReservoir = " in.csv ev.csv 900 450 450 20 160 2 0";

TEST_F(MpiRuns, AnyRankCountGivesTheBytesOfOneProcess) {
  // Settings that warn, and a configuration file of their own, check that warnings come once and
  // that every rank runs the same configuration.
  Write(dir_ / "run.cfg",
        "datatype integer\nlength 12\ninit_minimum 20\ninit_maximum 160\nselection tournament\n"
        "selection_tournament_size 0\nreevaluate on\nfile_output on\noutput_file run.ovl\n");
  Write(dir_ / "zero.cfg", "population 9\ngenerations 7\nlength 20\nseed 11\nfile_output on\noutput_file run.ovl\n");
  struct Case {
    const char* name;
    std::string args;
  };
  const Case cases[] = {
      {"bit", "--record rec.csv singres population=30 generations=25 length=120 seed=7 file_output=on "
              "output_file=run.ovl report_interval=0" + std::string(kReservoir)},
      {"real", "--record rec.csv singres population=21 generations=20 datatype=real length=12 seed=3 "
               "init_minimum=20 init_maximum=160 mutation=gaussian file_output=on output_file=run.ovl" +
                   std::string(kReservoir)},
      {"configuration file", "--record rec.csv singres load=run.cfg population=17 seed=5 generations=20" +
                                 std::string(kReservoir)},
      {"zero fitness, file", "--record rec.csv [] zero.cfg"},
      // One child a generation: most workers have no share of a batch and are sent nothing.
      {"batches smaller than the job", "--record rec.csv singres population=2 generations=30 length=120 seed=4 "
                                       "file_output=on output_file=run.ovl" + std::string(kReservoir)},
      {"three threads a rank", "--record rec.csv singres population=23 generations=15 datatype=real length=12 seed=9 "
                               "init_minimum=20 init_maximum=160 threads=3 file_output=on output_file=run.ovl" +
                                   std::string(kReservoir)},
  };
  for (const Case& c : cases) {
    const Outcome alone = Run(0, c.args);
    ASSERT_EQ(alone.status, 0) << c.name << ": " << alone.err;
    ASSERT_FALSE(alone.out.empty()) << c.name;
    ASSERT_FALSE(alone.record.empty()) << c.name;
    ASSERT_FALSE(alone.output_file.empty()) << c.name;
    for (int ranks : {1, 2, 4}) {
      const Outcome mpi = Run(ranks, c.args);
      EXPECT_EQ(mpi.status, 0) << c.name << ", " << ranks << " ranks: " << mpi.err;
      EXPECT_EQ(mpi.out, alone.out) << c.name << ", " << ranks << " ranks";
      EXPECT_EQ(mpi.err, alone.err) << c.name << ", " << ranks << " ranks";
      EXPECT_EQ(mpi.record, alone.record) << c.name << ", " << ranks << " ranks";
      EXPECT_EQ(mpi.output_file, alone.output_file) << c.name << ", " << ranks << " ranks";
    }
  }
  EXPECT_NE(Run(0, cases[0].args).err.find("Warning: Parameter report_interval is 0"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a worker left its copy of the configuration file";
  EXPECT_FALSE(fs::exists(dir_ / "run.ovl.partial"));
}

TEST_F(MpiRuns, AWorkersModelErrorEndsTheRunWithTheMessageOfOneProcess) {
  // Three members on four ranks: rank 0's share is empty, so the error can only come from a worker.
  const std::string args = "--record rec.csv singres population=3 generations=5 length=10 seed=1" + std::string(kReservoir);
  Write(dir_ / "old.csv", "kept\n");
  const Outcome alone = Run(0, args);
  ASSERT_EQ(alone.status, 1);
  const std::string message = "error: Number of bits representing chromosome is incorrect.\n";
  ASSERT_NE(alone.err.find(message), std::string::npos) << alone.err;
  for (int ranks : {2, 4}) {
    const Outcome mpi = Run(ranks, args);
    EXPECT_NE(mpi.status, 0) << ranks << " ranks";
    EXPECT_EQ(mpi.err.find(message), alone.err.find(message)) << ranks << " ranks: " << mpi.err;
    EXPECT_EQ(mpi.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "rec.csv"));
  }
}

TEST_F(MpiRuns, AJobOnOneMachineLeavesOutWhatOnlyDevicesNeedUnlessTheUserChose) {
  // Open MPI's own log of the layers it opens tells whether cm was among them.
  const std::string args = "singres population=6 generations=3 length=12 seed=2" + std::string(kReservoir);
  const std::string cm = "found loaded component cm";
  const char* home = std::getenv("HOME");
  const std::string kept_home = home != nullptr ? home : "";
  fs::create_directories(dir_ / "home" / ".openmpi");
  struct Case {
    const char* name;
    const char* pml;        // OMPI_MCA_pml, as `--mca pml` sets it
    const char* user_file;  // the user's parameter file (none when null)
    const char* hwloc;      // HWLOC_COMPONENTS
    bool cm_opened;
    bool devices_left_out;  // what the timing report says tarnel set
  };
  const Case cases[] = {
      {"nothing said", nullptr, nullptr, nullptr, false, true},
      {"the user's file leaves out other layers", nullptr, "pml = ^v\n", nullptr, false, true},
      {"the command line names what to leave out", "^v", nullptr, nullptr, true, true},
      {"the user's file names the layers", nullptr, "pml = ob1,cm\n", nullptr, true, true},
      {"hwloc told what to use", nullptr, nullptr, "-opencl", false, false},
  };
  setenv("OMPI_MCA_pml_base_verbose", "10", 1);
  setenv("OVELO_MPI_TIMING", "1", 1);
  setenv("HOME", (dir_ / "home").c_str(), 1);
  for (const Case& c : cases) {
    if (c.pml != nullptr) setenv("OMPI_MCA_pml", c.pml, 1);
    if (c.hwloc != nullptr) setenv("HWLOC_COMPONENTS", c.hwloc, 1);
    fs::remove(dir_ / "home" / ".openmpi" / "mca-params.conf");
    if (c.user_file != nullptr) Write(dir_ / "home" / ".openmpi" / "mca-params.conf", c.user_file);
    const Outcome mpi = Run(2, args);
    unsetenv("OMPI_MCA_pml");
    unsetenv("HWLOC_COMPONENTS");
    EXPECT_EQ(mpi.status, 0) << c.name << ": " << mpi.err;
    EXPECT_NE(mpi.err.find("select: component ob1 selected"), std::string::npos) << c.name << ": " << mpi.err;
    EXPECT_EQ(mpi.err.find(cm) != std::string::npos, c.cm_opened) << c.name << ": " << mpi.err;
    EXPECT_EQ(mpi.err.find("HWLOC_COMPONENTS=-pci,") != std::string::npos, c.devices_left_out) << c.name << ": " << mpi.err;
    EXPECT_NE(mpi.err.find("TCP_NODELAY on "), std::string::npos) << c.name << ": " << mpi.err;
  }
  unsetenv("OMPI_MCA_pml_base_verbose");
  unsetenv("OVELO_MPI_TIMING");
  if (home != nullptr) setenv("HOME", kept_home.c_str(), 1);
}

TEST_F(MpiRuns, ARefusedRunIsReportedOnceAndOnlyRankZeroReadsTheUsersFiles) {
  // The workers run in a folder of their own where every file the run names is a FIFO: a worker
  // that opens one stays in open() until the test opens it for writing, which tells it apart from
  // a FIFO that nobody opens.
  const fs::path workers = dir_ / "workers";
  fs::create_directories(workers);
  Write(dir_ / "bad.cfg", "population -3\n");
  const char* const names[] = {"in.csv", "ev.csv", "bad.cfg", "missing.cfg"};
  for (const char* name : names) ASSERT_EQ(mkfifo((workers / name).c_str(), 0600), 0) << name;
  struct Case {
    const char* name;
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"a refused setting", "singres population=-3 generations=5 length=10" + std::string(kReservoir),
       "Parameter population is -3; it must be at least 1"},
      {"refused in a configuration file", "singres load=bad.cfg generations=5 length=10" + std::string(kReservoir),
       "Parameter population is -3; it must be at least 1"},
      {"a missing configuration file", "singres load=missing.cfg generations=5" + std::string(kReservoir),
       "Failed to open input file missing.cfg"},
      {"a missing file given alone", "singres missing.cfg" + std::string(kReservoir),
       "Failed to open input file missing.cfg"},
  };
  for (const Case& c : cases) {
    const Outcome alone = Run(0, c.args);
    ASSERT_EQ(alone.status, 1) << c.name << ": " << alone.err;
    ASSERT_EQ(mpitest::Occurrences(alone.err, "OVELO Fatal Error"), 1u) << c.name << ": " << alone.err;
    ASSERT_NE(alone.err.find(c.message), std::string::npos) << c.name << ": " << alone.err;

    // Rank 0 in the test's folder, three workers in theirs.
    std::vector<std::string> fifos;
    for (const char* name : names) fifos.push_back((workers / name).string());
    const pid_t mpirun = Start(mpitest::SplitCommand(4, TARNEL_CLI_PROGRAM, c.args, dir_.string(), workers.string()),
                               "mpmd");
    const auto [status, opened] = mpitest::WatchFifos(mpirun, fifos, 60);
    const std::string err = Read(dir_ / "mpmd.err");
    EXPECT_EQ(status, 1) << c.name << ": " << err;
    for (const std::string& f : opened) ADD_FAILURE() << c.name << ": a worker opened " << f;
    EXPECT_EQ(mpitest::Occurrences(err, "OVELO Fatal Error"), 1u) << c.name << ": " << err;
    EXPECT_EQ(mpitest::Occurrences(err, c.message), 2u) << c.name << ": the banner and the error line: " << err;
    EXPECT_NE(err.find(alone.err), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(Read(dir_ / "mpmd.out"), "") << c.name;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a worker left its copy of the configuration file";
}

TEST_F(MpiRuns, AKilledRankOrAStoppedJobEndsEveryRank) {
  struct Case {
    const char* name;
    int victim;  // a rank, or -1 for mpirun itself
    int signal;
  };
  const Case cases[] = {
      {"worker killed", 1, SIGKILL},
      {"rank 0 killed", 0, SIGKILL},
      {"Ctrl-C to mpirun", -1, SIGINT},
  };
  for (const Case& c : cases) {
    Write(dir_ / "rec.csv", "an older record\n");
    const std::string args =
        "--record rec.csv singres population=40 generations=100000000 length=120 seed=2" + std::string(kReservoir);
    const pid_t mpirun = Start(Command(3, args), "kill");
    // Under way once rank 0 has printed progress lines and all three ranks are there.
    std::vector<std::pair<int, pid_t>> ranks;
    for (int i = 0; i < 600 && (ranks.size() < 3 || Read(dir_ / "kill.err").size() < 200); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ranks = Ranks(mpirun);
    }
    ASSERT_EQ(ranks.size(), 3u) << c.name;
    pid_t victim = mpirun;
    for (const auto& r : ranks) {
      if (r.first == c.victim) victim = r.second;
    }
    ASSERT_EQ(kill(victim, c.signal), 0) << c.name;
    const int status = Wait(mpirun, 60);
    EXPECT_NE(status, -1) << c.name << ": the job did not end";
    EXPECT_NE(status, 0) << c.name;
    const std::string err = Read(dir_ / "kill.err");
    // A killed rank is named by mpirun itself. After Ctrl-C, rank 0's notice may not make it
    // through mpirun's forwarding of its output before the job ends, so only the ending is checked.
    if (c.victim >= 0) {
      EXPECT_NE(err.find("process rank " + std::to_string(c.victim)), std::string::npos) << c.name << ": " << err;
      EXPECT_NE(err.find("signal 9"), std::string::npos) << c.name << ": " << err;
    }
    for (const auto& r : ranks) EXPECT_FALSE(Running(r.second)) << c.name << ": rank " << r.first << " is still running";
    EXPECT_EQ(Read(dir_ / "kill.out"), "") << c.name;
    EXPECT_EQ(Read(dir_ / "rec.csv"), "an older record\n") << c.name;
  }
}

}  // namespace
