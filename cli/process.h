// What the command-line tarnel takes from its process: the signals that stop a run, and the standard streams.
#pragma once

// The process: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM and SIGPIPE ask the run to stop
// (HostRequestInterrupt) and are remembered; a second one of the kind (SIGPIPE apart) ends the
// program as its default action does. On Windows, the console's events stand for SIGINT and SIGTERM.
void CliInstallSignalHandlers();
// 0, or the first stopping signal received since the handlers were installed.
int CliSignalReceived();
// "SIGTERM" and the like.
const char* CliSignalName(int signal);
// The results are put in place between these two: the first stopping signal of a kind that arrives
// meanwhile is noted (CliSignalReceived) and waits; a second of the kind ends the program as ever.
// CliBeginCommit gives the signal received before it, or 0.
int CliBeginCommit();
void CliEndCommit();
// Puts /dev/null on a closed standard stream, so that no file opened later takes its place; false
// when standard output was closed.
bool CliReserveStandardStreams();
