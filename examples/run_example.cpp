// A small run of the engine on a bit-counting problem; prints what it wrote to its output file.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "representation/bits.h"
#include "report/output.h"

static int CountOnes(OvChromosome* c, double* fitness) {
  int ones = 0;
  for (int p = 0; p < c->length; ++p) ones += OvBitGet(c->bits, p);
  *fitness = ones;
  return 0;
}

int main() {
  OvActions.evaluate = CountOnes;
  const char* argv[] = {"run_example", "length", "32", "population", "30", "generations", "20",
                        "seed", "1", "output_file", "run_example.ovl", "report_final_pool", "on"};
  OvRun(nullptr, static_cast<int>(sizeof argv / sizeof argv[0]), argv);
  OvPoolFree(current_pool);
  current_pool = nullptr;
  OvCloseOutputFile();
  std::ifstream in("run_example.ovl");
  std::cout << in.rdbuf();
  return 0;
}
