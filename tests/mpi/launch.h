// Starting the programs under test alone or under mpirun, finding their ranks, and reading and writing
// their files, for the MPI tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mpitest {

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The words of a command: program and its blank-separated args, under mpirun with that many ranks
// (0: the program alone, without mpirun).
inline std::vector<std::string> Command(int ranks, const std::string& program, const std::string& args) {
  std::vector<std::string> words;
  if (ranks > 0) words = {MPIEXEC_PROGRAM, "--oversubscribe", "-np", std::to_string(ranks)};
  words.push_back(program);
  std::istringstream split(args);
  std::string w;
  while (split >> w) words.push_back(w);
  return words;
}

// Rank 0 working in dir, the other ranks (ranks - 1 of them) in worker_dir: a file name that
// rank 0 can reach and the workers cannot, or that is something else for them.
inline std::vector<std::string> SplitCommand(int ranks, const std::string& program, const std::string& args,
                                             const std::string& dir, const std::string& worker_dir) {
  const std::vector<std::string> alone = Command(0, program, args);
  std::vector<std::string> words = {MPIEXEC_PROGRAM, "--oversubscribe", "-np", "1", "-wdir", dir};
  words.insert(words.end(), alone.begin(), alone.end());
  words.insert(words.end(), {":", "-np", std::to_string(ranks - 1), "-wdir", worker_dir});
  words.insert(words.end(), alone.begin(), alone.end());
  return words;
}

// Waits up to seconds for pid, meanwhile noting which of the FIFOs some process opened for
// reading: such a reader stays in open() until a writer comes, and a writer that opens without
// waiting finds one only then. Each one found is let go (it reads an empty file). The exit status
// (-1: killed at the limit) and the FIFOs opened.
inline std::pair<int, std::set<std::string>> WatchFifos(pid_t pid, const std::vector<std::string>& fifos,
                                                        int seconds) {
  std::set<std::string> opened;
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    for (const std::string& f : fifos) {
      const int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        opened.insert(f);
        close(fd);
      }
    }
    if (ended) return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), opened};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return {-1, opened};
}

// Count of the non-overlapping places where what occurs in text.
inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Starts the command in dir with its standard output and error in files name.out and name.err.
inline pid_t Start(const std::vector<std::string>& words, const std::string& dir, const std::string& name) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Under the leak checker, Open MPI's own start-up allocations, which it never frees (some in
    // modules it has unloaded, beyond any suppression), would fail every rank; the run alone
    // is still checked.
    if (words[0] == MPIEXEC_PROGRAM) {
      const char* options = std::getenv("ASAN_OPTIONS");
      const std::string kept = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
      setenv("ASAN_OPTIONS", (kept + "detect_leaks=0").c_str(), 1);
    }
    if (!freopen((name + ".out").c_str(), "w", stdout) || !freopen((name + ".err").c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 (the process killed) when it has not ended within the limit.
inline int Wait(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The ranks of a job, by their process ids: mpirun's children, each with its rank in its environment.
inline std::vector<std::pair<int, pid_t>> Ranks(pid_t mpirun) {
  std::vector<std::pair<int, pid_t>> ranks;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(Read(e.path() / "stat"));
    std::string pid, comm, state;
    long parent = 0;
    stat >> pid >> comm >> state >> parent;
    if (parent != mpirun) continue;
    std::string environment = Read(e.path() / "environ");
    const std::string key = std::string("OMPI_COMM_WORLD_RANK=");
    const size_t at = environment.find(key);
    if (at != std::string::npos) ranks.emplace_back(std::atoi(environment.c_str() + at + key.size()), std::stoi(name));
  }
  return ranks;
}

// Alive and not a zombie (an ended rank may wait for whoever adopted it to collect it).
inline bool Running(pid_t pid) {
  std::istringstream stat(Read("/proc/" + std::to_string(pid) + "/stat"));
  std::string id, comm, state;
  stat >> id >> comm >> state;
  return !state.empty() && state != "Z" && state != "X";
}

}  // namespace mpitest
