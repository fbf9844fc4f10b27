/*
 * Tunes how an Open MPI job starts when all its ranks share one machine, and does nothing to other
 * jobs. Launcher variables and Open MPI's parameter files are gathered into one set of facts, from
 * which two functions work out values for the environment; an empty result means leave things
 * alone. These values must be set before MPI is initialised, since that is when they are read. The
 * socket pass comes after connections exist, because it works on descriptors already open. Both
 * stages append what they changed to the same notes.
 */
#include "mpi/transport.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#ifndef OVELO_OMPI_SYSCONFDIR
#define OVELO_OMPI_SYSCONFDIR "/etc/openmpi"
#endif

namespace {

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The value a parameter file gives pml (its last line for it), or false when it gives none.
bool FilePml(const std::string& text, std::string* value) {
  std::istringstream lines(text);
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const size_t equals = t.find('=');
    // The whole name must match, so a line such as "pml_base_verbose = 10" is passed over.
    if (equals == std::string::npos || Trim(t.substr(0, equals)) != "pml") continue;
    *value = Trim(t.substr(equals + 1));
    // The search goes on after a match, so a later line replaces an earlier one.
    found = true;
  }
  return found;
}

// Expects a value starting with '^', which it skips: "^ucx, cm" gives the names "ucx" and "cm",
// hence true.
bool ListsCm(const std::string& exclusions) {
  std::istringstream names(exclusions.substr(1));
  for (std::string name; std::getline(names, name, ',');) {
    if (Trim(name) == "cm") return true;
  }
  return false;
}

// An unreadable file gives the same empty text as an empty one, which FilePml takes as setting
// nothing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every rank of the job on this machine, launched by Open MPI.
bool OneMachine(const OvMpiLaunchFacts& facts) {
  if (facts.world_size == nullptr || facts.local_size == nullptr) return false;
  return std::strcmp(facts.world_size, facts.local_size) == 0 && std::atoi(facts.world_size) >= 1;
}

void Note(OvMpiStartNotes* start, const std::string& what) {
  start->settings += (start->settings.empty() ? "" : " ") + what;
}

// Never replaces a variable the user has set. setenv also returns 0 when it keeps an existing
// value, so the note is true only because callers pass an empty value for a variable already
// present.
void Set(OvMpiStartNotes* start, const char* name, const std::string& value) {
  if (value.empty() || setenv(name, value.c_str(), 0) != 0) return;
  Note(start, std::string(name) + "=" + value);
}

}  // namespace

std::string OvMpiOneMachinePml(const OvMpiLaunchFacts& facts) {
  if (!OneMachine(facts)) return "";
  // A choice on the command line, or files we do not see, are the user's.
  if (facts.pml != nullptr || facts.other_parameter_files) return "";
  std::string value;
  // The user's file wins over the system's. Even a bare "pml =" there counts as given, so the
  // system file is not consulted and the result is "^cm".
  if (!FilePml(facts.user_file, &value) && !FilePml(facts.system_file, &value)) value = "";
  if (value.empty()) return "^cm";
  // Layers named to be used (or cm kept out already) stand as they are.
  if (value[0] != '^' || ListsCm(value)) return "";
  // One leading '^' negates the whole list, so "^ucx" becomes "^ucx,cm", while a lone "^" becomes
  // "^cm".
  return Trim(value.substr(1)).empty() ? "^cm" : value + ",cm";
}

std::string OvMpiOneMachineHwloc(const OvMpiLaunchFacts& facts) {
  if (!OneMachine(facts) || facts.hwloc_components != nullptr) return "";
  // hwloc's discovery of devices: PCI, the kernel's view of them, and the GPUs' own libraries.
  return "-pci,-linuxio,-opencl,-cuda,-nvml,-rsmi,-levelzero,-gl";
}

OvMpiStartNotes OvMpiPrepareOneMachineStart(bool lean) {
  OvMpiLaunchFacts facts;
  facts.world_size = std::getenv("OMPI_COMM_WORLD_SIZE");
  facts.local_size = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  facts.pml = std::getenv("OMPI_MCA_pml");
  facts.hwloc_components = std::getenv("HWLOC_COMPONENTS");
  facts.other_parameter_files =
      std::getenv("OMPI_MCA_mca_base_param_files") != nullptr || std::getenv("OMPI_MCA_mca_base_param_file_prefix") != nullptr;
  if (const char* home = std::getenv("HOME")) facts.user_file = ReadFile(std::string(home) + "/.openmpi/mca-params.conf");
  // Where a relocated installation (OPAL_PREFIX) or its own setting puts the system's file.
  std::string sysconf = OVELO_OMPI_SYSCONFDIR;
  if (const char* prefix = std::getenv("OPAL_PREFIX")) sysconf = std::string(prefix) + "/etc";
  // Assigned last, so it overrides the directory derived from OPAL_PREFIX.
  if (const char* dir = std::getenv("OPAL_SYSCONFDIR")) sysconf = dir;
  facts.system_file = ReadFile(sysconf + "/openmpi-mca-params.conf");
  OvMpiStartNotes start;
  start.one_machine = OneMachine(facts);
  Set(&start, "OMPI_MCA_pml", OvMpiOneMachinePml(facts));
  if (lean) Set(&start, "HWLOC_COMPONENTS", OvMpiOneMachineHwloc(facts));
  return start;
}

void OvMpiQuickenConnections(OvMpiStartNotes* start) {
#if defined(__linux__)
  if (!start->one_machine) return;
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      // Drops "." and "..", which are not numbers.
      if (end != e->d_name && *end == '\0' && fd >= 0 && fd <= INT_MAX) fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
  }
  int quickened = 0;
  for (int fd : fds) {
    int type = 0, protocol = 0, one = 1;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) continue;
    size = sizeof protocol;
    // Unix domain sockets can be SOCK_STREAM too, so the protocol is checked as well.
    if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0 || protocol != IPPROTO_TCP) continue;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0) ++quickened;
  }
  if (quickened > 0) {
    Note(start, "TCP_NODELAY on " + std::to_string(quickened) + (quickened == 1 ? " connection" : " connections"));
  }
#else
  (void)start;
#endif
}
