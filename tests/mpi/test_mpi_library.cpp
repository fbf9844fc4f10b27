// Tests of a library user's program under mpirun: the result of one process for any rank count, errors and a killed worker.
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
#include <utility>
#include <vector>

#include "launch.h"

namespace fs = std::filesystem;

namespace {

using mpitest::Read;
using mpitest::Ranks;
using mpitest::Running;
using mpitest::Write;

struct Outcome {
  int status = -1;
  std::string out, err, output_file;
};

class MpiLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ovelo_mpi_library_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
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

  static std::vector<std::string> Command(int ranks, const std::string& program, const std::string& args) {
    return mpitest::Command(ranks, program, args);
  }
  pid_t Start(const std::vector<std::string>& words, const std::string& name) const {
    return mpitest::Start(words, dir_.string(), name);
  }
  static int Wait(pid_t pid, int seconds) { return mpitest::Wait(pid, seconds); }

  Outcome Run(int ranks, const std::string& program, const std::string& args) {
    fs::remove(dir_ / "run.ovl");
    Outcome o;
    o.status = Wait(Start(Command(ranks, program, args), "run"), 120);
    o.out = Read(dir_ / "run.out");
    o.err = Read(dir_ / "run.err");
    o.output_file = Read(dir_ / "run.ovl");
    return o;
  }

  fs::path dir_;
};

TEST_F(MpiLibrary, AnyRankCountGivesTheResultOfOneProcess) {
  // The probe's workers are handed other settings and a missing configuration file: only rank 0's
  // make the same run. Its fitness warns, and it makes two runs, the second on the first's pool.
  Write(dir_ / "run.cfg",
        "datatype real\nlength 5\ninit_minimum -10\ninit_maximum 10\nmutation gaussian\ngenerations 15\n"
        "file_output on\noutput_file run.ovl\nreport_pool_stats off\n");
  struct Case {
    const char* name;
    const char* program;
    const char* args;
  };
  const Case cases[] = {
      {"example", MPI_LIBRARY_EXAMPLE, "run.ovl"},
      {"example, two threads a rank", MPI_LIBRARY_EXAMPLE, "run.ovl threads=2 population=37 reevaluate=on"},
      {"warnings, rank 0's settings, two runs", MPI_LIBRARY_PROBE, "warn run.cfg"},
  };
  for (const Case& c : cases) {
    const Outcome alone = Run(0, c.program, c.args);
    ASSERT_EQ(alone.status, 0) << c.name << ": " << alone.err;
    ASSERT_NE(alone.out.find("best"), std::string::npos) << c.name;
    ASSERT_FALSE(alone.output_file.empty()) << c.name;
    for (int ranks : {1, 2, 4}) {
      const Outcome mpi = Run(ranks, c.program, c.args);
      EXPECT_EQ(mpi.status, 0) << c.name << ", " << ranks << " ranks: " << mpi.err;
      EXPECT_EQ(mpi.out, alone.out) << c.name << ", " << ranks << " ranks";
      EXPECT_EQ(mpi.err, alone.err) << c.name << ", " << ranks << " ranks";
      EXPECT_EQ(mpi.output_file, alone.output_file) << c.name << ", " << ranks << " ranks";
    }
  }
  EXPECT_NE(Run(0, MPI_LIBRARY_PROBE, "warn run.cfg").err.find("Warning: gene 0 is"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a worker left its copy of the configuration file";
}

TEST_F(MpiLibrary, AWorkersFitnessErrorEndsTheJobWithTheMessageOfOneProcess) {
  // Three members on four ranks: rank 0's share is empty, so the error can only come from a worker.
  const Outcome alone = Run(0, MPI_LIBRARY_PROBE, "fail");
  ASSERT_EQ(alone.status, 1);
  const std::string message = "OVELO Fatal Error\nthe fitness fails on a chromosome of 10 bits\n";
  ASSERT_NE(alone.err.find(message), std::string::npos) << alone.err;
  for (int ranks : {2, 4}) {
    const Outcome mpi = Run(ranks, MPI_LIBRARY_PROBE, "fail");
    EXPECT_NE(mpi.status, 0) << ranks << " ranks";
    EXPECT_EQ(mpi.err.find(message), alone.err.find(message)) << ranks << " ranks: " << mpi.err;
    EXPECT_EQ(mpi.out, "") << ranks << " ranks";
  }
}

TEST_F(MpiLibrary, RanksThatDisagreeOnTheRunsEndTheJob) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"extra", "ovelo: MPI rank 1: rank 0 ended the job while this rank began another run; the job is ended"},
      {"none", "ovelo: MPI rank 1: this rank's program ended while rank 0 started another run; the job is ended"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(0, MPI_LIBRARY_PROBE, c.args).status, 0) << c.args;
    const pid_t mpirun = Start(Command(2, MPI_LIBRARY_PROBE, c.args), "run");
    const int status = Wait(mpirun, 60);
    EXPECT_NE(status, -1) << c.args << ": the job did not end";
    EXPECT_NE(status, 0) << c.args;
    const std::string err = Read(dir_ / "run.err");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
  }
}

