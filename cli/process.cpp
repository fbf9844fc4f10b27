// What the command-line tarnel takes from its process: the signals that stop a run, and the standard streams.
#include "cli/process.h"

#include <fcntl.h>
#include <signal.h>

#include "engine/windows_api.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/mex_api.h"

namespace {

// The signals that stop a run, each with the line it writes at once (kept whole, for one write()).
struct StopSignal {
  int number;
  const char* name;
  const char* notice;
  // A second one of the kind ends tarnel at once; a SIGPIPE comes again with every write to the
  // closed output, so it never does.
  bool once;
};

#define OV_STOP_NOTICE(NAME) "\ntarnel: " NAME " received; the run stops at its next check (another " NAME " ends tarnel at once)\n"

const StopSignal stop_signals[] = {
    {SIGINT, "SIGINT", OV_STOP_NOTICE("SIGINT"), true},
    {SIGTERM, "SIGTERM", OV_STOP_NOTICE("SIGTERM"), true},
#if !defined(_WIN32)
    {SIGHUP, "SIGHUP", OV_STOP_NOTICE("SIGHUP"), true},
    {SIGQUIT, "SIGQUIT", OV_STOP_NOTICE("SIGQUIT"), true},
    {SIGUSR1, "SIGUSR1", OV_STOP_NOTICE("SIGUSR1"), true},
    {SIGALRM, "SIGALRM", OV_STOP_NOTICE("SIGALRM"), true},
    {SIGPIPE, "SIGPIPE", "\ntarnel: SIGPIPE received (an output was closed); the run stops at its next check\n", false},
#endif
};

#undef OV_STOP_NOTICE

const StopSignal* FindStopSignal(int number) {
  for (const StopSignal& s : stop_signals) {
    if (s.number == number) return &s;
  }
  return nullptr;
}

size_t TextSize(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

const char* CliSignalName(int signal) {
  const StopSignal* s = FindStopSignal(signal);
  return s != nullptr ? s->name : "a signal";
}

#if defined(_WIN32)

namespace {

// Set by the console's handler thread, read by the run's.
std::atomic<int> first_signal{0};
std::atomic<bool> seen_int{false};
std::atomic<bool> seen_term{false};
// Held while the results are put in place.
std::timed_mutex commit_guard;

// Ctrl-C stands for SIGINT; Ctrl-Break, a closed console window, log-off and shut-down for SIGTERM.
BOOL WINAPI CliOnConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  // A second event of the kind is left to the default handler, which ends the program, once the
  // results being written (if they are) are in place.
  if ((signal == SIGINT ? seen_int : seen_term).exchange(true)) {
    // Bounded: the best chromosome may be stuck in a write nobody reads.
    if (commit_guard.try_lock_for(std::chrono::seconds(10))) commit_guard.unlock();
    return FALSE;
  }
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  HostRequestInterrupt();
  const char* notice = FindStopSignal(signal)->notice;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, static_cast<DWORD>(TextSize(notice)), &written, nullptr);
  // Windows ends the process once a close, log-off or shut-down handler returns; the run has until then.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CliInstallSignalHandlers() { SetConsoleCtrlHandler(CliOnConsoleEvent, TRUE); }

int CliSignalReceived() { return first_signal.load(); }

int CliBeginCommit() {
  commit_guard.lock();
  return first_signal.load();
}

void CliEndCommit() { commit_guard.unlock(); }

bool CliReserveStandardStreams() {
  bool output_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    // -2: the descriptor is not tied to any file (a program started without standard streams).
    const intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    if (fd == 1) output_open = false;
    // A file opened later would otherwise get this number, and text for the stream would go into it.
    const int placeholder = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (placeholder >= 0 && placeholder != fd) {
      _dup2(placeholder, fd);
      _close(placeholder);
    }
  }
  return output_open;
}

#else

namespace {

volatile sig_atomic_t first_signal = 0;

// Only async-signal-safe work here: a flag, the host's interrupt request and one write.
extern "C" void CliOnSignal(int signal) {
  const int saved = errno;
  if (first_signal == 0) first_signal = signal;
  HostRequestInterrupt();
  const StopSignal* s = FindStopSignal(signal);
  const char* notice = s != nullptr ? s->notice : "\ntarnel: stopping at the next check\n";
  if (write(STDERR_FILENO, notice, TextSize(notice)) < 0) {
    // Nobody left to tell.
  }
  errno = saved;
}

constexpr size_t kStopSignals = sizeof stop_signals / sizeof stop_signals[0];
struct sigaction actions_before_commit[kStopSignals];
volatile sig_atomic_t arrived_in_commit = 0;

// While the results are moved into place, whichever thread a signal reaches: it is noted, and acted
// on once they are.
extern "C" void CliOnSignalInCommit(int signal) {
  if (first_signal == 0) first_signal = signal;
  for (size_t i = 0; i < kStopSignals; ++i) {
    // The second of its kind ends the program at once, as it does at any other time (the best
    // chromosome may be stuck in a write nobody reads).
    if (stop_signals[i].number == signal && actions_before_commit[i].sa_handler == SIG_DFL) {
      sigaction(signal, &actions_before_commit[i], nullptr);
      raise(signal);
    }
  }
  arrived_in_commit = signal;
}
}  // namespace

void CliInstallSignalHandlers() {
  for (const StopSignal& s : stop_signals) {
    struct sigaction old;
    if (sigaction(s.number, nullptr, &old) != 0) continue;
    // Started with the signal ignored (nohup, a background job): it stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = CliOnSignal;
    sigemptyset(&action.sa_mask);
    // The handler is used once; the next signal of the kind takes its default action and ends the
    // program, so a run that does not stop can still be stopped.
    action.sa_flags = SA_RESTART | (s.once ? SA_RESETHAND : 0);
    sigaction(s.number, &action, nullptr);
  }
}

int CliSignalReceived() { return first_signal; }

int CliBeginCommit() {
  for (size_t i = 0; i < kStopSignals; ++i) {
    struct sigaction& before = actions_before_commit[i];
    // An ignored signal stays ignored.
    if (sigaction(stop_signals[i].number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      before.sa_handler = SIG_ERR;
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = CliOnSignalInCommit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(stop_signals[i].number, &action, nullptr);
  }
  return first_signal;
}

void CliEndCommit() {
  for (size_t i = 0; i < kStopSignals; ++i) {
    if (actions_before_commit[i].sa_handler == SIG_ERR) continue;
    // A first signal that came meanwhile has had its say: the next of its kind ends the program.
    struct sigaction action = actions_before_commit[i];
    if (arrived_in_commit == stop_signals[i].number && stop_signals[i].once) action.sa_handler = SIG_DFL;
    sigaction(stop_signals[i].number, &action, nullptr);
  }
  arrived_in_commit = 0;
}

bool CliReserveStandardStreams() {
  bool output_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) output_open = false;
    // A file opened later would otherwise get this number, and text for the stream would go into it.
    const int placeholder = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
  return output_open;
}

#endif
