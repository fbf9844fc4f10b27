// What the command-line tarnel takes from its process: SIGINT and SIGTERM, and the standard streams.
#pragma once

// The process: SIGINT and SIGTERM ask the run to stop (HostRequestInterrupt) and are remembered;
// a second one of the kind ends the program as its default action does.
void CliInstallSignalHandlers();
// 0, or the first of SIGINT and SIGTERM received since the handlers were installed.
int CliSignalReceived();
// Puts /dev/null on a closed standard stream, so that no file opened later takes its place; false
// when standard output was closed.
bool CliReserveStandardStreams();
