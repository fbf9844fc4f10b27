// Making the pool: members, children and scratch chromosomes, initialised once the run is known to fit.
#include "engine/pool_init.h"

#include <climits>
#include <cstdint>

#include "engine/actions.h"
#include "engine/plan.h"
#include "engine/allocation.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "engine/run_memory.h"
#include "operators/init.h"
#include "params/parameters.h"
#include "report/output.h"
#include "representation/genes.h"

namespace {

// Every chromosome of a run has the pool's length: copies between them (breeding, placing,
// crossing the odd child) write one's length into the other's string. A size slot of the host's
// that answers another length for one of them is refused rather than given a string that a copy
// would overrun.
void OvCheckSameSize(int length, int pool_bits) {
  if (length != pool_bits) {
    OvFatalFormat("The chromosome_size slot gave %d bits for one chromosome and %d for the pool; every "
                  "chromosome of a run must have the same length",
                  length, pool_bits);
  }
}

// The member equivalent of OvAugmentedChromosomeInit for a chromosome already in a block. The
// size is still asked once per chromosome.
void OvBlockMemberInit(OvAugmentedChromosome* member, OvChromosome* c) {
  *member = OvAugmentedChromosome{};
  member->chromosome = c;
  OvCheckSameSize(OvActions.chromosome_size(), c->length);
  OvInitChromosome(c);
}

}  // namespace

int OvInitChromosome(OvChromosome* c) {
  int genes = OvGeneCount(c);
  int i = 0;
  // With the default uniform bit initialiser in both slots each gene is one bit from
  // OvRandomBit, so whole bytes are assembled in a register: the same draws in the same order,
  // without two indirect calls and a read-modify-write per bit.
  // The eight states of a byte are worked out from the state before it, each in one jump, so
  // they do not wait on one another; OvRandomBit's bit is bit 28 of the state.
  if (OvPlanInitialisesBitsByBytes()) {
    unsigned char* bits = c->bits;
    uint32_t state = ov_engine->random.state;
    for (; i + 8 <= genes; i += 8) {
      auto bit = [state](int k, int shift) { return ((OvRandomJump(state, k) >> 28) & 1u) << shift; };
      unsigned byte = bit(1, 7) | bit(2, 6) | bit(3, 5) | bit(4, 4) | bit(5, 3) | bit(6, 2) | bit(7, 1) | bit(8, 0);
      bits[i / 8] = static_cast<unsigned char>(byte);
      state = OvRandomJump(state, 8);
    }
    ov_engine->random.state = state;
  }
  for (; i < genes; ++i) OvActions.init_op(c, i);
  return 0;
}

void OvChromosomeInit(OvChromosome* c) {
  c->length = OvActions.chromosome_size();
  c->bits = OvAllocateString(c->length);
  OvInitChromosome(c);
}

void OvAugmentedChromosomeInit(OvAugmentedChromosome* member) {
  *member = OvAugmentedChromosome{};
  member->chromosome = OvNewRecord<OvChromosome>("Memory allocation failed in OvAugmentedChromosomeInit", 0, nullptr);
  OvChromosomeInit(member->chromosome);
}

static OvChromosome* OvScratchChromosome(int pool_bits) {
  OvChromosome* c = OvNewRecord<OvChromosome>("Memory allocation failed in OvPoolInit", 0, nullptr);
  OvChromosomeInit(c);
  if (c->length != pool_bits) {
    const int length = c->length;
    OvChromosomeFree(c);
    delete c;
    OvCheckSameSize(length, pool_bits);
  }
  return c;
}

int OvPoolInit() {
  // The blocks belong to the one pool held: a second pool would take them over, and freeing the
  // first would then give back the second's.
  if (OvPoolBlocksHeld()) {
    OvFatal("A pool is already held; free it with OvPoolFree before making another");
  }
  ov_engine->pool.current_pool = OvNewRecord<OvPool>("Memory allocation failed in OvPoolInit");
  int size = OvActions.pool_size();
  // A pool below one member or a chromosome below one bit would be read past its end.
  if (size < 1) {
    ov_engine->pool.current_pool->size = 0;
    OvFatalFormat("Parameter population is %d; it must be at least 1", size);
  }
  int bits = OvActions.chromosome_size();
  long long asked = static_cast<long long>(OvActions.datatype_gene_size()) * OvParams.length;
  if (bits < 1 && asked > INT_MAX) {
    ov_engine->pool.current_pool->size = 0;
    OvFatalFormat("Parameter length is %d, giving %lld bits per chromosome; at most %d are possible",
                  OvParams.length, asked, INT_MAX);
  }
  if (bits < 1) {
    ov_engine->pool.current_pool->size = 0;
    OvFatalFormat("Parameter length is %d, giving %d bits per chromosome; it must be at least 1",
                  OvParams.length, bits);
  }
  // Asked before the members are made, so that the whole run is known to fit before any of it
  // is allocated. The engine's rate types read the population when there is no pool yet, as
  // they read the pool's size once it is made; neither draws a random number.
  int capacity;
  {
    OvPool* made = ov_engine->pool.current_pool;
    struct Restore {
      OvPool* pool;
      ~Restore() { ov_engine->pool.current_pool = pool; }
    } restore{made};
    ov_engine->pool.current_pool = nullptr;
    capacity = OvActions.child_count(1);
  }
  if (capacity < 0) capacity = 0;
  OvCheckRunMemory(size, capacity, bits);
  ov_engine->pool.current_pool->members = OvNewArray<OvAugmentedChromosome>(static_cast<size_t>(size), "Memory allocation failed");
  OvChromosome* member_chromosomes = OvAllocateMemberBlock(size, bits);
  for (int i = 0; i < size; ++i) {
    OvBlockMemberInit(&ov_engine->pool.current_pool->members[i], &member_chromosomes[i]);
    ov_engine->pool.current_pool->size = i + 1;  // what is set up so far; the block itself goes with the pool
  }
  if (capacity == 0) {
    OvActions.warning("Check replacement options; no children are being generated!\n");
    ov_engine->pool.children = nullptr;
    ov_engine->pool.children_capacity = 0;
  } else {
    ov_engine->pool.children = OvNewArray<OvAugmentedChromosome>(static_cast<size_t>(capacity), "Memory allocation failed");
    OvChromosome* child_chromosomes = OvAllocateChildBlock(capacity, bits);
    for (int i = 0; i < capacity; ++i) {
      OvBlockMemberInit(&ov_engine->pool.children[i], &child_chromosomes[i]);
      ov_engine->pool.children_capacity = i + 1;
    }
  }
  ov_engine->pool.spare_parent = OvScratchChromosome(bits);
  ov_engine->pool.swap_buffer = OvScratchChromosome(bits);
  OvPoolInitializeRank();
  return 0;
}
