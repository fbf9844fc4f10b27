// Pool creation, the children, the ranked view, copying, freeing, and bad sizes.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/run_memory.h"
#include "engine/statistics.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/genes.h"
#include "support.h"

namespace {

int children_wanted = 0;

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.child_count = [](int) { return children_wanted; };
    OvActions.warning = ovtest::CaptureWarning;
    ovtest::Warnings().clear();
  }
  void TearDown() override {
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    OvRestoreDefaults();
  }
};

}  // namespace

TEST_F(Pool, DefaultSizesAndChildren) {
  children_wanted = 19;
  OvPoolInit();
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  EXPECT_EQ(ov_engine->pool.current_pool->size, 20);
  EXPECT_EQ(ov_engine->pool.children_capacity, 19);
  ASSERT_NE(ov_engine->pool.children, nullptr);
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    EXPECT_EQ(ov_engine->pool.current_pool->members[i].chromosome->length, 10);
    EXPECT_EQ(OvGeneCount(ov_engine->pool.current_pool->members[i].chromosome), 10);
  }
  EXPECT_EQ(ov_engine->pool.children[18].chromosome->length, 10);
  EXPECT_EQ(ov_engine->pool.spare_parent->length, 10);
  EXPECT_EQ(ov_engine->pool.swap_buffer->length, 10);
  EXPECT_EQ(ov_engine->pool.current_pool->ranked, nullptr);
  EXPECT_TRUE(ovtest::Warnings().empty());
}

TEST_F(Pool, NoChildrenGivesTheWarningOnce) {
  children_wanted = 0;
  OvPoolInit();
  EXPECT_EQ(ov_engine->pool.children, nullptr);
  EXPECT_EQ(ov_engine->pool.children_capacity, 0);
  ASSERT_EQ(ovtest::Warnings().size(), 1u);
  EXPECT_EQ(ovtest::Warnings()[0], "Check replacement options; no children are being generated!\n");
}

TEST_F(Pool, NegativeChildCountIsNoChildren) {
  children_wanted = -4;
  OvPoolInit();
  EXPECT_EQ(ov_engine->pool.children, nullptr);
  EXPECT_EQ(ov_engine->pool.children_capacity, 0);
}

TEST_F(Pool, RankedViewListsEveryMemberOnce) {
  children_wanted = 1;
  ov_engine->flags.pool_ranked = 1;
  OvPoolInit();
  ASSERT_NE(ov_engine->pool.current_pool->ranked, nullptr);
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) EXPECT_EQ(ov_engine->pool.current_pool->ranked[i], &ov_engine->pool.current_pool->members[i]);
}

TEST_F(Pool, CopyTakesLengthAndBits) {
  children_wanted = 1;
  OvPoolInit();
  OvChromosome* a = ov_engine->pool.current_pool->members[0].chromosome;
  OvChromosome* b = ov_engine->pool.current_pool->members[1].chromosome;
  for (int p = 0; p < 10; ++p) OvBitPut(a->bits, p, p % 3 == 0);
  b->length = 3;
  OvChromosomeCopy(b, a);
  EXPECT_EQ(b->length, 10);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(OvBitGet(b->bits, p), p % 3 == 0);
}

namespace {

// Every chromosome the pool holds: members, children and the two scratch ones.
std::vector<OvChromosome*> AllChromosomes() {
  std::vector<OvChromosome*> all;
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) all.push_back(ov_engine->pool.current_pool->members[i].chromosome);
  for (int i = 0; i < ov_engine->pool.children_capacity; ++i) all.push_back(ov_engine->pool.children[i].chromosome);
  all.push_back(ov_engine->pool.spare_parent);
  all.push_back(ov_engine->pool.swap_buffer);
  return all;
}

unsigned char SpareBits(const OvChromosome* c) {
  int used = c->length % 8;
  if (used == 0) return 0;
  return static_cast<unsigned char>(c->bits[OvStringBytes(c->length) - 1] & (0xFFu >> used));
}

}  // namespace

