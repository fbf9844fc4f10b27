// Which point-to-point layers a job on one machine leaves to Open MPI.
#include <gtest/gtest.h>

#include <string>

#include "mpi/transport.h"

namespace {

// Each table row describes one launch, and OvMpiOneMachinePml must turn it into an exclusion list
// that ends in cm, or into an empty string when the choice is left as it stands. Equal world and
// local sizes stand for one machine; 8 against 4 puts ranks elsewhere and gives the empty string.
TEST(MpiTransport, OneMachineLeavesOutTheNetworkLayerUnlessTheLayersWereNamed) {
  struct Case {
    const char* name;
    const char* world;
    const char* local;
    const char* pml;
    bool other_files;
    // Both file fields hold the text of a parameter file, not its path; an empty string sets
    // nothing.
    const char* user_file;
    const char* system_file;
    const char* expected;
  };
  // An exclusion already in force is extended, not replaced: "  pml =  ^ucx,v  " loses its spaces
  // and gives "^ucx,v,cm", even though the system file names ob1.
  const Case cases[] = {
      {"one machine, nothing said", "4", "4", nullptr, false, "", "", "^cm"},
      {"one rank", "1", "1", nullptr, false, "", "", "^cm"},
      {"system file leaves out others", "8", "8", nullptr, false, "", "# comment\nmtl = ^ofi\npml = ^ucx\n", "^ucx,cm"},
      {"system file names the layer", "8", "8", nullptr, false, "", "pml = ucx\n", ""},
      {"user file beats system file", "2", "2", nullptr, false, "pml=ob1,cm", "pml = ^ucx", ""},
      {"user file leaves out others", "2", "2", nullptr, false, "  pml =  ^ucx,v  \n", "pml = ob1", "^ucx,v,cm"},
      {"cm left out already", "2", "2", nullptr, false, "", "pml = ^ucx, cm", ""},
      {"last line of a file counts", "2", "2", nullptr, false, "pml = ob1\npml = ^ucx\n", "", "^ucx,cm"},
      {"a key that only starts with pml", "2", "2", nullptr, false, "pml_ob1_priority = 30\n#pml = ob1\n", "", "^cm"},
      {"empty exclusion", "2", "2", nullptr, false, "pml = ^\n", "", "^cm"},
      {"command line chose", "4", "4", "^ucx", false, "", "", ""},
      {"files of the user's choosing", "4", "4", nullptr, true, "", "", ""},
      {"ranks on other machines", "8", "4", nullptr, false, "", "", ""},
      {"not launched by Open MPI", nullptr, nullptr, nullptr, false, "", "", ""},
      {"a size that is no number", "x", "x", nullptr, false, "", "", ""},
  };
  for (const Case& c : cases) {
    OvMpiLaunchFacts facts;
    facts.world_size = c.world;
    facts.local_size = c.local;
    facts.pml = c.pml;
    facts.other_parameter_files = c.other_files;
    facts.user_file = c.user_file;
    facts.system_file = c.system_file;
    EXPECT_EQ(OvMpiOneMachinePml(facts), c.expected) << c.name;
  }
}

// One facts object is changed step by step, so each check depends on the assignments before it.
TEST(MpiTransport, OneMachineStartsWithoutAMapOfDevicesUnlessHwlocWasToldWhatToUse) {
  OvMpiLaunchFacts facts;
  facts.world_size = "4";
  facts.local_size = "4";
  const std::string none = OvMpiOneMachineHwloc(facts);
  // Only the start of the list is pinned; rfind from position 0 matches nowhere later.
  EXPECT_EQ(none.rfind("-pci,-linuxio,", 0), 0u) << none;
  facts.pml = "ob1";  // the layer is another choice
  EXPECT_EQ(OvMpiOneMachineHwloc(facts), none);
  facts.hwloc_components = "x86";
  EXPECT_EQ(OvMpiOneMachineHwloc(facts), "");
  // Cleared so that the empty results below come from the rank counts alone.
  facts.hwloc_components = nullptr;
  facts.local_size = "2";
  EXPECT_EQ(OvMpiOneMachineHwloc(facts), "");
  facts.world_size = facts.local_size = nullptr;
  EXPECT_EQ(OvMpiOneMachineHwloc(facts), "");
}

}  // namespace
