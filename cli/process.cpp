// What the command-line tarnel takes from its process: SIGINT and SIGTERM, and the standard streams.
#include "cli/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/mex_api.h"

namespace {

volatile sig_atomic_t first_signal = 0;

const char int_notice[] = "\ntarnel: SIGINT received; the run stops at its next check (another SIGINT ends tarnel at once)\n";
const char term_notice[] =
    "\ntarnel: SIGTERM received; the run stops at its next check (another SIGTERM ends tarnel at once)\n";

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