TEST_F(MpiLibrary, AFileRankZeroCannotReadIsNotLookedForByTheWorkers) {
  // The workers run in a folder of their own, where the file is a FIFO: one that opens it is seen.
  const fs::path workers = dir_ / "workers";
  fs::create_directories(workers);
  const std::string fifo = (workers / "missing.cfg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* args : {"missing missing.cfg", "missing missing.cfg load"}) {
    const Outcome alone = Run(0, MPI_LIBRARY_PROBE, args);
    ASSERT_EQ(alone.status, 1) << args;
    ASSERT_NE(alone.err.find("Failed to open input file missing.cfg"), std::string::npos) << args << ": " << alone.err;
    const pid_t mpirun =
        Start(mpitest::SplitCommand(4, MPI_LIBRARY_PROBE, args, dir_.string(), workers.string()), "split");
    const auto [status, opened] = mpitest::WatchFifos(mpirun, {fifo}, 60);
    const std::string err = Read(dir_ / "split.err");
    EXPECT_NE(status, 0) << args;
    EXPECT_NE(status, -1) << args << ": the job did not end";
    EXPECT_TRUE(opened.empty()) << args << ": a worker opened the file of that name in its own folder";
    EXPECT_EQ(mpitest::Occurrences(err, "OVELO Fatal Error"), 1u) << args << ": " << err;
    EXPECT_NE(err.find(alone.err), std::string::npos) << args << ": " << err;
  }
}

// The size of the report written so far, under whatever name the run keeps it while it runs.
uintmax_t ReportBytes(const fs::path& dir) {
  uintmax_t bytes = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("kill.ovl", 0) == 0 && e.is_regular_file()) bytes += e.file_size();
  }
  return bytes;
}

TEST_F(MpiLibrary, AKilledWorkerEndsTheJob) {
  const pid_t mpirun = Start(Command(3, MPI_LIBRARY_EXAMPLE, "kill.ovl generations=100000000 report_pool_stats=on"),
                             "kill");
  // Under way once rank 0 has reported generations and all three ranks are there.
  std::vector<std::pair<int, pid_t>> ranks;
  for (int i = 0; i < 600 && (ranks.size() < 3 || ReportBytes(dir_) < 20000); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ranks = Ranks(mpirun);
  }
  ASSERT_EQ(ranks.size(), 3u);
  ASSERT_GE(ReportBytes(dir_), 20000u);
  pid_t victim = 0;
  for (const auto& r : ranks) {
    if (r.first == 1) victim = r.second;
  }
  ASSERT_NE(victim, 0);
  ASSERT_EQ(kill(victim, SIGKILL), 0);
  const int status = Wait(mpirun, 60);
  EXPECT_NE(status, -1) << "the job did not end";
  EXPECT_NE(status, 0);
  const std::string err = Read(dir_ / "kill.err");
  EXPECT_NE(err.find("process rank 1"), std::string::npos) << err;
  for (const auto& r : ranks) EXPECT_FALSE(Running(r.second)) << "rank " << r.first << " is still running";
  EXPECT_EQ(Read(dir_ / "kill.out"), "");
}

}  // namespace