TEST_F(Pool, RecordsAndStringsAreDisjointAlignedAndClean) {
  children_wanted = 7;
  OvSetParameter("population", "9");
  OvSetParameter("length", "13");
  // Dirty memory from an earlier pool of the same shape must not show through in the next one.
  for (int run = 0; run < 3; ++run) {
    OvPoolInit();
    for (OvChromosome* c : AllChromosomes()) std::fill_n(c->bits, OvStringBytes(c->length), 0xFF);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
  OvPoolInit();
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
  for (OvChromosome* c : AllChromosomes()) {
    ASSERT_EQ(c->length, 13);
    std::uintptr_t record = reinterpret_cast<std::uintptr_t>(c);
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(c->bits);
    EXPECT_EQ(bits % 8, 0u);
    EXPECT_EQ(SpareBits(c), 0);
    spans.emplace_back(record, record + sizeof(OvChromosome));
    spans.emplace_back(bits, bits + static_cast<std::uintptr_t>(OvStringBytes(c->length)));
  }
  std::sort(spans.begin(), spans.end());
  for (size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].second, spans[k].first) << "span " << k;
}

TEST_F(Pool, MembersReplacedByHandAndFreedSingly) {
  children_wanted = 3;
  OvPoolInit();
  // One member and one child swap their pool-made chromosome for one of their own; freeing a
  // pool-made one on its own must not give back memory the pool still owns.
  for (OvAugmentedChromosome* m : {&ov_engine->pool.current_pool->members[2], &ov_engine->pool.children[1]}) {
    OvAugmentedChromosomeFree(m);
    EXPECT_EQ(m->chromosome, nullptr);
    m->chromosome = new OvChromosome{10, OvAllocateString(10)};
  }
  OvChromosomeFree(ov_engine->pool.current_pool->members[0].chromosome);
  EXPECT_EQ(ov_engine->pool.current_pool->members[0].chromosome->bits, nullptr);
  OvBitPut(ov_engine->pool.current_pool->members[1].chromosome->bits, 9, 1);
  EXPECT_EQ(OvBitGet(ov_engine->pool.current_pool->members[1].chromosome->bits, 9), 1);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  EXPECT_EQ(ov_engine->pool.children, nullptr);
  EXPECT_EQ(ov_engine->pool.spare_parent, nullptr);
}

namespace {

int init_calls = 0;
int fail_at_call = 0;

int FailingInit(OvChromosome* c, int gene) {
  if (++init_calls == fail_at_call) OvFatal("init failed");
  OvBitPut(c->bits, gene, 1);
  return 0;
}

int ThrowingFatal(const char* text) { throw std::runtime_error(text); }

}  // namespace

