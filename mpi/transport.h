// What a job on one machine leaves out of Open MPI's start: settings made before MPI starts.
#pragma once

#include <string>

// What the choice is made from: the launcher's environment and Open MPI's parameter files.
struct OvMpiLaunchFacts {
  const char* world_size = nullptr;   // OMPI_COMM_WORLD_SIZE
  const char* local_size = nullptr;   // OMPI_COMM_WORLD_LOCAL_SIZE: the ranks on this machine
  const char* pml = nullptr;          // OMPI_MCA_pml
  const char* hwloc_components = nullptr;  // HWLOC_COMPONENTS
  bool other_parameter_files = false; // the job reads parameter files of its own choosing
  std::string user_file;              // $HOME/.openmpi/mca-params.conf, as read ("" if none)
  std::string system_file;            // the installation's openmpi-mca-params.conf
};

// The value OMPI_MCA_pml is to be given, or "" to leave Open MPI's choice as it is. On one machine
// the matching-transport layer (cm) serves only network hardware, yet opening it probes that
// hardware, a fifth of a second of every job's start here; it joins the layers left out unless
// the user or the installation named the layers to use.
std::string OvMpiOneMachinePml(const OvMpiLaunchFacts& facts);

// The value HWLOC_COMPONENTS is to be given, or "" to leave it. On one machine the ranks of a
// program that uses no device (network, GPU) through MPI need no map of the machine's devices,
// yet hwloc draws one in every rank as MPI starts, from the PCI configuration of each device:
// on the virtual machine measured a kernel lock makes the ranks take turns, 0.12 s of an
// 8-rank start.
std::string OvMpiOneMachineHwloc(const OvMpiLaunchFacts& facts);

// What the start found and set.
struct OvMpiStartNotes {
  bool one_machine = false;
  std::string settings;  // what was set, as words ("" for nothing), for the job's timing report
};

// Reads the facts from this process's environment and files and sets OMPI_MCA_pml, and, for a
// program that uses no device (lean), HWLOC_COMPONENTS, where the answers are not "".
OvMpiStartNotes OvMpiPrepareOneMachineStart(bool lean);

// Once MPI has started, in a job on one machine of a program with no connection of its own: its TCP
// connections (those MPI's runtime made to the launcher) send each message at once. They send
// without that as small messages go, waiting for the other side's delayed acknowledgement, 40 ms of
// the end of every job measured.
void OvMpiQuickenConnections(OvMpiStartNotes* start);
