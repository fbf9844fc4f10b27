// What GAlib's bit-string flip mutator does to one child: the bits it changes, counted.
//
//   galib_flipcount LENGTH CHILDREN [SEED]
//
// Mutates CHILDREN all-zero GA1DBinaryStringGenomes of LENGTH bits at pMutation 1/LENGTH (as
// GASimpleGA does to every child in the workloads) and prints, for each number of changed bits,
// how many children had it, beside the counts the mutator itself returned:
//   flipcount LENGTH changed N children C
//   flipcount LENGTH returned N children C
// The mutator works out pMutation x LENGTH in float: below 1 it tests every bit, otherwise it
// inverts that many bits (rounded up) at drawn positions. At 1/LENGTH the product is exactly 1
// for most lengths, but not all (107 is one where it is just below).
#include <cstdio>
#include <cstdlib>
#include <map>

#include <ga/GA1DBinStrGenome.h>
#include <ga/garandom.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s LENGTH CHILDREN [SEED]\n", argv[0]);
    return 2;
  }
  const int length = std::atoi(argv[1]);
  const int children = std::atoi(argv[2]);
  if (length < 1 || children < 1) {
    std::fprintf(stderr, "%s: LENGTH and CHILDREN must be at least 1\n", argv[0]);
    return 2;
  }
  GARandomSeed(static_cast<unsigned>(argc == 4 ? std::atoi(argv[3]) : 1));
  const float pmut = 1.0f / static_cast<float>(length);
  std::map<int, int> changed, returned;
  GA1DBinaryStringGenome genome(static_cast<unsigned>(length));
  for (int c = 0; c < children; ++c) {
    for (int i = 0; i < length; ++i) genome.gene(static_cast<unsigned>(i), 0);
    ++returned[genome.mutate(pmut)];
    int ones = 0;
    for (int i = 0; i < length; ++i) ones += genome.gene(static_cast<unsigned>(i));
    ++changed[ones];
  }
  for (const auto& entry : changed) std::printf("flipcount %d changed %d children %d\n", length, entry.first, entry.second);
  for (const auto& entry : returned) std::printf("flipcount %d returned %d children %d\n", length, entry.first, entry.second);
  return 0;
}