TEST_F(Pool, FailureHalfWayLeavesAPoolThatFrees) {
  // 20 members and 5 children of 10 genes: one init call per gene, members first.
  struct Case {
    int fail_at_call;
    int members_done;
    int children_done;
  };
  for (const Case& t : {Case{1, 0, 0}, Case{57, 5, 0}, Case{223, 20, 2}}) {
    SCOPED_TRACE(t.fail_at_call);
    children_wanted = 5;
    init_calls = 0;
    fail_at_call = t.fail_at_call;
    OvActions.init_op = FailingInit;
    OvActions.fatal_error = ThrowingFatal;
    EXPECT_THROW(OvPoolInit(), std::runtime_error);
    ASSERT_NE(ov_engine->pool.current_pool, nullptr);
    EXPECT_EQ(ov_engine->pool.current_pool->size, t.members_done);
    EXPECT_EQ(ov_engine->pool.children_capacity, t.children_done);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
    // A pool made straight after is whole.
    OvActions = OvDefaultActions;
    OvActions.child_count = [](int) { return children_wanted; };
    OvPoolInit();
    EXPECT_EQ(ov_engine->pool.current_pool->size, 20);
    EXPECT_EQ(ov_engine->pool.children_capacity, 5);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
}

// A size slot of the host's that answers one longer chromosome on the call numbered odd_call: 1 is
// the pool's, then come the members, the children and the two scratch chromosomes.
int size_calls = 0;
int odd_call = 6;
int SizeLongerOnce() { return ++size_calls == odd_call ? 37 : 10; }

TEST_F(Pool, SizeIsAskedPerChromosomeAndIsTheSameForAll) {
  children_wanted = 3;
  OvSetParameter("population", "5");
  size_calls = 0;
  odd_call = 0;
  OvActions.chromosome_size = SizeLongerOnce;
  OvPoolInit();
  // Once for the pool, once per member and child, once per scratch chromosome.
  EXPECT_EQ(size_calls, 1 + 5 + 3 + 2);
}

// Copies between the chromosomes of a run write one's length into the other's string, so a
// chromosome of another length would be overrun by the first copy into it.
TEST(PoolDeath, AChromosomeOfAnotherLengthIsRefused) {
  for (int odd : {2, 8, 10}) {  // with 5 members and 3 children: a member, a child, a scratch chromosome
    EXPECT_EXIT(
        {
          OvParams.population = 5;
          OvActions.child_count = [](int) { return 3; };
          OvActions.chromosome_size = SizeLongerOnce;
          size_calls = 0;
          odd_call = odd;
          OvPoolInit();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "The chromosome_size slot gave 37 bits for one chromosome and 10 for the pool; every chromosome of a run "
        "must have the same length")
        << "call " << odd;
  }
}

// The first member, put in place by hand, far longer than the rest: the pool's statistics read only
// the bits every member has, never past the end of a shorter one (AddressSanitizer catches a read
// beyond the block).
TEST_F(Pool, DiversityReadsOnlyTheBitsEveryMemberHas) {
  children_wanted = 2;
  OvSetParameter("population", "4");
  OvSetParameter("length", "10");
  OvSetParameter("report_diversity", "on");
  OvPoolInit();
  OvChromosome* first = ov_engine->pool.current_pool->members[0].chromosome;
  first->length = 2000;
  first->bits = OvAllocateString(2000);  // its own string, freed with the pool
  // Bits 0 to 9: member k has bit k set and no other, so every position differs in one pair of
  // members at most and the diversity is known.
  for (int i = 0; i < 4; ++i) {
    OvChromosome* c = ov_engine->pool.current_pool->members[i].chromosome;
    for (int p = 0; p < c->length; ++p) OvBitPut(c->bits, p, p == i || (i == 0 && p >= 10) ? 1 : 0);
  }
  OvCalcStatistics();
  // 4 positions with one 1 among 4 members: (4-1)*1 = 3 each; 2*12 / (4 * 10 * 3).
  EXPECT_DOUBLE_EQ(ov_engine->statistics.pool_diversity, 2.0 * 12 / (4.0 * 10 * 3));
  OvSetParameter("report_diversity", "off");
}

// Two pools at once would share the engine's member and child blocks: freeing both was a bad free.
TEST(PoolDeath, SecondPoolWhileOneIsHeldIsRefused) {
  EXPECT_EXIT(
      {
        OvPoolInit();
        OvPool* first = ov_engine->pool.current_pool;
        OvPoolInit();
        OvPool* second = ov_engine->pool.current_pool;
        OvPoolFree(first);
        OvPoolFree(second);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "A pool is already held; free it with OvPoolFree before making another");
  // Freed, a pool can be made again.
  OvPoolInit();
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  OvPoolInit();
  EXPECT_NE(ov_engine->pool.current_pool, nullptr);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
}

TEST(PoolDeath, PopulationBelowOneIsFatal) {
  OvSetParameter("population", "0");
  EXPECT_EXIT(OvPoolInit(), ::testing::ExitedWithCode(1), "Parameter population is 0; it must be at least 1");
  OvSetParameter("population", "20");
}

TEST(PoolDeath, LengthBelowOneIsFatal) {
  OvSetParameter("length", "-3");
  EXPECT_EXIT(OvPoolInit(), ::testing::ExitedWithCode(1), "Parameter length is -3");
  OvSetParameter("length", "10");
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define OV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_UNDER_ASAN 1
#endif
#endif

double host_bytes = 0.0;
double HostBytes(int, int) { return host_bytes; }

#if !defined(OV_UNDER_ASAN)
// Bytes the allocator has handed out, small and mapped blocks together.
double AllocatedBytes() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// Caps this process's address space at what it has mapped now plus room.
void LimitAddressSpace(double room) {
  std::ifstream status("/proc/self/status");
  std::string line;
  double mapped_kb = 0.0;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) mapped_kb = std::strtod(line.c_str() + 7, nullptr);
  }
  struct rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(mapped_kb * 1024.0 + room);
  setrlimit(RLIMIT_AS, &limit);
}
#endif

}  // namespace

#if !defined(OV_UNDER_ASAN)
// What the engine says a run holds covers what pool creation and a generation's selection
// tables really take, without counting several times over. (The sanitizer's allocator keeps its
// own books, which mallinfo2 does not see.)
TEST_F(Pool, TheRunsBytesCoverWhatItAllocates) {
  const struct {
    const char* selection;
    int members;
    int children;
    const char* length;
  } cases[] = {{"roulette", 20000, 19999, "200"}, {"integral", 30000, 10000, "64"}, {"tournament", 5000, 5000, "4000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    OvSetParameter("selection", c.selection);
    OvSetParameter("population", std::to_string(c.members).c_str());
    OvSetParameter("length", c.length);
    children_wanted = c.children;
    const double estimate = OvRunEngineBytes(c.members, c.children, OvActions.chromosome_size());
    const double before = AllocatedBytes();
    OvPoolInit();
    for (int i = 0; i < c.members; ++i) ov_engine->pool.current_pool->members[i].normalised_fitness = 1.0 / c.members;
    OvActions.selection_op(nullptr);
    const double used = AllocatedBytes() - before;
    EXPECT_GE(estimate, used);
    EXPECT_LT(estimate, 1.5 * used);
    OvPoolFree(ov_engine->pool.current_pool);
    ov_engine->pool.current_pool = nullptr;
  }
  OvSetParameter("selection", "roulette");
}
#endif

// The host's part is added to the engine's; a run that cannot have both stops before the
// members are made.
TEST_F(Pool, WhatTheHostWillHoldCountsTowardsTheNeed) {
  OvSetParameter("population", "1000");
  OvSetParameter("length", "64");
  children_wanted = 999;
  OvActions.fatal_error = ThrowingFatal;
  ov_engine->evaluation.hooks.host_run_bytes = HostBytes;
  host_bytes = 1e18;
  try {
    OvPoolInit();
    ADD_FAILURE() << "the pool was made";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Not enough memory for this run: population 1000, length 64 (64 bits per chromosome), "
                         "datatype bit need ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(" in the engine, 1000000000000000000 in the host), but only "), std::string::npos) << text;
  }
  ASSERT_NE(ov_engine->pool.current_pool, nullptr);
  EXPECT_EQ(ov_engine->pool.current_pool->size, 0);
  EXPECT_EQ(ov_engine->pool.current_pool->members, nullptr);
  EXPECT_EQ(ov_engine->pool.children, nullptr);
  OvPoolFree(ov_engine->pool.current_pool);
  ov_engine->pool.current_pool = nullptr;
  host_bytes = 1e6;
  OvPoolInit();
  EXPECT_EQ(ov_engine->pool.current_pool->size, 1000);
  ov_engine->evaluation.hooks.host_run_bytes = nullptr;
}

#if !defined(OV_UNDER_ASAN)
// Under an address-space limit the run gets what the limit leaves, not what the machine has:
// a pool that fits is made, one that does not ends with its sizes, before it takes anything.
TEST(PoolDeath, AnAddressSpaceLimitBoundsTheRun) {
  const auto run = [](const char* population) {
    LimitAddressSpace(256.0 * 1024 * 1024);
    OvSetParameter("population", population);
    OvSetParameter("length", "1000");
    OvPoolInit();
    std::exit(ov_engine->pool.current_pool->size == std::atoi(population) ? 0 : 2);
  };
  EXPECT_EXIT(run("100000"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run("2000000"), ::testing::ExitedWithCode(1),
              "OVELO Fatal Error\nNot enough memory for this run: population 2000000, length 1000 \\(1000 bits per "
              "chromosome\\), datatype bit need [0-9]+ bytes \\([0-9]+ in the engine, 0 in the host\\), but only "
              "[0-9]+ bytes can be had \\(the address-space limit \\(RLIMIT_AS\\) less what is already mapped\\)");
}
#endif
