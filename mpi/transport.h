// Which of Open MPI's point-to-point layers a job on one machine may use, chosen before MPI starts.
#pragma once

#include <string>

// What the choice is made from: the launcher's environment and Open MPI's parameter files.
struct OvMpiLaunchFacts {
  const char* world_size = nullptr;   // OMPI_COMM_WORLD_SIZE
  const char* local_size = nullptr;   // OMPI_COMM_WORLD_LOCAL_SIZE: the ranks on this machine
  const char* pml = nullptr;          // OMPI_MCA_pml
  bool other_parameter_files = false; // the job reads parameter files of its own choosing
  std::string user_file;              // $HOME/.openmpi/mca-params.conf, as read ("" if none)
  std::string system_file;            // the installation's openmpi-mca-params.conf
};

// The value OMPI_MCA_pml is to be given, or "" to leave Open MPI's choice as it is. On one machine
// the matching-transport layer (cm) serves only network hardware, yet opening it probes that
// hardware, a fifth of a second of every job's start here; it joins the layers left out unless
// the user or the installation named the layers to use.
std::string OvMpiOneMachinePml(const OvMpiLaunchFacts& facts);

// Reads the facts from this process's environment and files and, when the answer is not "", sets
// OMPI_MCA_pml for the MPI library about to start.
void OvMpiChooseOneMachinePml();
