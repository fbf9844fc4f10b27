// What the command-line tarnel takes from its process: SIGINT and SIGTERM, and the standard streams.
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
#include <cerrno>
#include <cstdint>

#include "host/mex_api.h"

namespace {

const char int_notice[] = "\ntarnel: SIGINT received; the run stops at its next check (another SIGINT ends tarnel at once)\n";
const char term_notice[] =
    "\ntarnel: SIGTERM received; the run stops at its next check (another SIGTERM ends tarnel at once)\n";

}  // namespace

#if defined(_WIN32)

namespace {

// Set by the console's handler thread, read by the run's.
std::atomic<int> first_signal{0};
std::atomic<bool> seen_int{false};
std::atomic<bool> seen_term{false};

// Ctrl-C stands for SIGINT; Ctrl-Break, a closed console window, log-off and shut-down for SIGTERM.
BOOL WINAPI CliOnConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  // A second event of the kind is left to the default handler, which ends the program.
  if ((signal == SIGINT ? seen_int : seen_term).exchange(true)) return FALSE;
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  HostRequestInterrupt();
  const char* notice = signal == SIGINT ? int_notice : term_notice;
  const DWORD size = signal == SIGINT ? sizeof int_notice - 1 : sizeof term_notice - 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, size, &written, nullptr);
  // Windows ends the process once a close, log-off or shut-down handler returns; the run has until then.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CliInstallSignalHandlers() { SetConsoleCtrlHandler(CliOnConsoleEvent, TRUE); }

int CliSignalReceived() { return first_signal.load(); }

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
  const char* notice = signal == SIGINT ? int_notice : term_notice;
  const size_t size = signal == SIGINT ? sizeof int_notice - 1 : sizeof term_notice - 1;
  if (write(STDERR_FILENO, notice, size) < 0) {
    // Nobody left to tell.
  }
  errno = saved;
}

}  // namespace

void CliInstallSignalHandlers() {
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0) continue;
    // Started with the signal ignored (nohup, a background job): it stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = CliOnSignal;
    sigemptyset(&action.sa_mask);
    // The handler is used once; the next signal of the kind takes its default action and ends the
    // program, so a run that does not stop can still be stopped.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

int CliSignalReceived() { return first_signal; }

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
